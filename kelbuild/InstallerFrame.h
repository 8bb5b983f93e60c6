#pragma once
// The installer's frame in a file: its MZ header and where its build values lie, found
// once by the rule that the build and verify share. The build values (the patch table,
// the block marker, the configuration block and the self-check values) stand in the
// installer's load image, behind the MZ header, around the one block marker there.

#include <cstdint>
#include <vector>

#include "host/Result.h"
#include "kelbuild/Distribution.h"
#include "layout/DistributionLayout.h"

struct InstallerFrame {
  MzFacts Mz;
  uint32_t MarkerAt = 0;  // the block marker's length byte

  uint32_t BuildValuesAt() const { return layout::BuildValuesAt(MarkerAt); }
  uint32_t BlockAt() const { return layout::ConfigBlockAt(MarkerAt); }
  uint32_t SelfMarkerOffset() const { return layout::MarkerOffsetOf(MarkerAt); }
};

// Each offset in [from, to) where a block marker begins.
std::vector<uint32_t> FindMarkers(const Bytes& bytes, size_t from, size_t to);

// The installer's frame of `file` (an installer image, or a distribution file that begins
// with one), or why it has none: no MZ header, no block marker or more than one in the
// image, build values that do not fit between the MZ header and the image's end.
Result<InstallerFrame> ReadInstallerFrame(const Bytes& file);
