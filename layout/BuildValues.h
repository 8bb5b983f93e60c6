#pragma once
// The values the distribution build writes into the installer's image: the patch table,
// then the block marker and the configuration block, packed without gaps at the start of
// the initialised data.

#include <stdint.h>

#include "layout/ImageCheckOffsets.h"

struct PatchTableData {
  uint32_t MainMarkerOffset;  // KEL.EXE: the marker's first text character
  uint32_t PayloadOffset;     // this file: where the payload begins
  uint32_t SelfMarkerOffset;  // this file: the marker's first text character
} __attribute__((packed));

constexpr uint8_t ProductDataSize = 37;
constexpr uint8_t ColourCount = 16;

struct ConfigBlockData {
  uint8_t ProductData[ProductDataSize];
  uint32_t MarkerOffset;
  uint8_t ColourTable[ColourCount];
} __attribute__((packed));

// How much of its block the installer writes into the installed KELSW.EXE: the product text
// as it was, and the three low bytes of MarkerOffset (KEL.EXE's, which fits them).
constexpr uint8_t SelfPatchSize = 40;
static_assert(SelfPatchSize > ProductDataSize && SelfPatchSize < ProductDataSize + 4,
              "the self-check leaves out only MarkerOffset's bytes (layout/SelfCheck.h)");

constexpr uint8_t BlockMarkerSize = 7;
// The marker's bytes, for the host tools that look for it (the DOS programs spell out
// their own copies, so that each image holds exactly the markers it means to).
constexpr uint8_t BlockMarkerBytes[BlockMarkerSize] = {6, '*', '#', '~', ' ', ' ', ' '};

// What the installer checks its own file and its loaded image against (layout/SelfCheck.h).
struct SelfCheckData {
  uint32_t FileSize;  // the whole distribution file
  uint16_t ImageSum;  // the load image behind the patched bytes (the start-up code checks it)
  uint32_t FileSum;   // the whole file (SelfSum)
  uint16_t StartSum;  // the load image up to the patched bytes (the first instructions check it)
  uint16_t StackTop;  // the initial SP in the MZ header: the first instructions compare SP with it
} __attribute__((packed));

struct BuildValues {
  PatchTableData PatchTable;
  uint8_t BlockMarker[BlockMarkerSize];
  ConfigBlockData ConfigBlock;
  SelfCheckData SelfCheck;
} __attribute__((packed));

static_assert(sizeof(PatchTableData) == 12);
static_assert(sizeof(ConfigBlockData) == 57);
static_assert(sizeof(BuildValues) == 90);
// installer/pc/ImageCheck.S counts on these offsets.
static_assert(__builtin_offsetof(BuildValues, ConfigBlock) + __builtin_offsetof(ConfigBlockData, MarkerOffset) ==
              BUILT_MARKER_OFFSET_AT);
static_assert(__builtin_offsetof(BuildValues, ConfigBlock) + SelfPatchSize == BUILT_REST_AT);
static_assert(__builtin_offsetof(BuildValues, SelfCheck) + __builtin_offsetof(SelfCheckData, ImageSum) ==
              BUILT_IMAGE_SUM_AT);
static_assert(__builtin_offsetof(BuildValues, SelfCheck) + __builtin_offsetof(SelfCheckData, FileSum) ==
              BUILT_IMAGE_SUM_AT + 2);
static_assert(__builtin_offsetof(BuildValues, SelfCheck) + __builtin_offsetof(SelfCheckData, StartSum) ==
              BUILT_START_SUM_AT);
static_assert(__builtin_offsetof(BuildValues, SelfCheck) + __builtin_offsetof(SelfCheckData, StackTop) ==
              BUILT_STACK_TOP_AT);

// The product data in the stand-in KEL.EXE's own block as it ships (an installation writes
// the installer's over it): how the tools tell the stand-in from a builder's product.
constexpr char StandInKelProductData[ProductDataSize + 1] = "Kelvane file manager 1.0  as shipped ";

constexpr uint8_t ShippedColourTable[ColourCount] = {0x2F, 0x07, 0x02, 0x2F, 0x4F, 0x07, 0x4F, 0x2F,
                                                     0x4F, 0x2F, 0x2F, 0x07, 0x2F, 0x02, 0x07, 0x0F};
