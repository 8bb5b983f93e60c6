#include "Lh1Passes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Lh1Threads.h"

namespace lh1 {

namespace {

constexpr unsigned MaxPasses = 8;
constexpr size_t MinGain = 20000;  // two passes in a row gaining less than this share end it
constexpr int32_t SymbolBias[] = {-32, -16};  // in 1/64 bit
constexpr int32_t BiasSteps[] = {8, 4, 2};  // around the best probe so far
constexpr unsigned SpareProcessors = 8;  // from this many on, probes start early

}  // namespace

std::pair<SymbolWriter, size_t> RunPasses(Parser& parser) {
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
      Background reader([&] { streamed = parser.StreamParse(stream, next, unmoved); });
      {
        ClosesAtEnd closer(stream);
        current = pass == 0 ? parser.FirstPass(&stream) : parser.Code(steps, true, &stream);
      }
      current.Out = nullptr;
      if (pass == 0) {
        best = current.Writer;
        bestEnd = current.End;
        bestPeriods = current.Periods;
        bestRoundings = current.Roundings;
      } else {
        idle = Parser::Bytes(current.Writer) + Parser::Bytes(best) / MinGain < Parser::Bytes(best) ? 0 : idle + 1;
        if (parser.Size(current.Writer) < parser.Size(best)) {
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
          at.Probes.push_back(std::make_unique<Background>([&parser, &at, i, bias = firstRound[i]] {
            at.Passes[i] = parser.Probe(at.Periods, at.Roundings, bias);
            ++at.Finished;
          }));
        early.push_back(std::move(e));
        earlyPass = pass;
      }
      if (!more) stream.Cancel();
      reader.Join();
    }
    if (!more) break;
    if (streamed) {
      parser.KeepPrices(std::move(unmoved));
      steps = std::move(next);
    } else {
      steps = parser.ParseExtrapolated(current.Periods, current.Roundings);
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
    SideBySide(biases.size(), [&](size_t i) { passes[i] = parser.Probe(bestPeriods, bestRoundings, biases[i]); });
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
    uint64_t size = parser.Size(pass.Writer);
    if (size < probeBest) {
      probeBest = size;
      center = bias;
    }
    if (size < parser.Size(best)) {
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

}  // namespace lh1
