#include "Lh1Encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <sched.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
  uint64_t Bits() const { return Out.BitCount(); }
  std::vector<uint8_t> TakeBytes() { return Out.TakeBytes(); }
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

// How a position is reached: 1 by a literal, else by a match of that length, whose
// distance is that of the first match listed there at least as long.
using Step = uint8_t;

// A tree period runs from one rebuild to the next. Within a period the tree counts every
// symbol, so the bits a parse spends there depend mostly on the counts at its end, not
// on the order: -log2(f / root) of the period's final tree is the price of one more use.
// A quarter of the code's rounding at the place (from the pass before) is added to that.
struct Period {
  size_t End;  // first input position of the next period
  SymbolCosts Costs;
};

// A pass's statistics as its coding produces them, for the next pass's parse to read as
// soon as they stand.
class Published {
 public:
  void Add(const Rounding& rounding) {
    std::lock_guard<std::mutex> lock(Mutex);
    Roundings.push_back(rounding);
    Grown.notify_all();
  }
  void Add(const Period& period) {
    std::lock_guard<std::mutex> lock(Mutex);
    Periods.push_back(period);
    Grown.notify_all();
  }
  // The pass is coded: nothing more comes.
  void Close() {
    std::lock_guard<std::mutex> lock(Mutex);
    Done = true;
    Grown.notify_all();
  }
  // The reader is no longer wanted.
  void Cancel() {
    std::lock_guard<std::mutex> lock(Mutex);
    Cancelled = true;
    Grown.notify_all();
  }
  bool WasCancelled() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Cancelled;
  }
  // Waits for snapshot k and the period that holds position at (period: a cursor that
  // only moves on), and hands both to use. False when the pass ended without them or
  // the reader was cancelled.
  template <class Use>
  bool With(size_t k, size_t at, size_t& period, Use use) {
    std::unique_lock<std::mutex> lock(Mutex);
    Grown.wait(lock, [&] {
      return Cancelled || Done || (Roundings.size() > k && !Periods.empty() && Periods.back().End > at);
    });
    if (Cancelled || Roundings.size() <= k) return false;
    while (at >= Periods[period].End) ++period;
    use(Periods[period], Roundings[k]);
    return true;
  }

 private:
  std::mutex Mutex;
  std::condition_variable Grown;
  std::deque<Period> Periods;
  std::deque<Rounding> Roundings;
  bool Done = false;
  bool Cancelled = false;
};

// What a pass over a block leaves: the coder at the block's end, and its statistics.
struct Pass {
  SymbolWriter Writer;
  size_t End = 0;  // where its last token ends
  std::vector<Period> Periods;
  std::vector<Rounding> Roundings;  // one per stretch
  Published* Out = nullptr;  // where the statistics go as they come, if anywhere
};

// Runs job on another thread; Join() passes on what it threw.
class Background {
 public:
  template <class Job>
  explicit Background(Job job)
      : Thread([this, job]() mutable {
          try {
            job();
          } catch (...) {
            Error = std::current_exception();
          }
        }) {}
  ~Background() {
    if (Thread.joinable()) Thread.join();
  }
  void Join() {
    Thread.join();
    if (Error) std::rethrow_exception(Error);
  }

 private:
  std::exception_ptr Error;
  std::thread Thread;
};

// Processors this process may run on.
unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Near-optimal parsing of one block against the adaptive code, by iteration: a
// lazy-matching pass gives the first statistics; each later pass finds the cheapest token
// path through the whole block (a shortest path over positions), priced by the periods
// of the pass before, and is then really coded. The smallest output wins. The block's
// coder starts where the block before left it, at the first position the block before did
// not cover. A block other than the last is parsed on into the next by a few tokens'
// worth; the token that crosses its end is its last.
class Parser {
 public:
  // data: the block and the bytes parsed beyond it; table: the matches of data.
  Parser(std::span<const uint8_t> data, size_t span, Lh1MatchTable table, const SymbolWriter& start, size_t first)
      : Data(data), Span(span), Table(std::move(table)), Start(start), First(first), Last(span == data.size()) {
    for (unsigned d = 1; d <= Lh1WindowSize; ++d) DistanceCost[d] = DistanceBits(d) * Unit;
  }

