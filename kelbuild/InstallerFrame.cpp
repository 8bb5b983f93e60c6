/*
 * Reads MZ headers and finds the installer's single block marker, from whose position the places
 * of the build values and the block are derived. ReadMz also serves for the extractor, at an
 * offset into a larger file. Callers read and write at a returned frame's offsets without testing
 * bounds again, so the checks here must hold.
 */
#include "kelbuild/InstallerFrame.h"

#include <cstring>
#include <string>

#include "layout/BuildValues.h"
#include "layout/MzHeader.h"

namespace {

uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

Result<MzFacts> ReadMz(const Bytes& file, size_t at) {
  MzFacts f;
  // Proves the 28 bytes of the fixed header present before the reads below, which test nothing
  // themselves.
  if (at + 28 > file.size() || file[at] != 'M' || file[at + 1] != 'Z') return Status::Failed("no MZ header");
  f.ImageSize = MzStatedSize(file.data() + at);
  if (f.ImageSize == 0) return Status::Failed("MZ header states no pages");
  f.Relocations = Get16(file, at + 6);
  f.HeaderSize = Get16(file, at + 8) * 16u;
  f.MinExtra = Get16(file, at + 10);
  f.MaxExtra = Get16(file, at + 12);
  f.Ss = Get16(file, at + 14);
  f.Sp = Get16(file, at + 16);
  f.Ip = Get16(file, at + 20);
  f.Cs = Get16(file, at + 22);
  if (f.HeaderSize < 28 || f.HeaderSize > f.ImageSize) return Status::Failed("MZ header size is out of range");
  // A longer file is accepted, since in a distribution file the payload stands behind the
  // installer's image.
  if (at + f.ImageSize > file.size()) return Status::Failed("the file is shorter than its MZ header states");
  return f;
}

std::vector<uint32_t> FindMarkers(const Bytes& b, size_t from, size_t to) {
  std::vector<uint32_t> found;
  if (to > b.size()) to = b.size();
  // A marker counts only when it lies wholly below `to`. Adding on the left avoids the wrap that
  // `to - BlockMarkerSize` would give in a short range.
  for (size_t i = from; i + BlockMarkerSize <= to; ++i)
    if (std::memcmp(b.data() + i, BlockMarkerBytes, BlockMarkerSize) == 0) found.push_back(uint32_t(i));
  return found;
}

Result<InstallerFrame> ReadInstallerFrame(const Bytes& file) {
  Result<MzFacts> mz = ReadMz(file, 0);
  if (!mz) return mz.AsStatus().Prefixed("installer: ");
  InstallerFrame frame;
  frame.Mz = *mz;
  // Bounded by the image, so marker bytes in the extractor or the archive do not count.
  const std::vector<uint32_t> own = FindMarkers(file, 0, frame.Mz.ImageSize);
  if (own.size() != 1)
    return Status::Failed(own.empty() ? "the installer's image holds no block marker"
                                      : "the installer's image holds the block marker " + std::to_string(own.size()) +
                                            " times");
  // Must be set before the test below, as BuildValuesAt works from it.
  frame.MarkerAt = own[0];
  // The patch table before the marker, the block and the self-check values after it: all
  // of them in the load image, none in the MZ header, which DOS does not load.
  if (own[0] < layout::BlockMarker.Offset + frame.Mz.HeaderSize ||
      uint64_t(frame.BuildValuesAt()) + sizeof(BuildValues) > frame.Mz.ImageSize)
    return Status::Failed("the installer's block marker at " + std::to_string(own[0]) +
                          " leaves no room for the patch table before it, behind the MZ header, or for the "
                          "block and the self-check values after it, in the image");
  return frame;
}
