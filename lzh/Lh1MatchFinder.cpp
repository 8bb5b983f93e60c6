/*
 * Finds, for each position of a range, earlier places that agree with it, by keeping positions in
 * binary trees ordered by the bytes that follow them. A hash of three bytes picks the tree. One
 * walk down it both collects the matches and rebuilds the tree with the new position as its root.
 * Children are older than their parent, so distances grow along the walk.
 */
#include "Lh1MatchFinder.h"

#include <cstring>

#include "Lh1Tree.h"

namespace {

constexpr uint32_t None = 0xFFFFFFFFu;
// Twice the window, so that a node exactly 4096 back does not share its slots with the position
// being inserted.
constexpr uint32_t CyclicMask = 2 * Lh1WindowSize - 1;
constexpr unsigned HashBits = 16;
constexpr unsigned CutValue = 512;  // tree nodes visited per position at most

// How far a and b agree from length on, up to limit.
uint32_t Agreeing(const uint8_t* a, const uint8_t* b, uint32_t length, uint32_t limit) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; length + 8 <= limit; length += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    // The lowest set bit lies in the first byte that differs: bit 18 gives 18 / 8 = 2 further
    // equal bytes.
    if (x != y) return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8;
  }
#endif
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

uint32_t Hash3(const uint8_t* p) { return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - HashBits); }

}  // namespace

Lh1MatchTable FindLh1Matches(std::span<const uint8_t> data, size_t begin, size_t end, size_t reach) {
  const uint32_t size = static_cast<uint32_t>(end);
  const uint32_t most = static_cast<uint32_t>(reach);
  const uint32_t first = static_cast<uint32_t>(begin);
  const uint8_t* bytes = data.data();
  Lh1MatchTable table;
  table.First.assign(size - first + 1, 0);
  table.Matches.reserve((size - first) * 2);
  std::vector<uint32_t> head(1u << HashBits, None);
  std::vector<uint32_t> son(2 * (CyclicMask + 1), None);  // [2k] smaller, [2k+1] larger
  // The window before begin goes into the tree; its matches are not kept.
  const uint32_t history = first > Lh1WindowSize ? first - Lh1WindowSize : 0;
  uint32_t* firstOf = table.First.data() - first;
  std::vector<Lh1Match> unused;

  for (uint32_t pos = history; pos < size; ++pos) {
    const bool keep = pos >= first;
    unused.clear();
    std::vector<Lh1Match>& matches = keep ? table.Matches : unused;
    if (keep) firstOf[pos] = static_cast<uint32_t>(table.Matches.size());
    uint32_t limit = most - pos < Lh1MaxMatch ? most - pos : Lh1MaxMatch;
    // Hash3 needs three bytes. Later positions have even less room and are skipped too, so none
    // misses this one in the tree.
    if (limit < Lh1MinMatch) continue;
    const uint8_t* cur = bytes + pos;
    uint32_t h = Hash3(cur);
    uint32_t candidate = head[h];
    head[h] = pos;
    uint32_t* smaller = &son[2 * (pos & CyclicMask)];
    uint32_t* larger = smaller + 1;
    uint32_t smallerLength = 0;
    uint32_t largerLength = 0;
    uint32_t best = Lh1MinMatch - 1;
    for (unsigned count = CutValue;; --count) {
      uint32_t delta = pos - candidate;
      if (candidate == None || delta > Lh1WindowSize || count == 0) {
        *smaller = *larger = None;
        break;
      }
      uint32_t* pair = &son[2 * (candidate & CyclicMask)];
      const uint8_t* match = bytes + candidate;
      // The nodes still open lie between the two bounds in order, so they share at least the
      // shorter agreed length with cur.
      const uint32_t length = Agreeing(match, cur, smallerLength < largerLength ? smallerLength : largerLength, limit);
      if (length > best) {
        best = length;
        matches.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(delta)});
      }
      if (length == limit) {
        // Equal as far as we look: the new node takes over both subtrees.
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
      // A smaller candidate keeps its smaller subtree and goes to that side whole; only its larger
      // subtree can hold nodes for both sides, so the walk goes on there.
      if (match[length] < cur[length]) {
        *smaller = candidate;
        smaller = pair + 1;
        candidate = *smaller;
        smallerLength = length;
      } else {
        *larger = candidate;
        larger = pair;
        candidate = *larger;
        largerLength = length;
      }
    }
  }
  table.First[size - first] = static_cast<uint32_t>(table.Matches.size());
  return table;
}