  // The best coder at the block's end, and the position its last token ends at.
  std::pair<SymbolWriter, size_t> Run() {
    // While a pass is coded, the next one's parse runs behind it on the statistics
    // coded so far (one tree period behind: a period's prices stand at its end).
    Pass current;
    std::vector<Step> steps;
    SymbolWriter best;
    size_t bestEnd = 0;
    std::vector<Period> bestPeriods;
    std::vector<Rounding> bestRoundings;
    // With processors to spare, the first round of bias probes starts from each new best
    // pass while the next pass runs: when no later pass is better, the round is done already.
    struct Early {
      std::vector<Period> Periods;
      std::vector<Rounding> Roundings;
      std::vector<Pass> Passes;
      std::vector<std::unique_ptr<Background>> Probes;
      std::atomic<size_t> Finished{0};
    };
    std::vector<std::unique_ptr<Early>> early;
    unsigned bestPass = 0, earlyPass = 0;
    const bool spare = UsableProcessors() >= SpareProcessors;
    const std::vector<int32_t> firstRound = {SymbolBias[0], SymbolBias[1], SymbolBias[0] - BiasSteps[0],
                                             SymbolBias[0] + BiasSteps[0], SymbolBias[1] - BiasSteps[0],
                                             SymbolBias[1] + BiasSteps[0]};
    for (unsigned pass = 0, idle = 0;; ++pass) {
      Published stream;
      std::vector<Step> next;
      std::vector<SymbolCosts> unmoved;
      bool streamed = false;
      bool more = false;
      bool improved = false;
      {
        Background parser([&] { streamed = StreamParse(stream, next, unmoved); });
        {
          struct Closer {
            Published& Stream;
            ~Closer() {
              if (std::uncaught_exceptions()) Stream.Cancel();
              Stream.Close();
            }
          } closer{stream};
          current = pass == 0 ? FirstPass(&stream) : Code(steps, true, &stream);
        }
        current.Out = nullptr;
        if (pass == 0) {
          best = current.Writer;
          bestEnd = current.End;
          bestPeriods = current.Periods;
          bestRoundings = current.Roundings;
        } else {
          idle = Bytes(current.Writer) + Bytes(best) / MinGain < Bytes(best) ? 0 : idle + 1;
          if (Size(current.Writer) < Size(best)) {
            best = current.Writer;
            bestEnd = current.End;
            bestPeriods = current.Periods;
            bestRoundings = current.Roundings;
            bestPass = pass;
            improved = true;
          }
        }
        // A pass that is no better does not end the passes: a later one may still be the
        // best, and stopping early made some files larger.
        more = pass + 1 <= MaxPasses && idle < 2;
        if (spare && more && improved) {
          // Rounds from passes before this one are of no use: those done are dropped.
          std::erase_if(early, [](const std::unique_ptr<Early>& e) { return e->Finished == e->Probes.size(); });
          auto e = std::make_unique<Early>();
          e->Periods = bestPeriods;
          e->Roundings = bestRoundings;
          e->Passes.resize(firstRound.size());
          Early& at = *e;
          for (size_t i = 0; i < firstRound.size(); ++i)
            at.Probes.push_back(std::make_unique<Background>(
                [this, &at, i, bias = firstRound[i]] {
                  at.Passes[i] = Probe(at.Periods, at.Roundings, bias);
                  ++at.Finished;
                }));
          early.push_back(std::move(e));
          earlyPass = pass;
        }
        if (!more) stream.Cancel();
        parser.Join();
      }
      if (!more) break;
      if (streamed) {
        Previous = std::move(unmoved);
        steps = std::move(next);
      } else {
        steps = ParseFrom(current.Periods, current.Roundings, 0, true);
      }
    }
    // Where the rebuilds fall depends on how many symbols the parse spends: a bias
    // per symbol moves them, one pass each from the best statistics. The size is far
    // from smooth in the bias, so the best probe is then bracketed ever closer, in steps
    // of 8, 4 and 2 around the best so far. The probes are independent passes.
    std::map<int32_t, Pass> probed;
    auto run = [&](std::vector<int32_t> biases) {
      std::erase_if(biases, [&](int32_t bias) { return probed.count(bias) != 0; });
      std::vector<Pass> passes(biases.size());
      std::vector<std::unique_ptr<Background>> others;
      for (size_t i = 1; i < biases.size(); ++i)
        others.push_back(std::make_unique<Background>([&, i] { passes[i] = Probe(bestPeriods, bestRoundings, biases[i]); }));
      if (!biases.empty()) passes[0] = Probe(bestPeriods, bestRoundings, biases[0]);
      for (auto& other : others) other->Join();
      for (size_t i = 0; i < biases.size(); ++i) probed.emplace(biases[i], std::move(passes[i]));
    };
    if (!early.empty() && earlyPass == bestPass) {
      Early& e = *early.back();
      for (auto& probe : e.Probes) probe->Join();
      for (size_t i = 0; i < firstRound.size(); ++i) probed.emplace(firstRound[i], std::move(e.Passes[i]));
    }
    uint64_t probeBest = UINT64_MAX;
    int32_t center = 0;
    auto take = [&](int32_t bias) {
      Pass& pass = probed.at(bias);
      uint64_t size = Size(pass.Writer);
      if (size < probeBest) {
        probeBest = size;
        center = bias;
      }
      if (size < Size(best)) {
        best = pass.Writer;
        bestEnd = pass.End;
      }
    };
    // Two rounds of passes side by side: the first probes and the first bracket around
    // either, then the second and third brackets around every centre the first can give.
    const int32_t b0 = SymbolBias[0], b1 = SymbolBias[1];
    const int32_t s0 = BiasSteps[0], s1 = BiasSteps[1], s2 = BiasSteps[2];
    run({b0, b1, b0 - s0, b0 + s0, b1 - s0, b1 + s0});
    take(b0);
    take(b1);
    int32_t around = center;
    take(around - s0);
    take(around + s0);
    around = center;
    run({around - s1, around + s1, around - s1 - s2, around - s1 + s2, around + s1 - s2, around + s1 + s2,
         around - s2, around + s2});
    take(around - s1);
    take(around + s1);
    around = center;
    take(around - s2);
    take(around + s2);
    return {std::move(best), bestEnd};
  }

