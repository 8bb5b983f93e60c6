// The reference for unpack_bench: the tree's reset and rebuild as the extractor had them
// before its speed work, kept as they were.
#include "lzh/Lh1Tree.h"

void Lh1Tree::Reset() {
  for (uint16_t i = 0; i < Lh1Symbols; ++i) {
    Freq[i] = 1;
    Child[i] = static_cast<uint16_t>(Lh1Slots + i);
    Parent[Lh1Slots + i] = i;
  }
  for (uint16_t i = 0, j = Lh1Symbols; j < Lh1Slots; i += 2, ++j) {
    Freq[j] = static_cast<uint16_t>(Freq[i] + Freq[i + 1]);
    Child[j] = i;
    Parent[i] = Parent[i + 1] = j;
  }
  Freq[Lh1Slots] = 0xFFFF;
  Parent[Lh1Root] = 0;
}

void Lh1Tree::Rebuild() {
  // Halve the leaves, packed down in order; drop the internal nodes.
  uint16_t j = 0;
  for (uint16_t i = 0; i < Lh1Slots; ++i) {
    if (Child[i] >= Lh1Slots) {
      Freq[j] = static_cast<uint16_t>((Freq[i] + 1) / 2);
      Child[j] = Child[i];
      ++j;
    }
  }
  // Pair (0,1), (2,3), ...; each new node goes after all slots of equal frequency.
  for (uint16_t i = 0, node = Lh1Symbols; node < Lh1Slots; i += 2, ++node) {
    uint16_t f = static_cast<uint16_t>(Freq[i] + Freq[i + 1]);
    uint16_t k = node;
    while (Freq[k - 1] > f) --k;
    uint16_t move = static_cast<uint16_t>((node - k) * sizeof(uint16_t));
    __builtin_memmove(&Freq[k + 1], &Freq[k], move);
    __builtin_memmove(&Child[k + 1], &Child[k], move);
    Freq[k] = f;
    Child[k] = i;
  }
  for (uint16_t i = 0; i < Lh1Slots; ++i) {
    uint16_t c = Child[i];
    Parent[c] = i;
    if (c < Lh1Slots) Parent[c + 1] = i;
  }
  Parent[Lh1Root] = 0;
}
