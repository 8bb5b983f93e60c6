#pragma once
// Most-significant bit first; the last byte is padded with zero bits.

#include <stdint.h>

#include <utility>
#include <vector>

class Lh1BitWriter {
 public:
  void Put(uint32_t bits, unsigned count) {  // count <= 24
    Pending = Pending << count | (bits & ((1u << count) - 1));
    PendingCount += count;
    while (PendingCount >= 8) {
      PendingCount -= 8;
      Bytes.push_back(static_cast<uint8_t>(Pending >> PendingCount));
    }
  }
  // Bits written so far, the pending ones included.
  uint64_t BitCount() const { return Bytes.size() * 8 + PendingCount; }
  // Hands over the whole bytes written so far; the pending bits stay.
  std::vector<uint8_t> TakeBytes() { return std::exchange(Bytes, {}); }
  std::vector<uint8_t> Finish() {
    if (PendingCount) Bytes.push_back(static_cast<uint8_t>(Pending << (8 - PendingCount)));
    PendingCount = 0;
    return std::move(Bytes);
  }

 private:
  std::vector<uint8_t> Bytes;
  uint64_t Pending = 0;
  unsigned PendingCount = 0;
};
