#include "Lh1Passes.h"

#include <cstdint>
#include <map>
#include <vector>

#include "Lh1Threads.h"

namespace lh1 {

namespace {

constexpr unsigned MaxPasses = 8;
constexpr size_t MinGain = 20000;             // two passes in a row gaining less than this share end it
constexpr int32_t SymbolBias[] = {-32, -16};  // in 1/64 bit
constexpr int32_t BiasSteps[] = {8, 4, 2};    // around the best probe so far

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
  for (unsigned pass = 0, idle = 0;; ++pass) {
    Published stream;
    std::vector<Step> next;
    std::vector<SymbolCosts> unmoved;
    bool streamed = false;
    bool more = false;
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
        }
      }
      // A pass that is no better does not end the passes: a later one may still be the
      // best, and stopping early made some files larger.
      more = pass + 1 <= MaxPasses && idle < 2;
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
  // of 8, 4 and 2 around the best so far: rounds of two probes side by side, each round
  // only what the one before asked for.
  std::map<int32_t, Pass> probed;
  uint64_t probeBest = UINT64_MAX;
  int32_t center = 0;
  auto round = [&](int32_t low, int32_t high) {
    std::vector<int32_t> biases;
    for (int32_t bias : {low, high})
      if (!probed.count(bias)) biases.push_back(bias);
    std::vector<Pass> passes(biases.size());
    SideBySide(biases.size(), [&](size_t i) { passes[i] = parser.Probe(bestPeriods, bestRoundings, biases[i]); });
    for (size_t i = 0; i < biases.size(); ++i) probed.emplace(biases[i], std::move(passes[i]));
    for (int32_t bias : {low, high}) {
      const Pass& pass = probed.at(bias);
      const uint64_t size = parser.Size(pass.Writer);
      if (size < probeBest) {
        probeBest = size;
        center = bias;
      }
      if (size < parser.Size(best)) {
        best = pass.Writer;
        bestEnd = pass.End;
      }
    }
  };
  round(SymbolBias[0], SymbolBias[1]);
  for (int32_t step : BiasSteps) {
    const int32_t around = center;
    round(around - step, around + step);
  }
  return {std::move(best), bestEnd};
}

}  // namespace lh1
