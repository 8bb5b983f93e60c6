#pragma once
// The decoder's walk down the -lh1- tree, a bit a level: in C++ on the host (Lh1Walk.cpp),
// in assembly for DOS (dos/Lh1Walk.S), where it is most of the time spent per symbol.

#include <stdint.h>

struct Lh1Walked {
  uint32_t Bits;  // what is left of them, in the decoder's marked form (Lh1Decoder.h)
  uint32_t Node;  // a leaf (Lh1Slots + symbol), or the first child to go on from
};

// From 'node' (a first child slot), taking bits from bit 31 of 'bits' down to the mark,
// through child (Lh1Tree::Child), until a leaf; when only the mark is left first, returns
// the mark alone with the node reached, to go on from once more bits are in.
Lh1Walked Lh1WalkTree(uint32_t bits, uint32_t node, const uint16_t* child);
