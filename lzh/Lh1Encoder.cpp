#include "Lh1Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Lh1BitWriter.h"
#include "Lh1MatchFinder.h"
#include "Lh1Tree.h"

namespace {

// Position prefix: code lengths by upper 6 bits, canonical in value order.
struct PositionCode {
  uint8_t Length[64];
  uint8_t Code[64];
  PositionCode() {
    unsigned code = 0;
    for (unsigned upper = 0; upper < 64; ++upper) {
      unsigned length = upper < 1 ? 3 : upper < 4 ? 4 : upper < 12 ? 5 : upper < 24 ? 6 : upper < 48 ? 7 : 8;
      if (upper > 0) code = (code + 1) << (length - Length[upper - 1]);
      Length[upper] = static_cast<uint8_t>(length);
      Code[upper] = static_cast<uint8_t>(code);
    }
  }
};

const PositionCode Position;

unsigned DistanceBits(unsigned distance) { return Position.Length[(distance - 1) >> 6] + 6u; }

class SymbolWriter {
 public:
  SymbolWriter() { Tree.Reset(); }

  void Literal(uint8_t byte) { Symbol(byte); }

  void Match(unsigned length, unsigned distance) {
    Symbol(static_cast<uint16_t>(256 + length - Lh1MinMatch));
    unsigned value = distance - 1;
    Out.Put(Position.Code[value >> 6], Position.Length[value >> 6]);
    Out.Put(value & 63, 6);
  }

  const Lh1Tree& State() const { return Tree; }
  std::vector<uint8_t> Finish() { return Out.Finish(); }

 private:
  void Symbol(uint16_t symbol) {
    // Leaf to root gives the bits backwards; the slot parity is the bit.
    uint64_t code = 0;
    unsigned length = 0;
    for (uint16_t c = Tree.LeafOf(symbol); c != Lh1Root; c = Tree.Parent[c]) {
      code |= static_cast<uint64_t>(c & 1) << length;
      ++length;
    }
    while (length > 24) {
      length -= 24;
      Out.Put(static_cast<uint32_t>(code >> length), 24);
    }
    Out.Put(static_cast<uint32_t>(code), length);
    Tree.Update(symbol);
  }