  // Bytes parsed beyond a block's end.
  static constexpr size_t Lookahead = 4 * Lh1MaxMatch;

 private:
  static constexpr unsigned MaxPasses = 8;
  static constexpr size_t MinGain = 20000;  // two passes in a row gaining less than this share end it
  static constexpr int32_t SymbolBias[] = {-32, -16};  // in 1/64 bit
  static constexpr int32_t BiasSteps[] = {8, 4, 2};  // around the best probe so far
  static constexpr unsigned SpareProcessors = 8;  // from this many on, probes start early
  static constexpr size_t Stretch = 1024;  // input bytes per rounding snapshot
  static constexpr uint16_t NiceLength = Lh1MaxMatch;  // taken at once, the positions it covers unweighed

  static uint64_t Bytes(const SymbolWriter& writer) { return (writer.Bits() + 7) / 8; }
  // What a block's passes are judged by: the whole bytes of the archive's last block,
  // the bits of any other, as the next block goes on from the last bit.
  uint64_t Size(const SymbolWriter& writer) const { return Last ? Bytes(writer) : writer.Bits(); }

  // One-step lazy matching: a cheap parse whose statistics seed the later passes.
  Pass FirstPass(Published* out) const {
    const size_t size = Data.size();
    auto longest = [&](size_t i) {
      auto m = Table.At(i);
      return m.empty() ? Lh1Match{0, 0} : m.back();
    };
    Pass pass{Start, 0, {}, {}, out};
    size_t pos = First;
    while (pos < Span) {
      Lh1Match m = longest(pos);
      if (m.Length >= Lh1MinMatch && !(pos + 1 < size && longest(pos + 1).Length > m.Length)) {
        Emit(pass, {m.Length, m.Distance, 0}, pos);
      } else {
        Emit(pass, {0, 0, Data[pos]}, pos);
      }
    }
    Finish(pass, pos);
    return pass;
  }

