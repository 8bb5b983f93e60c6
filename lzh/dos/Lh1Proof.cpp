// Links the freestanding part on its own: the only library routines it may need are
// these four, which every DOS program of ours provides.
#include <stddef.h>
#include <stdint.h>

#include "lzh/Crc16.h"
#include "lzh/Lh1Decoder.h"
#include "lzh/LzhFind.h"
#include "lzh/LzhHeader.h"
#include "lzh/LzhName.h"

extern "C" {

void* memcpy(void* to, const void* from, size_t size) {
  // Plain byte copy from low to high addresses, so the two ranges must not overlap with the
  // destination above the source; memmove handles that case.
  auto* d = static_cast<uint8_t*>(to);
  auto* s = static_cast<const uint8_t*>(from);
  while (size--) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t size) {
  auto* d = static_cast<uint8_t*>(to);
  auto* s = static_cast<const uint8_t*>(from);
  // The direction depends on the addresses: a destination below the source is filled from the
  // front, otherwise from the last byte down. Either way an overlapping byte is read before it is
  // overwritten.
  if (d < s) {
    while (size--) *d++ = *s++;
  } else {
    while (size--) d[size] = s[size];
  }
  return to;
}

void* memset(void* to, int value, size_t size) {
  auto* d = static_cast<uint8_t*>(to);
  while (size--) *d++ = static_cast<uint8_t>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t size) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (; size; --size, ++x, ++y) {
    if (*x != *y) return *x - *y;
  }
  return 0;
}
}

namespace {

Lh1Decoder Decoder;
LzhHeader Header;

// Reports zero bytes delivered and leaves the buffer untouched.
uint16_t ReadNothing(void*, uint8_t*, uint16_t) { return 0; }

}  // namespace

extern "C" void Lh1ProofEntry() {
  static const uint8_t bytes[1] = {0};
  // Both finders are called whatever they return, so linking this entry must resolve each of them.
  uint32_t start = FindLzhArchive(bytes, 1) + FindLzhMethodPattern(bytes, 1);
  if (ParseLzhHeader(bytes, 1, Header) == LzhStatus::Ok && IsSafeMemberName(Header.Name, Header.NameLength)) {
    Decoder.Start(start, Header.UnpackedSize, ReadNothing, nullptr);
    Lh1Block block = Decoder.NextBlock();
    Header.Crc = Crc16Update(0, block.Data, block.Size);
    Header.Time = WriteLzhHeader(Header, const_cast<uint8_t*>(bytes));
    (void)LzhStatusText(LzhStatus::Ok);
  }
}
