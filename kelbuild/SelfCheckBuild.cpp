/*
 * Stores the values by which the installer checks itself, and proves on the finished bytes that
 * they hold. Storing and checking call the same sum functions, so a stored value is compared with
 * the very calculation that made it. The bytes that installing changes are in neither of the two
 * image sums, which lets an installed copy differ there. Checking compares the stored values
 * first, and only when they match does it try altered copies of the file.
 */
#include "kelbuild/SelfCheckBuild.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/LittleEndian.h"
#include "layout/SelfCheck.h"

namespace {

// Lowest byte first: 0x1234 with size 2 is stored as 0x34, 0x12. The vector is not grown, so at +
// size must not pass its end.
void Put(Bytes& b, size_t at, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The file's bytes from 'from' up to 'to', added; ImageSum and FileSum count as zero.
uint16_t AddedUp(const Bytes& file, uint32_t from, uint32_t to, uint32_t self) {
  uint16_t sum = 0;
  // The subtraction is unsigned, so one comparison skips just six bytes: the offset before
  // ImageSumAt wraps to 0xFFFFFFFF and counts, distances 0 to 5 do not, 6 counts again.
  for (uint32_t at = from; at < to && at < file.size(); ++at)
    if (at - ImageSumAt(self) >= 6) sum = uint16_t(sum + file[at]);
  return sum;
}
uint16_t StartSum(const Bytes& file, const MzFacts& installer, uint32_t self) {
  return AddedUp(file, installer.HeaderSize + FirstCheckSize, ChangedAt(self), self);
}
// Takes the two pieces StartSum leaves out: the FirstCheckSize bytes behind the header, and what
// follows the changed bytes. ImageSize serves as an end offset in the file, header included.
uint16_t ImageSum(const Bytes& file, const MzFacts& installer, uint32_t self) {
  return uint16_t(AddedUp(file, installer.HeaderSize, installer.HeaderSize + FirstCheckSize, self) +
                  AddedUp(file, ChangedAt(self) + ChangedBytes, installer.ImageSize, self));
}

uint32_t FileSum(const Bytes& file, uint32_t self) {
  SelfSum sum = {0, 0};
  Bytes copy = file;
  // A file of 0x12345 bytes goes in as pieces of 0x8000, 0x8000 and 0x2345, so each size fits 16
  // bits. The offset goes along with each piece, as the sum has to know where in the file it lies.
  for (size_t at = 0; at < copy.size(); at += 0x8000) {
    const uint16_t size = uint16_t(std::min<size_t>(0x8000, copy.size() - at));
    AddToSelfSum(sum, copy.data() + at, size, uint32_t(at), self);
  }
  return SelfSumValue(sum);
}

// What the installer finds: the image check, run by its first instructions, then the check
// of its file.
struct Findings {
  bool ImageWhole, FileWhole;
};
Findings Check(const Bytes& file, const MzFacts& installer, uint32_t self) {
  return {ReadLe16(file, StartSumAt(self)) == StartSum(file, installer, self) &&
              ReadLe16(file, ImageSumAt(self)) == ImageSum(file, installer, self),
          ReadLe32(file, FileSizeAt(self)) == file.size() && ReadLe32(file, FileSumAt(self)) == FileSum(file, self)};
}

// The installed KELSW.EXE: the patch stage writes the first SelfPatchSize bytes of the block
// as the installer holds it after the colour answer, with KEL.EXE's MarkerOffset.
Bytes Installed(const Bytes& file, uint32_t self, const uint8_t* colours) {
  ConfigBlockData block;
  const size_t at = self + BlockMarkerSize - 1;
  std::memcpy(&block, file.data() + at, sizeof block);
  block.MarkerOffset = ReadLe32(file, BuildValuesAt(self) + offsetof(PatchTableData, MainMarkerOffset));
  std::memcpy(block.ColourTable, colours, ColourCount);
  Bytes installed = file;
  // Only SelfPatchSize bytes go back, though the whole block was read: a field set above reaches
  // the copy only as far as it lies within them.
  std::memcpy(installed.data() + at, &block, SelfPatchSize);
  return installed;
}

std::vector<std::string> ProveTheRule(const Bytes& file, const MzFacts& installer, uint32_t self) {
  std::vector<std::string> problems;
  uint8_t white[ColourCount];
  std::memset(white, 15, ColourCount);
  for (const uint8_t* colours : {ShippedColourTable, static_cast<const uint8_t*>(white)}) {
    const Findings f = Check(Installed(file, self, colours), installer, self);
    if (!f.ImageWhole || !f.FileWhole)
      problems.push_back(std::string("the installed copy (") + (colours == white ? "all-white" : "shipped") +
                         " colours) fails the self-check");
  }
  const uint32_t values = BuildValuesAt(self);
  for (uint32_t at = values; at < values + sizeof(BuildValues); ++at) {
    // Unsigned again: offsets before ChangedAt wrap to large values and are tested. The changed
    // bytes are passed over because a difference there is allowed.
    if (at - ChangedAt(self) < ChangedBytes) continue;
    Bytes flipped = file;
    // Inverting turns b into 255 - b, a change of 255 - 2b, which is odd and so never zero. A
    // plain byte sum over it must therefore differ: 0x7F becomes 0x80 and adds 1.
    flipped[at] ^= 0xFF;
    const Findings f = Check(flipped, installer, self);
    // The image sums skip FileSum's four bytes, so a flip there leaves the image check passing;
    // only the file check has to fail.
    const bool ownFileSum = at - FileSumAt(self) < 4;
    if (f.FileWhole || (f.ImageWhole && !ownFileSum))
      problems.push_back("a flip of byte " + std::to_string(at - values) + " of the build values (file offset " +
                         std::to_string(at) + ") passes the " + (f.FileWhole ? "file" : "image") + " check");
  }
  return problems;
}

}  // namespace

void StoreSelfCheck(Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset) {
  Put(file, FileSizeAt(selfMarkerOffset), uint32_t(file.size()), 4);
  Put(file, StackTopAt(selfMarkerOffset), installer.Sp, 2);
  // The order matters: size and stack top go in before any sum that may run over them, and FileSum
  // comes last because a later change to the file would make it stale.
  Put(file, StartSumAt(selfMarkerOffset), StartSum(file, installer, selfMarkerOffset), 2);
  Put(file, ImageSumAt(selfMarkerOffset), ImageSum(file, installer, selfMarkerOffset), 2);
  Put(file, FileSumAt(selfMarkerOffset), FileSum(file, selfMarkerOffset), 4);
}

std::vector<Status> CheckSelfCheck(const Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset) {
  const uint32_t self = selfMarkerOffset;
  const size_t end = BuildValuesAt(self) + sizeof(BuildValues);
  if (BuildValuesAt(self) < installer.HeaderSize + FirstCheckSize || end > installer.ImageSize || end > file.size())
    return {Status::Failed("the self-check values run past the installer's image")};
  std::vector<std::string> problems;
  const uint32_t size = ReadLe32(file, FileSizeAt(self));
  if (size != file.size())
    problems.push_back("the self-check states " + std::to_string(size) + " bytes for a file of " +
                       std::to_string(file.size()));
  if (ReadLe16(file, StackTopAt(self)) != installer.Sp)
    problems.push_back("the self-check states the stack top " + std::to_string(ReadLe16(file, StackTopAt(self))) +
                       " for an MZ header whose SP is " + std::to_string(installer.Sp));
  if (ReadLe16(file, StartSumAt(self)) != StartSum(file, installer, self))
    problems.push_back("the installer's image up to its patched bytes does not match its stored StartSum");
  if (ReadLe16(file, ImageSumAt(self)) != ImageSum(file, installer, self))
    problems.push_back("the installer's image behind its patched bytes does not match its stored ImageSum");
  if (ReadLe32(file, FileSumAt(self)) != FileSum(file, self))
    problems.push_back("the file does not match its stored FileSum");
  // Altered copies say something about the rule only when the unaltered file passes. Each flip
  // copies and sums the whole file again, so this is also the slow part.
  if (problems.empty()) problems = ProveTheRule(file, installer, self);
  std::vector<Status> found;
  for (std::string& problem : problems) found.push_back(Status::Failed(std::move(problem)));
  return found;
}
