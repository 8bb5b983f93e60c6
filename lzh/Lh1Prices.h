#pragma once
// What the parser prices tokens by: symbol costs taken from the adaptive tree's counts.

#include <stdint.h>

#include <cstddef>

#include "Lh1Tree.h"

namespace lh1 {

// Costs in 1/64 bit.
constexpr uint32_t Unit = 64;

struct SymbolCosts {
  uint32_t Symbol[Lh1Symbols];
};

// -log2 of each symbol's share of the root frequency.
void FrequencyCosts(const Lh1Tree& tree, SymbolCosts& costs);

// How much longer each symbol's code is than -log2 of its share (negative when shorter).
struct Rounding {
  int32_t Symbol[Lh1Symbols];
};

void CodeRounding(const Lh1Tree& tree, Rounding& rounding);

// A tree period runs from one rebuild to the next. Within a period the tree counts every
// symbol, so the bits a parse spends there depend mostly on the counts at its end, not
// on the order: -log2(f / root) of the period's final tree is the price of one more use.
// A quarter of the code's rounding at the place (from the pass before) is added to that.
struct Period {
  size_t End;  // first input position of the next period
  SymbolCosts Costs;
};

// A symbol's price at a place: the period's cost and a quarter of the rounding there.
inline uint32_t Price(const Period& period, const Rounding& rounding, uint16_t symbol) {
  const int32_t c = static_cast<int32_t>(period.Costs.Symbol[symbol]) + rounding.Symbol[symbol] / 4;
  return static_cast<uint32_t>(c < 0 ? 0 : c);
}

// Every symbol's price at a place.
inline void PriceAll(const Period& period, const Rounding& rounding, SymbolCosts& costs) {
  for (uint16_t s = 0; s < Lh1Symbols; ++s) costs.Symbol[s] = Price(period, rounding, s);
}

// A price carried on by half of its move since the pass before: the pass that follows
// will have moved the same way again. Never below zero.
inline uint32_t Extrapolated(uint32_t now, uint32_t before) {
  const int32_t c = static_cast<int32_t>(now) + (static_cast<int32_t>(now) - static_cast<int32_t>(before)) / 2;
  return static_cast<uint32_t>(c < 0 ? 0 : c);
}

}  // namespace lh1
