#pragma once
// -lh1- encoder for the host. Matches never reach before the start of the input nor past
// its end; an empty input gives no bytes.

#include <stdint.h>

#include <functional>
#include <span>
#include <vector>

struct Lh1Token {
  uint16_t Length;    // 0 for a literal, else 3..60
  uint16_t Distance;  // 1..4096 for a match
  uint8_t Literal;
};

// The packed stream for data, parsed for the smallest size we can find.
[[nodiscard]] std::vector<uint8_t> Lh1Encode(std::span<const uint8_t> data);

// Fills buffer with the next `size` bytes of the input, all of them; false when it cannot.
using Lh1Source = std::function<bool(uint8_t* buffer, size_t size)>;
// Takes the packed bytes as they are made; false stops the packing.
using Lh1Sink = std::function<bool(std::span<const uint8_t> bytes)>;

// The same stream as Lh1Encode gives, for an input of `size` bytes read in order through
// `source` and handed to `sink` block by block: at most two of the encoder's blocks of
// the input (2.5 MiB) are held at a time. False when the source or the sink failed.
[[nodiscard]] bool Lh1EncodeStream(uint64_t size, const Lh1Source& source, const Lh1Sink& sink);

// The packed stream for a given token list (bit-exact entropy stage).
[[nodiscard]] std::vector<uint8_t> Lh1EncodeTokens(std::span<const Lh1Token> tokens);
