#pragma once
// The adaptive Huffman tree of -lh1-, in ascending layout: slots sorted by frequency,
// slot 626 the root, each internal slot naming its first child s (children s and s+1).
// Bit 0 selects s, bit 1 selects s+1. Freestanding; shared by decoder and encoder.

#include <stdint.h>

constexpr uint16_t Lh1Symbols = 314;               // 256 literals + lengths 3..60
constexpr uint16_t Lh1Slots = 2 * Lh1Symbols - 1;  // 627
constexpr uint16_t Lh1Root = Lh1Slots - 1;
constexpr uint16_t Lh1MinMatch = 3;
constexpr uint16_t Lh1MaxMatch = 60;
constexpr uint16_t Lh1WindowSize = 4096;
constexpr uint16_t Lh1RebuildAt = 0x8000;  // root frequency that triggers a rebuild

struct Lh1Tree {
  uint16_t Freq[Lh1Slots + 1];             // the extra slot is a sentinel above every frequency
  uint16_t Child[Lh1Slots];                // first child slot, or Lh1Slots + symbol for a leaf
  uint16_t Parent[Lh1Slots + Lh1Symbols];  // parent of each slot; then the leaf slot of each symbol

  void Reset();
  // Counts one more use of symbol: rebuild first when due, then increment leaf to root.
  // (Lh1TreeUpdate.cpp; for DOS dos/Lh1TreeUpdate.S, which knows this layout.)
  void Update(uint16_t symbol);
  uint16_t LeafOf(uint16_t symbol) const { return Parent[Lh1Slots + symbol]; }

 private:
  void Rebuild();
};

// The DOS build's update in assembly (dos/Lh1TreeUpdate.S) knows where the arrays lie.
static_assert(__builtin_offsetof(Lh1Tree, Freq) == 0 && __builtin_offsetof(Lh1Tree, Child) == 1256 &&
                  __builtin_offsetof(Lh1Tree, Parent) == 2510,
              "dos/Lh1TreeUpdate.S needs this layout");
