#pragma once
// Most-significant bit first; the last byte is padded with zero bits.

#include <stdint.h>

#include <utility>
#include <vector>

class Lh1BitWriter {
 public:
  void Put(uint32_t bits, unsigned count) {  // count <= 32
    // Pending holds fewer than 32 bits before, so at most 63 after; 32 go out at a time.
    Pending = Pending << count | (bits & ((uint64_t{1} << count) - 1));
    PendingCount += count;
    if (PendingCount >= 32) {
      PendingCount -= 32;
      const uint32_t word = static_cast<uint32_t>(Pending >> PendingCount);
      const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
      Bytes.insert(Bytes.end(), bytes, bytes + 4);
    }
  }
  // Bits written so far, the pending ones included.
  uint64_t BitCount() const { return Bytes.size() * 8 + PendingCount; }
  // Hands over the whole bytes written so far; the pending bits stay.
  std::vector<uint8_t> TakeBytes() {
    FlushWholeBytes();
    return std::exchange(Bytes, {});
  }
  std::vector<uint8_t> Finish() {
    FlushWholeBytes();
    if (PendingCount) Bytes.push_back(static_cast<uint8_t>(Pending << (8 - PendingCount)));
    PendingCount = 0;
    return std::move(Bytes);
  }

 private:
  void FlushWholeBytes() {
    while (PendingCount >= 8) {
      PendingCount -= 8;
      Bytes.push_back(static_cast<uint8_t>(Pending >> PendingCount));
    }
  }

  std::vector<uint8_t> Bytes;
  uint64_t Pending = 0;
  unsigned PendingCount = 0;
};
