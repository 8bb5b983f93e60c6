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

#define KELVANE_LAYOUT_FIELD(Struct, member, base) \
  LayoutField { #member, uint32_t((base) + __builtin_offsetof(Struct, member)), uint32_t(sizeof(Struct::member)) }

namespace layout {

// ---- The build values, from their start --------------------------------------------------
inline constexpr LayoutField MainMarkerOffset =
    KELVANE_LAYOUT_FIELD(PatchTableData, MainMarkerOffset, __builtin_offsetof(BuildValues, PatchTable));
inline constexpr LayoutField PayloadOffset =
    KELVANE_LAYOUT_FIELD(PatchTableData, PayloadOffset, __builtin_offsetof(BuildValues, PatchTable));
inline constexpr LayoutField SelfMarkerOffset =
    KELVANE_LAYOUT_FIELD(PatchTableData, SelfMarkerOffset, __builtin_offsetof(BuildValues, PatchTable));
inline constexpr LayoutField BlockMarker = KELVANE_LAYOUT_FIELD(BuildValues, BlockMarker, 0);
inline constexpr LayoutField ConfigBlock = KELVANE_LAYOUT_FIELD(BuildValues, ConfigBlock, 0);
inline constexpr LayoutField FileSize =
    KELVANE_LAYOUT_FIELD(SelfCheckData, FileSize, __builtin_offsetof(BuildValues, SelfCheck));
inline constexpr LayoutField ImageSum =
    KELVANE_LAYOUT_FIELD(SelfCheckData, ImageSum, __builtin_offsetof(BuildValues, SelfCheck));
inline constexpr LayoutField FileSum =
    KELVANE_LAYOUT_FIELD(SelfCheckData, FileSum, __builtin_offsetof(BuildValues, SelfCheck));

// ---- A configuration block, from its start -----------------------------------------------
inline constexpr LayoutField ProductData = KELVANE_LAYOUT_FIELD(ConfigBlockData, ProductData, 0);
inline constexpr LayoutField MarkerOffset = KELVANE_LAYOUT_FIELD(ConfigBlockData, MarkerOffset, 0);
inline constexpr LayoutField ColourTable = KELVANE_LAYOUT_FIELD(ConfigBlockData, ColourTable, 0);

// What the patch stage writes of the installer's block into the installed KELSW.EXE: the
// block's first 40 bytes, that is the product data and the low three bytes of MarkerOffset.
inline constexpr LayoutField SelfPatch = {"SelfPatch", 0, 40};
static_assert(SelfPatch.End() > MarkerOffset.Offset && SelfPatch.End() < MarkerOffset.End());

// The tables, in file order: each frame's fields follow one another without a gap.
inline constexpr LayoutField BuildValuesFields[] = {MainMarkerOffset, PayloadOffset, SelfMarkerOffset, BlockMarker,
                                                    ConfigBlock,      FileSize,      ImageSum,         FileSum};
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

#undef KELVANE_LAYOUT_FIELD
