#include "layout/SelfCheck.h"

namespace {

// Clears the part of [from, from + count) that falls into the buffer holding [at, at + size).
void Clear(uint8_t* bytes, uint16_t size, uint32_t at, uint32_t from, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i)
    if (from + i - at < size) bytes[from + i - at] = 0;
}

}  // namespace

void AddToSelfSum(SelfSum& sum, uint8_t* bytes, uint16_t size, uint32_t at, uint32_t selfMarkerOffset) {
  Clear(bytes, size, at, ChangedAt(selfMarkerOffset), ChangedBytes);
  Clear(bytes, size, at, FileSumAt(selfMarkerOffset), 4);
  uint16_t low = sum.Low, high = sum.High;
  // Sixteen bytes a round: about 3.3 instructions a byte in the DOS build, against seven
  // for a loop of one.
  const uint8_t* next = bytes;
  for (uint16_t rounds = size / 16; rounds != 0; --rounds, next += 16) {
#pragma GCC unroll 16
    for (uint8_t i = 0; i < 16; ++i) {
      low = uint16_t(low + next[i]);
      high = uint16_t(high + low);
    }
  }
  for (const uint8_t* end = bytes + size; next != end; ++next) {
    low = uint16_t(low + *next);
    high = uint16_t(high + low);
  }
  sum.Low = low;
  sum.High = high;
}
