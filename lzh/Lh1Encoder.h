#pragma once
// -lh1- encoder for the host. Matches never reach before the start of the input nor past
// its end; an empty input gives no bytes.

#include <stdint.h>

#include <span>
#include <vector>

struct Lh1Token {
  uint16_t Length;    // 0 for a literal, else 3..60
  uint16_t Distance;  // 1..4096 for a match
  uint8_t Literal;
};

// The packed stream for data, parsed for the smallest size we can find.
[[nodiscard]] std::vector<uint8_t> Lh1Encode(std::span<const uint8_t> data);

// The packed stream for a given token list (bit-exact entropy stage).
[[nodiscard]] std::vector<uint8_t> Lh1EncodeTokens(std::span<const Lh1Token> tokens);
