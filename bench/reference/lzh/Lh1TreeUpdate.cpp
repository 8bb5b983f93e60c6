// The reference for unpack_bench: the tree's update as the extractor had it before its
// speed work, kept as it was (its reset and rebuild: Lh1Tree.cpp beside it).
#include "lzh/Lh1Tree.h"

void Lh1Tree::Update(uint16_t symbol) {
  if (Freq[Lh1Root] == Lh1RebuildAt) Rebuild();
  uint16_t c = Parent[Lh1Slots + symbol];
  for (;;) {
    uint16_t f = Freq[c];
    if (Freq[c + 1] == f) {
      // Swap contents with the highest slot of the same frequency.
      uint16_t l = static_cast<uint16_t>(c + 1);
      while (Freq[l + 1] == f) ++l;
      uint16_t a = Child[c];
      uint16_t b = Child[l];
      Child[c] = b;
      Child[l] = a;
      Parent[a] = l;
      if (a < Lh1Slots) Parent[a + 1] = l;
      Parent[b] = c;
      if (b < Lh1Slots) Parent[b + 1] = c;
      c = l;
    }
    Freq[c] = static_cast<uint16_t>(f + 1);
    if (c == Lh1Root) return;
    c = Parent[c];
  }
}