  // With extrapolate, each price moves on by half its change since the last such pass:
  // the parse drifts towards concentrated symbol use slowly otherwise.
  std::vector<Step> ParseFrom(const std::vector<Period>& periods, const std::vector<Rounding>& roundings,
                              int32_t bias, bool extrapolate) {
    std::vector<Step> steps;
    if (!extrapolate) {
      // Each stretch's prices as the parse reaches it: one table, not one per stretch.
      SymbolCosts now;
      size_t priced = SIZE_MAX, period = 0;
      Parse(
          [&](size_t i) {
            const size_t k = std::min(i / Stretch, roundings.size() - 1);
            if (k != priced) {
              priced = k;
              while (k * Stretch >= periods[period].End) ++period;
              for (uint16_t s = 0; s < Lh1Symbols; ++s) {
                int32_t c = static_cast<int32_t>(periods[period].Costs.Symbol[s]) + roundings[k].Symbol[s] / 4;
                c = c < 0 ? 0 : c;
                now.Symbol[s] = static_cast<uint32_t>(bias ? std::max<int32_t>(0, c + bias) : c);
              }
            }
            return &now;
          },
          steps);
      return steps;
    }
    std::vector<SymbolCosts> costs(roundings.size());
    size_t period = 0;
    for (size_t k = 0; k < costs.size(); ++k) {
      while (k * Stretch >= periods[period].End) ++period;
      for (uint16_t s = 0; s < Lh1Symbols; ++s) {
        int32_t c = static_cast<int32_t>(periods[period].Costs.Symbol[s]) + roundings[k].Symbol[s] / 4;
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
    // The pass before may have ended short of the lookahead: its last prices go on.
    Parse([&](size_t i) { return &costs[std::min(i / Stretch, costs.size() - 1)]; }, steps);
    return steps;
  }

  // The next main pass's parse (as ParseFrom with extrapolate) from the statistics the
  // current pass publishes. Whether the pass before had as many stretches as this one,
  // which decides the extrapolation, shows only at the end: it is assumed, and false
  // returned when wrong (or when cancelled). unmoved: the prices before extrapolation.
  bool StreamParse(Published& in, std::vector<Step>& steps, std::vector<SymbolCosts>& unmoved) const {
    const bool extrapolate = !Previous.empty();
    std::vector<SymbolCosts> costs;
    bool wrong = false;
    size_t period = 0;
    auto costsAt = [&](size_t i) -> const SymbolCosts* {
      const size_t k = i / Stretch;
      while (costs.size() <= k) {
        const size_t j = costs.size();
        SymbolCosts now;
        const bool got = in.With(j, j * Stretch, period, [&](const Period& p, const Rounding& r) {
          for (uint16_t s = 0; s < Lh1Symbols; ++s) {
            int32_t c = static_cast<int32_t>(p.Costs.Symbol[s]) + r.Symbol[s] / 4;
            now.Symbol[s] = static_cast<uint32_t>(c < 0 ? 0 : c);
          }
        });
        if (!got) {
          if (in.WasCancelled() || costs.empty()) return nullptr;
          break;
        }
        SymbolCosts moved = now;
        if (extrapolate && j < Previous.size()) {
          for (uint16_t s = 0; s < Lh1Symbols; ++s) {
            int32_t c = static_cast<int32_t>(now.Symbol[s]) +
                        (static_cast<int32_t>(now.Symbol[s]) - static_cast<int32_t>(Previous[j].Symbol[s])) / 2;
            moved.Symbol[s] = static_cast<uint32_t>(c < 0 ? 0 : c);
          }
        } else if (extrapolate) {
          wrong = true;
        }
        unmoved.push_back(now);
        costs.push_back(moved);
      }
      return &costs[std::min(k, costs.size() - 1)];
    };
    if (!Parse(costsAt, steps)) return false;
    return !wrong && (Previous.size() == costs.size()) == extrapolate;
  }

  // Codes the path the steps hold; with statistics, also the periods and snapshots
  // (published to out, if given, as they come).
  Pass Code(std::vector<Step>& steps, bool statistics, Published* out) const {
    Reverse(steps);
    Pass pass{Start, 0, {}, {}, out};
    size_t pos = First;
    while (pos < Span) {
      const Step length = steps[pos];
      const Lh1Token t = length == 1 ? Lh1Token{0, 0, Data[pos]} : Lh1Token{length, DistanceFor(pos, length), 0};
      if (statistics) {
        Emit(pass, t, pos);
      } else {
        CodeToken(pass.Writer, t, pos);
      }
    }
    if (statistics) {
      Finish(pass, pos);
    } else {
      pass.End = pos;
    }
    return pass;
  }

  // A probe: a later pass whose statistics nobody reads.
  Pass Probe(const std::vector<Period>& periods, const std::vector<Rounding>& roundings, int32_t bias) const {
    std::vector<Step> steps = const_cast<Parser*>(this)->ParseFrom(periods, roundings, bias, false);
    return Code(steps, false, nullptr);
  }

  // Rounding snapshots for every stretch that starts at or before pos.
  static void Snapshot(Pass& pass, size_t pos) {
    while (pos >= pass.Roundings.size() * Stretch) {
      pass.Roundings.emplace_back();
      CodeRounding(pass.Writer.State(), pass.Roundings.back());
      if (pass.Out) pass.Out->Add(pass.Roundings.back());
    }
  }

  static void Emit(Pass& pass, const Lh1Token& t, size_t& pos) {
    Snapshot(pass, pos);
    if (pass.Writer.State().Freq[Lh1Root] == Lh1RebuildAt) EndPeriod(pass, pos);
    CodeToken(pass.Writer, t, pos);
  }

  static void CodeToken(SymbolWriter& writer, const Lh1Token& t, size_t& pos) {
    if (t.Length == 0) {
      writer.Literal(t.Literal);
      pos += 1;
    } else {
      writer.Match(t.Length, t.Distance);
      pos += t.Length;
    }
  }

  static void EndPeriod(Pass& pass, size_t end) {
    pass.Periods.push_back({end, {}});
    FrequencyCosts(pass.Writer.State(), pass.Periods.back().Costs);
    if (pass.Out) pass.Out->Add(pass.Periods.back());
  }

  static void Finish(Pass& pass, size_t end) {
    pass.End = end;
    Snapshot(pass, end);
    EndPeriod(pass, end + 1);
  }

  // The cheapest path: steps[i] says how position i is best reached. Only the next 60
  // positions are open at a time, so their costs and steps live in a window of 128 that
  // moves on by 64; a position's step is written out when the parse reaches it. Costs are
  // 32-bit, counted from the cheapest open one at each move, which changes no comparison.
  // False when costsAt gives no prices (a cancelled reader).
  template <class CostsAt>
  bool Parse(CostsAt costsAt, std::vector<Step>& steps) const {
    const size_t span = Data.size();
    steps.assign(span + 1, 0);
    constexpr int32_t Open = INT32_MAX;  // not reached yet
    alignas(16) int32_t cost[128];
    alignas(16) uint32_t step[128];  // length | distance << 16
    std::fill(cost, cost + 128, Open);
    std::fill(step, step + 128, 0u);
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
      if (i - base == 64) {
        int32_t least = Open;
        for (size_t k = 64; k < 128; ++k) least = std::min(least, cost[k]);
        for (size_t k = 64; k < 128; ++k) cost[k - 64] = cost[k] == Open ? Open : cost[k] - least;
        std::copy(step + 64, step + 128, step);
        std::fill(cost + 64, cost + 128, Open);
        base += 64;
      }
      const int32_t start = cost[i - base];
      const uint32_t reached = step[i - base];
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
      uint32_t length = Lh1MinMatch;
      uint32_t room = static_cast<uint32_t>(span - i);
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

  uint16_t DistanceFor(size_t pos, uint16_t length) const {
    for (const Lh1Match& m : Table.At(pos))
      if (m.Length >= length) return m.Distance;
    return 0;  // not reached: every path step has its match
  }

  // Turns the path's steps around: from the end back, each step on the path moves to the
  // position it leaves from, so the path reads forwards.
  void Reverse(std::vector<Step>& steps) const {
    Step leaving = 0;
    for (size_t at = Data.size(); at > First;) {
      const Step reaching = steps[at];
      steps[at] = leaving;
      leaving = reaching;
      at -= reaching;
    }
    steps[First] = leaving;
  }

  std::span<const uint8_t> Data;
  const size_t Span;  // the block's own bytes
  Lh1MatchTable Table;
  const SymbolWriter& Start;
  const size_t First;  // the first position to code
  const bool Last;
  uint32_t DistanceCost[Lh1WindowSize + 1];
  std::vector<SymbolCosts> Previous;  // the last extrapolating pass's prices, unmoved
};

// Input bytes parsed at a time: bounds the parser's memory whatever the input's size.
constexpr size_t BlockSize = size_t(5) << 18;  // 1.25 MiB
constexpr size_t MatchPieces = 4;  // a block's matches are found in this many pieces at once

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
  // Blocks of equal size, at most BlockSize each.
  const size_t size = data.size();
  const size_t blocks = (size + BlockSize - 1) / BlockSize;
  const size_t blockSize = (size + blocks - 1) / blocks;
  auto begin = [&](size_t k) { return std::min(size, k * blockSize); };
  auto stop = [&](size_t k) { return k + 1 == blocks ? size : std::min(size, begin(k + 1) + Parser::Lookahead); };
  // A block's matches in pieces side by side, each with the window before it in its tree.
  auto find = [&](size_t k) {
    const size_t from = begin(k), to = stop(k);
    const size_t piece = std::max<size_t>((to - from + MatchPieces - 1) / MatchPieces, 1);
    std::vector<Lh1MatchTable> parts(MatchPieces);
    {
      std::vector<std::unique_ptr<Background>> others;
      for (size_t j = 1; j < MatchPieces; ++j) {
        others.push_back(std::make_unique<Background>([&, j] {
          const size_t a = std::min(to, from + j * piece), b = std::min(to, a + piece);
          parts[j] = FindLh1Matches(data, a, b, to);
        }));
      }
      parts[0] = FindLh1Matches(data, from, std::min(to, from + piece), to);
      for (auto& other : others) other->Join();
    }
    Lh1MatchTable table = std::move(parts[0]);
    for (size_t j = 1; j < MatchPieces; ++j) {
      const uint32_t offset = static_cast<uint32_t>(table.Matches.size());
      table.First.pop_back();
      for (uint32_t f : parts[j].First) table.First.push_back(f + offset);
      table.Matches.insert(table.Matches.end(), parts[j].Matches.begin(), parts[j].Matches.end());
      parts[j] = {};
    }
    return table;
  };
  SymbolWriter writer;
  std::vector<uint8_t> out;
  Lh1MatchTable table = find(0);
  size_t first = 0;
  for (size_t k = 0; k < blocks; ++k) {
    // The next block's matches are found while this one is parsed.
    Lh1MatchTable next;
    std::optional<Background> finder;
    if (k + 1 < blocks) finder.emplace([&] { next = find(k + 1); });
    const size_t span = begin(k + 1) - begin(k);
    auto [best, end] = Parser(data.subspan(begin(k), stop(k) - begin(k)), span, std::move(table), writer, first).Run();
    writer = std::move(best);
    first = end - span;
    if (finder) finder->Join();
    table = std::move(next);
    std::vector<uint8_t> bytes = writer.TakeBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> tail = writer.Finish();
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}