  Lh1Tree Tree;
  Lh1BitWriter Out;
};

// Costs in 1/64 bit; a path's cost is 64-bit.
constexpr uint32_t Unit = 64;
constexpr uint64_t Infinite = ~uint64_t{0};

struct SymbolCosts {
  uint32_t Symbol[Lh1Symbols];
};

// -log2 of each symbol's share of the root frequency.
void FrequencyCosts(const Lh1Tree& tree, SymbolCosts& costs) {
  double root = tree.Freq[Lh1Root];
  for (uint16_t s = 0; s < Lh1Symbols; ++s) {
    costs.Symbol[s] = static_cast<uint32_t>(Unit * std::log2(root / tree.Freq[tree.LeafOf(s)]) + 0.5);
  }
}

// How much longer each symbol's code is than -log2 of its share (negative when shorter).
struct Rounding {
  int32_t Symbol[Lh1Symbols];
};

void CodeRounding(const Lh1Tree& tree, Rounding& rounding) {
  SymbolCosts share;
  FrequencyCosts(tree, share);
  uint8_t depth[Lh1Slots];
  depth[Lh1Root] = 0;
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

struct Step {
  uint64_t Cost;
  uint16_t Length;  // how this position was reached: 1 literal, else match length
  uint16_t Distance;
};

// A tree period runs from one rebuild to the next. Within a period the tree counts every
// symbol, so the bits a parse spends there depend mostly on the counts at its end, not
// on the order: -log2(f / root) of the period's final tree is the price of one more use.
// A quarter of the code's rounding at the place (from the pass before) is added to that.
struct Period {
  size_t End;  // first input position of the next period
  SymbolCosts Costs;
};

// Near-optimal parsing against the adaptive code, by iteration: a lazy-matching pass
// gives the first statistics; each later pass finds the cheapest token path through the
// whole input (a shortest path over positions), priced by the periods of the pass
// before, and is then really coded. The smallest output wins.
class Parser {
 public:
  Parser(std::span<const uint8_t> data) : Data(data), Table(FindLh1Matches(data)) {
    for (unsigned d = 1; d <= Lh1WindowSize; ++d) DistanceCost[d] = DistanceBits(d) * Unit;
  }

  std::vector<uint8_t> Run() {
    std::vector<uint8_t> best = FirstPass();
    std::vector<Period> bestPeriods = Periods;
    std::vector<Rounding> bestRoundings = Roundings;
    for (unsigned pass = 1, idle = 0; pass <= MaxPasses && idle < 2; ++pass) {
      std::vector<uint8_t> packed = LaterPass(std::move(Periods), 0, true);
      idle = packed.size() + best.size() / MinGain < best.size() ? 0 : idle + 1;
      if (packed.size() < best.size()) {
        best = std::move(packed);
        bestPeriods = Periods;
        bestRoundings = Roundings;
      }
    }
    // Where the rebuilds fall depends on how many symbols the parse spends: a bias
    // per symbol moves them, one pass each from the best statistics. The size is far
    // from smooth in the bias, so the best probe is then bracketed ever closer.
    size_t probeBest = SIZE_MAX;
    int32_t center = 0;
    auto probe = [&](int32_t bias) {
      Roundings = bestRoundings;
      std::vector<uint8_t> packed = LaterPass(bestPeriods, bias, false);
      if (packed.size() < probeBest) {
        probeBest = packed.size();
        center = bias;
      }
      if (packed.size() < best.size()) best = std::move(packed);
    };
    for (int32_t bias : SymbolBias) probe(bias);
    for (int32_t step : BiasSteps) {
      int32_t around = center;
      probe(around - step);
      probe(around + step);
    }
    return best;
  }

 private:
  static constexpr unsigned MaxPasses = 8;
  static constexpr size_t MinGain = 20000;  // two passes in a row gaining less than this share end it
  static constexpr int32_t SymbolBias[] = {-32, -16};  // in 1/64 bit
  static constexpr int32_t BiasSteps[] = {8, 4, 2};  // around the best probe so far
  static constexpr size_t Stretch = 1024;  // input bytes per rounding snapshot
  static constexpr uint16_t NiceLength = Lh1MaxMatch;  // taken at once, the positions it covers unweighed

  // One-step lazy matching: a cheap parse whose statistics seed the later passes.
  std::vector<uint8_t> FirstPass() {
    const size_t size = Data.size();
    auto longest = [&](size_t i) {
      auto m = Table.At(i);
      return m.empty() ? Lh1Match{0, 0} : m.back();
    };
    SymbolWriter writer;
    Periods.clear();
    Roundings.clear();
    size_t pos = 0;
    while (pos < size) {
      Lh1Match m = longest(pos);
      if (m.Length >= Lh1MinMatch && !(pos + 1 < size && longest(pos + 1).Length > m.Length)) {
        Emit(writer, {m.Length, m.Distance, 0}, pos);
      } else {
        Emit(writer, {0, 0, Data[pos]}, pos);
      }
    }
    return Finish(writer);
  }

  // With extrapolate, each price moves on by half its change since the last such pass:
  // the parse drifts towards concentrated symbol use slowly otherwise.
  std::vector<uint8_t> LaterPass(std::vector<Period> periods, int32_t bias, bool extrapolate) {
    std::vector<SymbolCosts> costs(Roundings.size());
    size_t period = 0;
    for (size_t k = 0; k < costs.size(); ++k) {
      while (k * Stretch >= periods[period].End) ++period;
      for (uint16_t s = 0; s < Lh1Symbols; ++s) {
        int32_t c = static_cast<int32_t>(periods[period].Costs.Symbol[s]) + Roundings[k].Symbol[s] / 4;
        costs[k].Symbol[s] = static_cast<uint32_t>(c < 0 ? 0 : c);
      }
    }
    if (extrapolate) {
      bool step = Previous.size() == costs.size();
      for (size_t k = 0; step && k < costs.size(); ++k) {
        for (uint16_t s = 0; s < Lh1Symbols; ++s) {
          int32_t now = static_cast<int32_t>(costs[k].Symbol[s]);
          int32_t c = now + (now - static_cast<int32_t>(Previous[k].Symbol[s])) / 2;
          Previous[k].Symbol[s] = static_cast<uint32_t>(now);
          costs[k].Symbol[s] = static_cast<uint32_t>(c < 0 ? 0 : c);
        }
      }
      if (!step) Previous = costs;
    }
    if (bias) {
      for (SymbolCosts& c : costs) {
        for (uint32_t& x : c.Symbol) x = static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(x) + bias));
      }
    }
    Parse([&](size_t i) -> const SymbolCosts& { return costs[i / Stretch]; });
    std::vector<Lh1Token> path;
    Backtrack(path);
    SymbolWriter writer;
    Periods.clear();
    Roundings.clear();
    size_t pos = 0;
    for (const Lh1Token& t : path) Emit(writer, t, pos);
    return Finish(writer);
  }

