#include "Lh1Tree.h"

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
  // Above any count the root can reach, so Update's scan for equal frequencies stops there.
  Freq[Lh1Slots] = 0xFFFF;
  Parent[Lh1Root] = 0;
}

void Lh1Tree::Rebuild() {
  // Halve the leaves, packed up in order into the top Lh1Symbols slots; drop the internal
  // nodes. (Going down, a leaf is never written below where it is read.)
  uint16_t leaf = Lh1Slots;
  for (uint16_t i = Lh1Slots; i-- != 0;) {
    if (Child[i] >= Lh1Slots) {
      --leaf;
      Freq[leaf] = static_cast<uint16_t>((Freq[i] + 1) / 2);
      Child[leaf] = Child[i];
    }
  }
  // Pair slots (0,1), (2,3), ... into nodes; each node goes after all slots of equal
  // frequency, before the leaves of higher. Leaves and nodes both come in ascending order,
  // so the slots are a merge of the two, written from slot 0 up: the write never overtakes
  // the next leaf to read, and a node's pair is in place before the node can be due.
  uint16_t pair = 0;
  for (uint16_t slot = 0; slot < Lh1Slots; ++slot) {
    const bool nodeReady = pair + 1 < slot;
    const uint16_t f = nodeReady ? static_cast<uint16_t>(Freq[pair] + Freq[pair + 1]) : 0;
    if (leaf < Lh1Slots && (!nodeReady || Freq[leaf] <= f)) {
      Freq[slot] = Freq[leaf];
      Child[slot] = Child[leaf];
      ++leaf;
    } else {
      Freq[slot] = f;
      Child[slot] = pair;
      pair = static_cast<uint16_t>(pair + 2);
    }
  }
  for (uint16_t i = 0; i < Lh1Slots; ++i) {
    uint16_t c = Child[i];
    Parent[c] = i;
    if (c < Lh1Slots) Parent[c + 1] = i;
  }
  Parent[Lh1Root] = 0;
}
