#include "Lh1Encoder.h"

#include <algorithm>
#include <optional>

#include "Lh1MatchFinder.h"
#include "Lh1Parser.h"
#include "Lh1Passes.h"
#include "Lh1SymbolWriter.h"
#include "Lh1Threads.h"

namespace {

// Input bytes parsed at a time: bounds the parser's memory whatever the input's size.
constexpr size_t BlockSize = size_t(5) << 18;  // 1.25 MiB
constexpr size_t MatchPieces = 4;  // a block's matches are found in this many pieces at once

// The matches of data[from, to) in pieces side by side, each with the window before it
// in its tree, joined into one table.
Lh1MatchTable FindInPieces(std::span<const uint8_t> data, size_t from, size_t to) {
  const size_t piece = std::max<size_t>((to - from + MatchPieces - 1) / MatchPieces, 1);
  std::vector<Lh1MatchTable> parts(MatchPieces);
  lh1::SideBySide(MatchPieces, [&](size_t j) {
    const size_t a = std::min(to, from + j * piece), b = std::min(to, a + piece);
    parts[j] = FindLh1Matches(data, a, b, to);
  });
  Lh1MatchTable table = std::move(parts[0]);
  for (size_t j = 1; j < MatchPieces; ++j) {
    const uint32_t offset = static_cast<uint32_t>(table.Matches.size());
    table.First.pop_back();
    for (uint32_t f : parts[j].First) table.First.push_back(f + offset);
    table.Matches.insert(table.Matches.end(), parts[j].Matches.begin(), parts[j].Matches.end());
    parts[j] = {};
  }
  return table;
}

}  // namespace

std::vector<uint8_t> Lh1EncodeTokens(std::span<const Lh1Token> tokens) {
  lh1::SymbolWriter writer;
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
  auto stop = [&](size_t k) { return k + 1 == blocks ? size : std::min(size, begin(k + 1) + lh1::Parser::Lookahead); };
  lh1::SymbolWriter writer;
  std::vector<uint8_t> out;
  Lh1MatchTable table = FindInPieces(data, begin(0), stop(0));
  size_t first = 0;
  for (size_t k = 0; k < blocks; ++k) {
    // The next block's matches are found while this one is parsed.
    Lh1MatchTable next;
    std::optional<lh1::Background> finder;
    if (k + 1 < blocks) finder.emplace([&] { next = FindInPieces(data, begin(k + 1), stop(k + 1)); });
    const size_t span = begin(k + 1) - begin(k);
    lh1::Parser parser(data.subspan(begin(k), stop(k) - begin(k)), span, std::move(table), writer, first);
    auto [best, end] = lh1::RunPasses(parser);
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