  // Rounding snapshots for every stretch that starts at or before pos.
  void Snapshot(const SymbolWriter& writer, size_t pos) {
    while (pos >= Roundings.size() * Stretch) {
      Roundings.emplace_back();
      CodeRounding(writer.State(), Roundings.back());
    }
  }

  void Emit(SymbolWriter& writer, const Lh1Token& t, size_t& pos) {
    Snapshot(writer, pos);
    if (writer.State().Freq[Lh1Root] == Lh1RebuildAt) EndPeriod(writer, pos);
    if (t.Length == 0) {
      writer.Literal(t.Literal);
      pos += 1;
    } else {
      writer.Match(t.Length, t.Distance);
      pos += t.Length;
    }
  }

  void EndPeriod(const SymbolWriter& writer, size_t end) {
    Periods.push_back({end, {}});
    FrequencyCosts(writer.State(), Periods.back().Costs);
  }

  std::vector<uint8_t> Finish(SymbolWriter& writer) {
    Snapshot(writer, Data.size());
    EndPeriod(writer, Data.size() + 1);
    return writer.Finish();
  }

  template <class CostsAt>
  void Parse(CostsAt costsAt) {
    const size_t span = Data.size();
    Steps.assign(span + 1, {Infinite, 0, 0});
    Steps[0].Cost = 0;
    size_t skipTo = 0;
    for (size_t i = 0; i < span; ++i) {
      const SymbolCosts& costs = costsAt(i);
      uint64_t base = Steps[i].Cost;
      if (i < skipTo || base == Infinite) continue;
      auto matches = Table.At(i);
      if (!matches.empty() && matches.back().Length >= NiceLength && matches.back().Length <= span - i) {
        const Lh1Match& m = matches.back();
        uint64_t cost = base + DistanceCost[m.Distance] + costs.Symbol[256 + m.Length - Lh1MinMatch];
        if (cost < Steps[i + m.Length].Cost) Steps[i + m.Length] = {cost, m.Length, m.Distance};
        skipTo = i + m.Length;
        continue;
      }
      uint64_t literal = base + costs.Symbol[Data[i]];
      if (literal < Steps[i + 1].Cost) Steps[i + 1] = {literal, 1, 0};
      uint32_t length = Lh1MinMatch;
      uint32_t room = static_cast<uint32_t>(span - i);
      for (const Lh1Match& m : matches) {
        uint32_t top = std::min<uint32_t>(m.Length, room);
        uint64_t matchBase = base + DistanceCost[m.Distance];
        for (; length <= top; ++length) {
          uint64_t cost = matchBase + costs.Symbol[256 + length - Lh1MinMatch];
          if (cost < Steps[i + length].Cost) {
            Steps[i + length] = {cost, static_cast<uint16_t>(length), m.Distance};
          }
        }
        if (top < m.Length) break;
      }
    }
  }

  void Backtrack(std::vector<Lh1Token>& path) {
    path.clear();
    for (size_t at = Data.size(); at > 0;) {
      const Step& s = Steps[at];
      if (s.Length == 1) {
        at -= 1;
        path.push_back({0, 0, Data[at]});
      } else {
        at -= s.Length;
        path.push_back({s.Length, s.Distance, 0});
      }
    }
    std::reverse(path.begin(), path.end());
  }

  std::span<const uint8_t> Data;
  Lh1MatchTable Table;
  uint32_t DistanceCost[Lh1WindowSize + 1];
  std::vector<Step> Steps;
  std::vector<Period> Periods;
  std::vector<Rounding> Roundings;  // one per stretch
  std::vector<SymbolCosts> Previous;  // the last extrapolating pass's prices, unmoved
};

}  // namespace

std::vector<uint8_t> Lh1EncodeTokens(std::span<const Lh1Token> tokens) {
  SymbolWriter writer;
  for (const Lh1Token& t : tokens) {
    if (t.Length == 0) {
      writer.Literal(t.Literal);
    } else {
      writer.Match(t.Length, t.Distance);
    }
  }
  return writer.Finish();
}

std::vector<uint8_t> Lh1Encode(std::span<const uint8_t> data) {
  if (data.empty()) return {};
  Parser parser(data);
  return parser.Run();
}
