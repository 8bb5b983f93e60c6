/*
 * Turns one block into tokens and codes them on a copy of the coder the block began with, so
 * several parses can be tried from the same point. A pass with statistics leaves rounding
 * snapshots by stretch and costs by period, from which later parses price their symbols. Parse
 * walks forward and records how each position is best reached, Reverse turns that path around, and
 * Code writes its tokens until one ends at or past Span. What lies beyond Span is parsed only to
 * choose well near the end.
 */
#include "Lh1Parser.h"

#include <algorithm>
#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Lh1Encoder.h"

namespace lh1 {

namespace {

// Rounding snapshots for every stretch that starts at or before pos.
void Snapshot(Pass& pass, size_t pos, size_t stretch) {
  // A token can jump over a stretch's start; the snapshot is then the state before the next token:
  // with tokens at 1000 and 1060, stretch 1 gets the state at 1060.
  while (pos >= pass.Roundings.size() * stretch) {
    pass.Roundings.emplace_back();
    CodeRounding(pass.Writer.State(), pass.Roundings.back());
    if (pass.Out) pass.Out->Add(pass.Roundings.back());
  }
}

void CodeToken(SymbolWriter& writer, const Lh1Token& t, size_t& pos) {
  if (t.Length == 0) {
    writer.Literal(t.Literal);
    pos += 1;
  } else {
    writer.Match(t.Length, t.Distance);
    pos += t.Length;
  }
}

void EndPeriod(Pass& pass, size_t end) {
  pass.Periods.push_back({end, {}});
  FrequencyCosts(pass.Writer.State(), pass.Periods.back().Costs);
  if (pass.Out) pass.Out->Add(pass.Periods.back());
}

// Codes a token and keeps the statistics.
void Emit(Pass& pass, const Lh1Token& t, size_t& pos, size_t stretch) {
  Snapshot(pass, pos, stretch);
  // Checked before the token is coded, so the costs come from the counts as the root's reaches
  // Lh1RebuildAt, and the token at pos belongs to the next period.
  if (pass.Writer.State().Freq[Lh1Root] == Lh1RebuildAt) EndPeriod(pass, pos);
  CodeToken(pass.Writer, t, pos);
}

void Finish(Pass& pass, size_t end, size_t stretch) {
  pass.End = end;
  Snapshot(pass, end, stretch);
  // A period's End is exclusive. With end 2048, stretch 2 starts at 2048 and has a snapshot, so
  // the search for its period must still stop at this last entry and not run off the vector.
  EndPeriod(pass, end + 1);
}

}  // namespace

// Start is kept by reference and copied by each pass, so the caller's writer must stay alive and
// unchanged until the passes are done. A span as long as data means no lookahead, which marks the
// last block.
Parser::Parser(std::span<const uint8_t> data, size_t span, Lh1MatchTable table, const SymbolWriter& start, size_t first)
    : Data(data), Span(span), Table(std::move(table)), Start(start), First(first), Last(span == data.size()) {
  for (unsigned d = 1; d <= Lh1WindowSize; ++d) DistanceCost[d] = DistanceBits(d) * Unit;
}

Pass Parser::FirstPass(Published* out) const {
  const size_t size = Data.size();
  auto longest = [&](size_t i) {
    auto m = Table.At(i);
    return m.empty() ? Lh1Match{0, 0} : m.back();
  };
  Pass pass{Start, 0, {}, {}, out};
  size_t pos = First;
  while (pos < Span) {
    Lh1Match m = longest(pos);
    // A match gives way to a literal when the next position has a longer one: with 5 here and 6 at
    // pos + 1, Data[pos] is coded alone.
    if (m.Length >= Lh1MinMatch && !(pos + 1 < size && longest(pos + 1).Length > m.Length)) {
      Emit(pass, {m.Length, m.Distance, 0}, pos, Stretch);
    } else {
      Emit(pass, {0, 0, Data[pos]}, pos, Stretch);
    }
  }
  Finish(pass, pos, Stretch);
  return pass;
}

std::vector<Step> Parser::ParseExtrapolated(const std::vector<Period>& periods,
                                            const std::vector<Rounding>& roundings) {
  std::vector<SymbolCosts> costs(roundings.size());
  size_t period = 0;
  for (size_t k = 0; k < costs.size(); ++k) {
    while (k * Stretch >= periods[period].End) ++period;
    PriceAll(periods[period], roundings[k], costs[k]);
  }
  // Prices are compared stretch by stretch, which needs equal counts. Otherwise, as on the first
  // call, they are used as they are and become the base for the next parse.
  const bool step = Previous.size() == costs.size();
  for (size_t k = 0; step && k < costs.size(); ++k) {
    for (uint16_t s = 0; s < Lh1Symbols; ++s) {
      const uint32_t now = costs[k].Symbol[s];
      costs[k].Symbol[s] = Extrapolated(now, Previous[k].Symbol[s]);
      Previous[k].Symbol[s] = now;
    }
  }
  if (!step) Previous = costs;
  // The pass before may have ended short of the lookahead: its last prices go on.
  std::vector<Step> steps;
  Parse([&](size_t i) { return &costs[std::min(i / Stretch, costs.size() - 1)]; }, steps);
  return steps;
}

bool Parser::StreamParse(Published& in, std::vector<Step>& steps, std::vector<SymbolCosts>& unmoved) const {
  const bool extrapolate = !Previous.empty();
  std::vector<SymbolCosts> costs;
  bool wrong = false;
  size_t period = 0;
  // Prices a stretch when the parse first gets there, so it can follow a pass still being coded.
  // The returned pointer lasts until the next call, as the growing vector may move its tables.
  auto costsAt = [&](size_t i) -> const SymbolCosts* {
    const size_t k = i / Stretch;
    while (costs.size() <= k) {
      const size_t j = costs.size();
      SymbolCosts now;
      const bool got =
          in.With(j, j * Stretch, period, [&](const Period& p, const Rounding& r) { PriceAll(p, r, now); });
      if (!got) {
        if (in.WasCancelled() || costs.empty()) return nullptr;
        break;
      }
      SymbolCosts moved = now;
      if (extrapolate && j < Previous.size()) {
        for (uint16_t s = 0; s < Lh1Symbols; ++s) moved.Symbol[s] = Extrapolated(now.Symbol[s], Previous[j].Symbol[s]);
      } else if (extrapolate) {
        wrong = true;
      }
      unmoved.push_back(now);
      costs.push_back(moved);
    }
    return &costs[std::min(k, costs.size() - 1)];
  };
  if (!Parse(costsAt, steps)) return false;
  // With 3 stretches in Previous, a fourth sets wrong, and a pass of only two fails the count
  // here. With Previous empty nothing was extrapolated, and unequal counts are expected.
  return !wrong && (Previous.size() == costs.size()) == extrapolate;
}

Pass Parser::Code(std::vector<Step>& steps, bool statistics, Published* out) const {
  Reverse(steps);
  Pass pass{Start, 0, {}, {}, out};
  size_t pos = First;
  while (pos < Span) {
    const Step length = steps[pos];
    const Lh1Token t = length == 1 ? Lh1Token{0, 0, Data[pos]} : Lh1Token{length, DistanceFor(pos, length), 0};
    if (statistics) {
      Emit(pass, t, pos, Stretch);
    } else {
      CodeToken(pass.Writer, t, pos);
    }
  }
  if (statistics) {
    Finish(pass, pos, Stretch);
  } else {
    pass.End = pos;
  }
  return pass;
}

Pass Parser::Probe(const std::vector<Period>& periods, const std::vector<Rounding>& roundings, int32_t bias) const {
  // Each stretch's prices as the parse reaches it: one table, not one per stretch.
  std::vector<Step> steps;
  SymbolCosts now;
  size_t priced = SIZE_MAX, period = 0;
  Parse(
      [&](size_t i) {
        const size_t k = std::min(i / Stretch, roundings.size() - 1);
        if (k != priced) {
          priced = k;
          while (k * Stretch >= periods[period].End) ++period;
          PriceAll(periods[period], roundings[k], now);
          // Each token, literal or match, pays for one symbol, so a positive bias favours fewer
          // tokens and a negative one more. The floor at 0 matters: a price of 3 with bias -5
          // would wrap to a huge unsigned value.
          for (uint16_t s = 0; bias && s < Lh1Symbols; ++s)
            now.Symbol[s] = static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(now.Symbol[s]) + bias));
        }
        return &now;
      },
      steps);
  return Code(steps, false, nullptr);
}

