#pragma once
// The parse of one block against the adaptive code: a lazy-matching first pass, the
// cheapest token path through the block priced by a pass's statistics (a shortest path
// over positions), and the coding of a path. The block's coder starts where the block
// before left it, at the first position the block before did not cover. A block other
// than the last is parsed on into the next by a few tokens' worth; the token that crosses
// its end is its last. Which passes to run is decided elsewhere (Lh1Passes.h).

#include <stdint.h>

#include <cstddef>
#include <span>
#include <vector>

#include "Lh1MatchFinder.h"
#include "Lh1Prices.h"
#include "Lh1Published.h"
#include "Lh1SymbolWriter.h"

namespace lh1 {

// How a position is reached: 1 by a literal, else by a match of that length, whose
// distance is that of the first match listed there at least as long.
using Step = uint8_t;

// What a pass over a block leaves: the coder at the block's end, and its statistics.
struct Pass {
  SymbolWriter Writer;
  size_t End = 0;  // where its last token ends
  std::vector<Period> Periods;
  std::vector<Rounding> Roundings;  // one per stretch
  Published* Out = nullptr;         // where the statistics go as they come, if anywhere
};

class Parser {
 public:
  // data: the block and the bytes parsed beyond it; span: the block's own bytes; table:
  // the matches of data; start: the coder as the block before left it; first: the first
  // position to code.
  Parser(std::span<const uint8_t> data, size_t span, Lh1MatchTable table, const SymbolWriter& start, size_t first);

  // Bytes parsed beyond a block's end.
  static constexpr size_t Lookahead = 4 * Lh1MaxMatch;

  // One-step lazy matching: a cheap parse whose statistics seed the later passes.
  Pass FirstPass(Published* out) const;

  // A main pass's parse from a pass's statistics. Each price moves on by half its change
  // since the last such parse: the parse drifts towards concentrated symbol use slowly
  // otherwise.
  std::vector<Step> ParseExtrapolated(const std::vector<Period>& periods, const std::vector<Rounding>& roundings);

  // The next main pass's parse (as ParseExtrapolated) from the statistics the current pass
  // publishes. Whether the pass before had as many stretches as this one, which decides the
  // extrapolation, shows only at the end: it is assumed, and false returned when wrong (or
  // when cancelled). unmoved: the prices before extrapolation, for KeepPrices.
  bool StreamParse(Published& in, std::vector<Step>& steps, std::vector<SymbolCosts>& unmoved) const;

  // A streamed parse was right: its unmoved prices are what the next one moves from.
  void KeepPrices(std::vector<SymbolCosts> unmoved) { Previous = std::move(unmoved); }

  // Codes the path the steps hold; with statistics, also the periods and snapshots
  // (published to out, if given, as they come).
  Pass Code(std::vector<Step>& steps, bool statistics, Published* out) const;

  // A probe: a pass priced from the statistics given with bias added to every symbol, whose
  // own statistics nobody reads.
  Pass Probe(const std::vector<Period>& periods, const std::vector<Rounding>& roundings, int32_t bias) const;

  static uint64_t Bytes(const SymbolWriter& writer) { return (writer.Bits() + 7) / 8; }
  // What a block's passes are judged by: the whole bytes of the archive's last block,
  // the bits of any other, as the next block goes on from the last bit.
  uint64_t Size(const SymbolWriter& writer) const { return Last ? Bytes(writer) : writer.Bits(); }

 private:
  static constexpr size_t Stretch = 1024;              // input bytes per rounding snapshot
  static constexpr uint16_t NiceLength = Lh1MaxMatch;  // taken at once, the positions it covers unweighed

  template <class CostsAt>
  bool Parse(CostsAt costsAt, std::vector<Step>& steps) const;
  uint16_t DistanceFor(size_t pos, uint16_t length) const;
  void Reverse(std::vector<Step>& steps) const;

  std::span<const uint8_t> Data;
  const size_t Span;  // the block's own bytes
  Lh1MatchTable Table;
  const SymbolWriter& Start;
  const size_t First;  // the first position to code
  const bool Last;
  uint32_t DistanceCost[Lh1WindowSize + 1];
  std::vector<SymbolCosts> Previous;  // the last extrapolating parse's prices, unmoved
};

}  // namespace lh1
