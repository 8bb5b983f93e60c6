#pragma once
// Which passes a block's parse runs, and when they end.

#include <cstddef>
#include <utility>

#include "Lh1Parser.h"

namespace lh1 {

// Main passes, each priced from the one before, until they stop gaining; then probes
// with a bias on every symbol's price from the best pass's statistics. The best coder
// at the block's end, and the position its last token ends at.
std::pair<SymbolWriter, size_t> RunPasses(Parser& parser);

}  // namespace lh1
