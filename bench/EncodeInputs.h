#pragma once
// Inputs for the encoder's figures, made the same on every machine from a seed: no large
// file is kept in the tree.

#include <stdint.h>

#include <cstddef>
#include <vector>

// A program image made up from its usual parts: machine code (runs of instructions that
// recur, calls with their own offsets), tables of names, tables of rising addresses and
// zero padding between sections. Packs to about 38% with -lh1-, as real binaries do
// (35-50%).
std::vector<uint8_t> BinaryLikeBytes(size_t size, uint64_t seed);
