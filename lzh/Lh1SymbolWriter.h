#pragma once
// The encoder's entropy stage: symbols through the adaptive tree, match positions through
// the fixed prefix code and 6 raw bits, most-significant bit first.

#include <stdint.h>

#include <vector>

#include "Lh1BitWriter.h"
#include "Lh1Tree.h"

namespace lh1 {

// Position prefix: code lengths by upper 6 bits, canonical in value order.
struct PositionCode {
  uint8_t Length[64];
  uint8_t Code[64];
  PositionCode() {
    unsigned code = 0;
    for (unsigned upper = 0; upper < 64; ++upper) {
      unsigned length = upper < 1 ? 3 : upper < 4 ? 4 : upper < 12 ? 5 : upper < 24 ? 6 : upper < 48 ? 7 : 8;
      if (upper > 0) code = (code + 1) << (length - Length[upper - 1]);
      Length[upper] = static_cast<uint8_t>(length);
      Code[upper] = static_cast<uint8_t>(code);
    }
  }
};

inline const PositionCode Position;

inline unsigned DistanceBits(unsigned distance) { return Position.Length[(distance - 1) >> 6] + 6u; }

class SymbolWriter {
 public:
  SymbolWriter() { Tree.Reset(); }

  void Literal(uint8_t byte) { Symbol(byte); }

  void Match(unsigned length, unsigned distance) {
    Symbol(static_cast<uint16_t>(256 + length - Lh1MinMatch));
    unsigned value = distance - 1;
    Out.Put(Position.Code[value >> 6], Position.Length[value >> 6]);
    Out.Put(value & 63, 6);
  }

  const Lh1Tree& State() const { return Tree; }
  uint64_t Bits() const { return Out.BitCount(); }
  std::vector<uint8_t> TakeBytes() { return Out.TakeBytes(); }
  std::vector<uint8_t> Finish() { return Out.Finish(); }

 private:
  void Symbol(uint16_t symbol) {
    // Leaf to root gives the bits backwards; the slot parity is the bit.
    uint64_t code = 0;
    unsigned length = 0;
    for (uint16_t c = Tree.LeafOf(symbol); c != Lh1Root; c = Tree.Parent[c]) {
      code |= static_cast<uint64_t>(c & 1) << length;
      ++length;
    }
    while (length > 32) {
      length -= 32;
      Out.Put(static_cast<uint32_t>(code >> length), 32);
    }
    Out.Put(static_cast<uint32_t>(code), length);
    Tree.Update(symbol);
  }

  Lh1Tree Tree;
  Lh1BitWriter Out;
};

}  // namespace lh1
