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
constexpr size_t MatchPieces = 4;              // a block's matches are found in this many pieces at once

// The input as a block sees it: bytes from position Base of the input on.
struct InputView {
  std::span<const uint8_t> Bytes;
  size_t Base = 0;
};

// Makes the view hold the input's [from, to) (and perhaps more around it); false when the
// input cannot be read. `from` never goes back, so a stream may drop what lies before it.
using Cover = std::function<bool(size_t from, size_t to, InputView& view)>;

// The matches of the input's [from, to) in pieces side by side, each with the window
// before it in its tree, joined into one table. The view holds the 4096 bytes before
// `from` (or starts at the input's start).
Lh1MatchTable FindInPieces(const InputView& view, size_t from, size_t to) {
  const std::span<const uint8_t> data = view.Bytes;
  from -= view.Base;
  to -= view.Base;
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

// The encoder over an input of `size` bytes, however it is held. Blocks of equal size, at
// most BlockSize each; while block k is parsed the view holds [begin(k), stop(k + 1)),
// which also holds the window before block k + 1 (a block of more than one is longer
// than the window).
bool EncodeBlocks(size_t size, const Cover& cover, const Lh1Sink& sink) {
  if (size == 0) return true;
  const size_t blocks = (size + BlockSize - 1) / BlockSize;
  const size_t blockSize = (size + blocks - 1) / blocks;
  auto begin = [&](size_t k) { return std::min(size, k * blockSize); };
  auto stop = [&](size_t k) { return k + 1 == blocks ? size : std::min(size, begin(k + 1) + lh1::Parser::Lookahead); };
  lh1::SymbolWriter writer;
  InputView view;
  if (!cover(0, stop(blocks > 1 ? 1 : 0), view)) return false;
  Lh1MatchTable table = FindInPieces(view, begin(0), stop(0));
  size_t first = 0;
  for (size_t k = 0; k < blocks; ++k) {
    if (k > 0 && !cover(begin(k), stop(k + 1 < blocks ? k + 1 : k), view)) return false;
    // The next block's matches are found while this one is parsed.
    Lh1MatchTable next;
    std::optional<lh1::Background> finder;
    if (k + 1 < blocks) finder.emplace([&] { next = FindInPieces(view, begin(k + 1), stop(k + 1)); });
    const size_t span = begin(k + 1) - begin(k);
    lh1::Parser parser(view.Bytes.subspan(begin(k) - view.Base, stop(k) - begin(k)), span, std::move(table), writer,
                       first);
    auto [best, end] = lh1::RunPasses(parser);
    writer = std::move(best);
    first = end - span;
    if (finder) finder->Join();
    table = std::move(next);
    if (!sink(writer.TakeBytes())) return false;
  }
  return sink(writer.Finish());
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
  std::vector<uint8_t> out;
  const bool done = EncodeBlocks(
      data.size(),
      [data](size_t, size_t, InputView& view) {
        view = {data, 0};
        return true;
      },
      [&out](std::span<const uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
      });
  (void)done;  // neither side can fail
  return out;
}

bool Lh1EncodeStream(uint64_t size, const Lh1Source& source, const Lh1Sink& sink) {
  if (size > SIZE_MAX) return false;
  // The input's bytes from `base` on, read as far as asked.
  std::vector<uint8_t> held;
  size_t base = 0;
  return EncodeBlocks(
      static_cast<size_t>(size),
      [&](size_t from, size_t to, InputView& view) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(from - base));
        base = from;
        const size_t had = held.size();
        if (base + had < to) {
          held.resize(to - base);
          if (!source(held.data() + had, held.size() - had)) return false;
        }
        view = {held, base};
        return true;
      },
      sink);
}