// The cheapest path: steps[i] says how position i is best reached. Only the next
// Lh1MaxMatch positions are open at a time, so their costs and steps live in a window of
// OpenWindow slots that moves on by WindowMove; a position's step is written out when the
// parse reaches it. Costs are 32-bit, counted from the cheapest open one at each move,
// which changes no comparison. False when costsAt gives no prices (a cancelled reader).
template <class CostsAt>
bool Parser::Parse(CostsAt costsAt, std::vector<Step>& steps) const {
  constexpr size_t OpenWindow = 128, WindowMove = OpenWindow / 2;
  static_assert(WindowMove - 1 + Lh1MaxMatch < OpenWindow,
                "the longest match from the last place before a move must fit");
  const size_t span = Data.size();
  steps.assign(span + 1, 0);
  constexpr int32_t Open = INT32_MAX;  // not reached yet
  alignas(16) int32_t cost[OpenWindow];
  alignas(16) uint32_t step[OpenWindow];  // length | distance << 16
  std::fill(cost, cost + OpenWindow, Open);
  std::fill(step, step + OpenWindow, 0u);
  size_t base = First;  // position of cost[0]
  cost[0] = 0;
  size_t skipTo = 0;
  auto offer = [&](size_t at, int32_t c, uint32_t s) {
    int32_t& old = cost[at - base];
    if (c < old) {
      old = c;
      step[at - base] = s;
    }
  };
  for (size_t i = First; i < span; ++i) {
    // Slots behind i are finished, and the furthest one reached is at most 63 + 60 = 123. Open is
    // kept apart, since subtracting from it would make an unreached slot look like a real cost.
    if (i - base == WindowMove) {
      int32_t least = Open;
      for (size_t k = WindowMove; k < OpenWindow; ++k) least = std::min(least, cost[k]);
      for (size_t k = WindowMove; k < OpenWindow; ++k) cost[k - WindowMove] = cost[k] == Open ? Open : cost[k] - least;
      std::copy(step + WindowMove, step + OpenWindow, step);
      std::fill(cost + WindowMove, cost + OpenWindow, Open);
      base += WindowMove;
    }
    const int32_t start = cost[i - base];
    const uint32_t reached = step[i - base];
    // Every token leads forward, so nothing after i can improve this entry. The cast keeps only
    // the length; Code gets the distance from DistanceFor.
    steps[i] = static_cast<Step>(reached);
    if (i < skipTo || start == Open) continue;
    const SymbolCosts* prices = costsAt(i);
    if (!prices) return false;
    const SymbolCosts& costs = *prices;
    auto matches = Table.At(i);
    if (!matches.empty() && matches.back().Length >= NiceLength && matches.back().Length <= span - i) {
      const Lh1Match& m = matches.back();
      offer(i + m.Length,
            start + static_cast<int32_t>(DistanceCost[m.Distance] + costs.Symbol[256 + m.Length - Lh1MinMatch]),
            m.Length | uint32_t(m.Distance) << 16);
      skipTo = i + m.Length;
      continue;
    }
    offer(i + 1, start + static_cast<int32_t>(costs.Symbol[Data[i]]), 1);
    // Not reset between matches: given length 5 at distance 10 and length 9 at distance 300,
    // lengths 3 to 5 use the first and 6 to 9 the second. DistanceFor picks by the same rule.
    uint32_t length = Lh1MinMatch;
    uint32_t room = static_cast<uint32_t>(span - i);
    // Shifted so that a length is its own index: symbol[3] is entry 256, the first after the
    // literals.
    const int32_t* symbol = reinterpret_cast<const int32_t*>(costs.Symbol) + 256 - Lh1MinMatch;
    int32_t* open = cost + (i - base);
    uint32_t* how = step + (i - base);
    for (const Lh1Match& m : matches) {
      uint32_t top = std::min<uint32_t>(m.Length, room);
      const int32_t matchBase = start + static_cast<int32_t>(DistanceCost[m.Distance]);
      const uint32_t distance = uint32_t(m.Distance) << 16;
#ifdef __SSE2__
      // Four lengths at a time; each goes to its own slot, so the order does not matter.
      const __m128i baseVector = _mm_set1_epi32(matchBase);
      const __m128i distanceVector = _mm_set1_epi32(static_cast<int32_t>(distance));
      for (; length + 3 <= top; length += 4) {
        const __m128i c = _mm_add_epi32(baseVector, _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbol + length)));
        __m128i* costAt = reinterpret_cast<__m128i*>(open + length);
        __m128i* stepAt = reinterpret_cast<__m128i*>(how + length);
        const __m128i old = _mm_loadu_si128(costAt);
        // The compare is signed, as the costs are, and Open as INT32_MAX loses to any lower cost.
        // The mask picks new or old per lane; ties keep the old, as in the scalar loop.
        const __m128i better = _mm_cmpgt_epi32(old, c);
        _mm_storeu_si128(costAt, _mm_or_si128(_mm_and_si128(better, c), _mm_andnot_si128(better, old)));
        const __m128i lengths = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(length)), _mm_set_epi32(3, 2, 1, 0));
        const __m128i newStep = _mm_or_si128(lengths, distanceVector);
        const __m128i oldStep = _mm_loadu_si128(stepAt);
        _mm_storeu_si128(stepAt, _mm_or_si128(_mm_and_si128(better, newStep), _mm_andnot_si128(better, oldStep)));
      }
#endif
      for (; length <= top; ++length) {
        const int32_t c = matchBase + symbol[length];
        if (c < open[length]) {
          open[length] = c;
          how[length] = length | distance;
        }
      }
      if (top < m.Length) break;
    }
  }
  const uint32_t last = step[span - base];
  steps[span] = static_cast<Step>(last);
  return true;
}

uint16_t Parser::DistanceFor(size_t pos, uint16_t length) const {
  for (const Lh1Match& m : Table.At(pos))
    if (m.Length >= length) return m.Distance;
  return 0;  // not reached: every path step has its match
}

// Turns the path's steps around: from the end back, each step on the path moves to the
// position it leaves from, so the path reads forwards.
void Parser::Reverse(std::vector<Step>& steps) const {
  // Say First is 0, position 1 is reached by 1 and the end, 5, by 4: steps[5] becomes 0, steps[1]
  // becomes 4 and, after the loop, steps[0] becomes 1.
  Step leaving = 0;
  for (size_t at = Data.size(); at > First;) {
    const Step reaching = steps[at];
    steps[at] = leaving;
    leaving = reaching;
    at -= reaching;
  }
  steps[First] = leaving;
}

}  // namespace lh1
