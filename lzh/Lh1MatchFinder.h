#pragma once
// All useful matches at every position: a binary tree over the last 4096 positions.
// For each position the matches come with strictly increasing lengths, each with the
// smallest distance that reaches it; a length between two listed ones is best served
// by the next longer entry's distance.

#include <stdint.h>

#include <span>
#include <vector>

struct Lh1Match {
  uint16_t Length;
  uint16_t Distance;
};

struct Lh1MatchTable {
  std::vector<uint32_t> First;  // matches of position i: Matches[First[i] .. First[i+1])
  std::vector<Lh1Match> Matches;

  std::span<const Lh1Match> At(size_t i) const { return {Matches.data() + First[i], Matches.data() + First[i + 1]}; }
};

// Matches for the positions begin..end of data, position begin as index 0. They reach
// back into the 4096 bytes before begin and never past end.
// With reach, matches run up to reach (>= end) instead.
[[nodiscard]] Lh1MatchTable FindLh1Matches(std::span<const uint8_t> data, size_t begin, size_t end, size_t reach);
inline Lh1MatchTable FindLh1Matches(std::span<const uint8_t> data, size_t begin, size_t end) {
  return FindLh1Matches(data, begin, end, end);
}
inline Lh1MatchTable FindLh1Matches(std::span<const uint8_t> data) { return FindLh1Matches(data, 0, data.size()); }
