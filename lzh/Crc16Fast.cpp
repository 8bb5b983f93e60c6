/*
 * Computes the CRC by table lookup, eight bytes a step, and leaves the last 0 to 7 bytes to
 * Crc16Update: 19 bytes take two steps and leave 3.
 */
#include "Crc16Fast.h"

#include "Crc16.h"

namespace {

// Entry[k][b]: the CRC change of byte b followed by k zero bytes.
struct SliceTables {
  uint16_t Entry[8][256];
  constexpr SliceTables() : Entry() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned crc = b;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      Entry[0][b] = static_cast<uint16_t>(crc);
    }
    // One more zero byte is one more table step: Entry[1][1] = Entry[0][0xC1] ^ 0xC0 = 0x9001.
    for (unsigned k = 1; k < 8; ++k)
      for (unsigned b = 0; b < 256; ++b)
        Entry[k][b] = static_cast<uint16_t>(Entry[0][Entry[k - 1][b] & 0xFF] ^ (Entry[k - 1][b] >> 8));
  }
};

constexpr SliceTables Tables;

}  // namespace

uint16_t Crc16UpdateFast(uint16_t crc, const uint8_t* data, size_t size) {
  const auto& t = Tables.Entry;
  while (size >= 8) {
    // The old CRC reaches only the first two bytes; data[0] has seven bytes behind it, hence t[7].
    const unsigned a = (data[0] ^ crc) & 0xFF, b = (data[1] ^ (crc >> 8)) & 0xFF;
    crc = static_cast<uint16_t>(t[7][a] ^ t[6][b] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
                                t[1][data[6]] ^ t[0][data[7]]);
    data += 8;
    size -= 8;
  }
  while (size > 0xFFFF0000u) {
    crc = Crc16Update(crc, data, 0xFFFF0000u);
    data += 0xFFFF0000u;
    size -= 0xFFFF0000u;
  }
  return Crc16Update(crc, data, static_cast<uint32_t>(size));
}
