/*
 * Prices symbols from the adaptive tree's counts and sets those prices against the real code
 * lengths: CodeRounding takes what FrequencyCosts returns and subtracts it from each leaf's depth.
 */
#include "Lh1Prices.h"

#include <cmath>

namespace lh1 {

void FrequencyCosts(const Lh1Tree& tree, SymbolCosts& costs) {
  // Slots run in frequency order, so leaves of one frequency come together and share
  // one logarithm.
  const double root = tree.Freq[Lh1Root];
  uint16_t last = 0;
  uint32_t cost = 0;
  for (uint16_t slot = 0; slot < Lh1Root; ++slot) {
    if (tree.Child[slot] < Lh1Slots) continue;
    const uint16_t f = tree.Freq[slot];
    if (f != last) {
      last = f;
      // A leaf with a quarter of the root's count costs 2 * 64 = 128.
      cost = static_cast<uint32_t>(Unit * std::log2(root / f) + 0.5);
    }
    costs.Symbol[tree.Child[slot] - Lh1Slots] = cost;
  }
}

void CodeRounding(const Lh1Tree& tree, Rounding& rounding) {
  SymbolCosts share;
  FrequencyCosts(tree, share);
  uint8_t depth[Lh1Slots];
  depth[Lh1Root] = 0;
  // Children lie in lower slots than their parent, so each depth is set before it is read.
  for (int slot = Lh1Root; slot >= 0; --slot) {
    uint16_t child = tree.Child[slot];
    if (child >= Lh1Slots) {
      uint16_t s = static_cast<uint16_t>(child - Lh1Slots);
      rounding.Symbol[s] = static_cast<int32_t>(depth[slot] * Unit) - static_cast<int32_t>(share.Symbol[s]);
    } else {
      depth[child] = depth[child + 1] = static_cast<uint8_t>(depth[slot] + 1);
    }
  }
}

}  // namespace lh1
