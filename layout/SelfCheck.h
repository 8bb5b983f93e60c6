#pragma once
// The self-check of the distribution file: the build stores the file's size and sums in
// SelfCheckData, the installer checks them before it does anything.
//
// Both sums count as zero the 40 bytes that the patch stage rewrites in the installed
// copy (so that KELSW.EXE checks out there too) and the stored sums after ImageSum:
// - FileSum (the installer, reading its file): over the whole file, Low adds each byte
//   and High adds Low after each byte, both modulo 65,536; FileSum = High << 16 | Low.
// - ImageSum (the start-up code, over the image in memory): the bytes of the load image,
//   added modulo 65,536, with ImageSum itself also counted as zero.
// Portable: the installer and the build use this one implementation.

#include <stdint.h>

#include "layout/BuildValues.h"

constexpr uint8_t PatchedBytes = 40;

struct SelfSum {
  uint16_t Low;
  uint16_t High;
};

// File offsets, from the SelfMarkerOffset: the patched bytes, and the build values.
constexpr uint32_t PatchedAt(uint32_t selfMarkerOffset) { return selfMarkerOffset + 6; }
constexpr uint32_t BuildValuesAt(uint32_t selfMarkerOffset) { return selfMarkerOffset - 13; }
constexpr uint32_t FileSumAt(uint32_t selfMarkerOffset) {
  return BuildValuesAt(selfMarkerOffset) + __builtin_offsetof(BuildValues, SelfCheck) +
         __builtin_offsetof(SelfCheckData, FileSum);
}
constexpr uint32_t ImageSumAt(uint32_t selfMarkerOffset) { return FileSumAt(selfMarkerOffset) - 2; }

// Adds the file's bytes at offsets at..at+size-1 to the sum; first clears, in the buffer,
// those that count as zero.
void AddToSelfSum(SelfSum& sum, uint8_t* bytes, uint16_t size, uint32_t at, uint32_t selfMarkerOffset);

inline uint32_t SelfSumValue(const SelfSum& sum) { return uint32_t(sum.High) << 16 | sum.Low; }
