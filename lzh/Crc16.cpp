#include "Crc16.h"

namespace {

// Entry: the CRC of one byte; Pair: of a byte followed by a zero byte. The CRC is linear,
// so two bytes a, b taken together give Pair[low byte] ^ Entry[high byte] of crc ^ (b << 8 | a).
// Entries as unsigned, the native width, so the loop needs no widening (2 KiB for DOS).
struct Crc16Table {
  unsigned Entry[256];
  unsigned Pair[256];
  constexpr Crc16Table() : Entry(), Pair() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      Entry[i] = crc;
    }
    for (unsigned i = 0; i < 256; ++i) Pair[i] = Entry[Entry[i] & 0xFF] ^ (Entry[i] >> 8);
  }
};

constexpr Crc16Table Table;

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t* data, uint32_t size) {
  // Two bytes a step; unsigned, the native width, so no widening in the loop.
  unsigned value = crc;
  if (const uint8_t* const pairsEnd = data + (size & ~uint32_t(1)); data != pairsEnd) {
    do {
      value ^= static_cast<unsigned>(data[0] | data[1] << 8);
      value = Table.Pair[value & 0xFF] ^ Table.Entry[value >> 8];
      data += 2;
    } while (data != pairsEnd);
  }
  if (size & 1) value = Table.Entry[(value ^ *data) & 0xFF] ^ (value >> 8);
  return static_cast<uint16_t>(value);
}
