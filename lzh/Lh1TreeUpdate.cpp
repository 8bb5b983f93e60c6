// Lh1Tree::Update in C++, for the host; the DOS build has it in assembly
// (dos/Lh1TreeUpdate.S), the step that the extractor's time goes to most.
#include "Lh1Tree.h"

void Lh1Tree::Update(uint16_t symbol) {
  if (Freq[Lh1Root] == Lh1RebuildAt) Rebuild();
  // Slot numbers as unsigned: no widening of 16-bit values in the loop. The root's parent
  // is 0, which is never a parent (slot 0 holds the lowest count, so a leaf): the walk ends
  // after the root.
  unsigned c = Parent[Lh1Slots + symbol];
  do {
    if (Freq[c + 1] == Freq[c]) {
      // Swap contents with the highest slot of the same frequency.
      const unsigned f = Freq[c];
      unsigned l = c + 1;
      while (Freq[l + 1] == f) ++l;
      const unsigned a = Child[c];
      const unsigned b = Child[l];
      Child[c] = static_cast<uint16_t>(b);
      Child[l] = static_cast<uint16_t>(a);
      Parent[a] = static_cast<uint16_t>(l);
      if (a < Lh1Slots) Parent[a + 1] = static_cast<uint16_t>(l);
      Parent[b] = static_cast<uint16_t>(c);
      if (b < Lh1Slots) Parent[b + 1] = static_cast<uint16_t>(c);
      c = l;
    }
    ++Freq[c];
    c = Parent[c];
  } while (c != 0);
}
