// The reference for unpack_bench: the decoder as the extractor had it before its speed
// work, kept as it was (only the includes name lzh/).
#include "lzh/Crc16.h"

namespace {

struct Crc16Table {
  uint16_t Entry[256];
  constexpr Crc16Table() : Entry() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      Entry[i] = static_cast<uint16_t>(crc);
    }
  }
};

constexpr Crc16Table Table;

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, uint32_t size) {
  while (size--) crc = static_cast<uint16_t>(Table.Entry[(crc ^ *data++) & 0xFF] ^ (crc >> 8));
  return crc;
}
