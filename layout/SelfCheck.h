#pragma once
// The self-check of the distribution file: the build stores the file's size, three sums and
// the MZ header's initial SP in SelfCheckData, the installer checks them before it does
// anything.
//
// They cover every byte that an installed copy of KELSW.EXE shares with the distribution
// file. Left out (counted as zero) are only the bytes that the patch stage changes there,
// MarkerOffset's three low bytes in the block (SelfPatchSize: the product text before them
// is written back as it was), and the stored sums themselves:
// - StartSum (the first instructions, over the image in memory): the bytes of the load image
//   from FirstCheckSize on up to the changed bytes, added modulo 65,536. This part holds all
//   the code but the first check's own few bytes, and the line that the second check shows.
// - ImageSum (the instructions right after): the image's first FirstCheckSize bytes and the
//   rest behind the changed bytes, added the same way, with ImageSum and FileSum counted as
//   zero (StartSum counts).
// - FileSum (the installer, reading its file): over the whole file, Low adds each byte
//   and High adds Low after each byte, both modulo 65,536; FileSum = High << 16 | Low. Only
//   the changed bytes and FileSum count as zero: it covers the MZ header and the payload.
// Portable: the installer and the build use this one implementation.

#include <stdint.h>

#include "layout/BuildValues.h"

constexpr uint8_t ChangedBytes = SelfPatchSize - ProductDataSize;
// The first check, its way out and its copy of the line (installer/pc/ImageCheck.S).
constexpr uint16_t FirstCheckSize = FIRST_CHECK_SIZE;

struct SelfSum {
  uint16_t Low;
  uint16_t High;
};

// File offsets, from the SelfMarkerOffset: the bytes the patch stage changes, and the build
// values.
constexpr uint32_t ChangedAt(uint32_t selfMarkerOffset) {
  return selfMarkerOffset + BlockMarkerSize - 1 + __builtin_offsetof(ConfigBlockData, MarkerOffset);
}
constexpr uint32_t BuildValuesAt(uint32_t selfMarkerOffset) { return selfMarkerOffset - 13; }
constexpr uint32_t SelfCheckAt(uint32_t selfMarkerOffset, uint32_t field) {
  return BuildValuesAt(selfMarkerOffset) + __builtin_offsetof(BuildValues, SelfCheck) + field;
}
constexpr uint32_t FileSizeAt(uint32_t m) { return SelfCheckAt(m, __builtin_offsetof(SelfCheckData, FileSize)); }
constexpr uint32_t ImageSumAt(uint32_t m) { return SelfCheckAt(m, __builtin_offsetof(SelfCheckData, ImageSum)); }
constexpr uint32_t FileSumAt(uint32_t m) { return SelfCheckAt(m, __builtin_offsetof(SelfCheckData, FileSum)); }
constexpr uint32_t StartSumAt(uint32_t m) { return SelfCheckAt(m, __builtin_offsetof(SelfCheckData, StartSum)); }
constexpr uint32_t StackTopAt(uint32_t m) { return SelfCheckAt(m, __builtin_offsetof(SelfCheckData, StackTop)); }
static_assert(FileSumAt(100) == ImageSumAt(100) + 2, "ImageSum leaves out these six bytes as one run");

// Adds the file's bytes at offsets at..at+size-1 to the sum; first clears, in the buffer,
// those that count as zero.
void AddToSelfSum(SelfSum& sum, uint8_t* bytes, uint16_t size, uint32_t at, uint32_t selfMarkerOffset);

inline uint32_t SelfSumValue(const SelfSum& sum) { return uint32_t(sum.High) << 16 | sum.Low; }
