#pragma once
// The distribution file's byte layout, field by field, for the host tools that read or
// write it (the build, verify, the test fixtures). The installer's own structs
// (layout/BuildValues.h) are the source of every offset and size here, so a change there
// moves the fields for every reader at once.
//
// Two frames:
// - the build values, from their start in the installer's image: the patch table, the
//   block marker, the configuration block and the self-check values;
// - a configuration block, from its start right behind a block marker: the installer's
//   and KEL.EXE's blocks have the same layout.
// A marker offset (MainMarkerOffset, SelfMarkerOffset) names the marker's first text
// character, one byte past its length byte.

#include <stddef.h>
#include <stdint.h>

#include "layout/BuildValues.h"

struct LayoutField {
  const char* Name;
  uint32_t Offset;  // in its frame
  uint32_t Size;    // bytes
  constexpr uint32_t End() const { return Offset + Size; }
};

// A field of the build values: 'member' of their part 'part'; and one of a configuration block.
#define KELVANE_BUILD_VALUE(part, member)                                                                          \
  LayoutField {                                                                                                    \
#member,                                                                                                       \
        uint32_t(__builtin_offsetof(BuildValues, part) + __builtin_offsetof(decltype(BuildValues::part), member)), \
        uint32_t(sizeof(decltype(BuildValues::part)::member))                                                      \
  }
#define KELVANE_BLOCK_FIELD(member)                                                                           \
  LayoutField {                                                                                               \
#member, uint32_t(__builtin_offsetof(ConfigBlockData, member)), uint32_t(sizeof(ConfigBlockData::member)) \
  }

namespace layout {

// ---- The build values, from their start --------------------------------------------------
inline constexpr LayoutField MainMarkerOffset = KELVANE_BUILD_VALUE(PatchTable, MainMarkerOffset);
inline constexpr LayoutField PayloadOffset = KELVANE_BUILD_VALUE(PatchTable, PayloadOffset);
inline constexpr LayoutField SelfMarkerOffset = KELVANE_BUILD_VALUE(PatchTable, SelfMarkerOffset);
inline constexpr LayoutField BlockMarker = {"BlockMarker", __builtin_offsetof(BuildValues, BlockMarker),
                                            BlockMarkerSize};
inline constexpr LayoutField ConfigBlock = {"ConfigBlock", __builtin_offsetof(BuildValues, ConfigBlock),
                                            sizeof(ConfigBlockData)};
inline constexpr LayoutField FileSize = KELVANE_BUILD_VALUE(SelfCheck, FileSize);
inline constexpr LayoutField ImageSum = KELVANE_BUILD_VALUE(SelfCheck, ImageSum);
inline constexpr LayoutField FileSum = KELVANE_BUILD_VALUE(SelfCheck, FileSum);
inline constexpr LayoutField StartSum = KELVANE_BUILD_VALUE(SelfCheck, StartSum);
inline constexpr LayoutField StackTop = KELVANE_BUILD_VALUE(SelfCheck, StackTop);

// ---- A configuration block, from its start -----------------------------------------------
inline constexpr LayoutField ProductData = KELVANE_BLOCK_FIELD(ProductData);
inline constexpr LayoutField MarkerOffset = KELVANE_BLOCK_FIELD(MarkerOffset);
inline constexpr LayoutField ColourTable = KELVANE_BLOCK_FIELD(ColourTable);

// What the patch stage writes of the installer's block into the installed KELSW.EXE: the
// block's first 40 bytes, that is the product data and the low three bytes of MarkerOffset.
inline constexpr LayoutField SelfPatch = {"SelfPatch", 0, SelfPatchSize};
static_assert(SelfPatch.End() > MarkerOffset.Offset && SelfPatch.End() < MarkerOffset.End());

// The tables, in file order: each frame's fields follow one another without a gap.
inline constexpr LayoutField BuildValuesFields[] = {MainMarkerOffset, PayloadOffset, SelfMarkerOffset, BlockMarker,
                                                    ConfigBlock,      FileSize,      ImageSum,         FileSum,
                                                    StartSum,         StackTop};
inline constexpr LayoutField ConfigBlockFields[] = {ProductData, MarkerOffset, ColourTable};

// Where the frames lie in a file, from the offset of a block marker's length byte.
constexpr uint32_t BuildValuesAt(uint32_t markerAt) { return markerAt - BlockMarker.Offset; }
constexpr uint32_t ConfigBlockAt(uint32_t markerAt) { return markerAt + BlockMarker.Size; }
// From a marker offset (the marker's first text character), as the patch table holds it.
constexpr uint32_t MarkerAt(uint32_t markerOffset) { return markerOffset - 1; }
constexpr uint32_t MarkerOffsetOf(uint32_t markerAt) { return markerAt + 1; }
// The bytes from a marker's length byte to the end of its block: what KEL.EXE must hold
// from there.
inline constexpr uint32_t MarkedBlockSize = BlockMarker.Size + ConfigBlock.Size;

// The little-endian value of a field of up to four bytes, in a buffer of bytes or chars
// (std::vector<uint8_t>, std::string) whose frame starts at 'base'; the caller checks
// that the field lies inside.
template <typename Buffer>
constexpr uint32_t Read(const Buffer& bytes, size_t base, const LayoutField& field) {
  uint32_t value = 0;
  for (uint32_t i = field.Size; i-- > 0;) value = value << 8 | uint8_t(bytes[base + field.Offset + i]);
  return value;
}
template <typename Buffer>
constexpr void Write(Buffer& bytes, size_t base, const LayoutField& field, uint32_t value) {
  for (uint32_t i = 0; i < field.Size; ++i)
    bytes[base + field.Offset + i] = static_cast<typename Buffer::value_type>(uint8_t(value >> (8 * i)));
}

namespace check {
template <size_t N>
constexpr bool Packed(const LayoutField (&fields)[N], uint32_t start, uint32_t size) {
  uint32_t at = start;
  for (const LayoutField& f : fields) {
    if (f.Offset != at) return false;
    at = f.End();
  }
  return at == start + size;
}
}  // namespace check

static_assert(check::Packed(BuildValuesFields, 0, sizeof(BuildValues)),
              "the build values table must follow BuildValues field by field");
static_assert(check::Packed(ConfigBlockFields, 0, sizeof(ConfigBlockData)),
              "the configuration block table must follow ConfigBlockData field by field");

}  // namespace layout

#undef KELVANE_BUILD_VALUE
#undef KELVANE_BLOCK_FIELD
