/*
 * Judges the memory budgets, KEL.EXE's configuration block and the disk need for both the build
 * and verify. The memory test works on the two MZ headers alone. The block tests take the unpacked
 * bytes of KEL.EXE and speak in marker offsets, which lie one above the position of the marker's
 * first byte. The disk sums need the report's TotalSize and PayloadOffset to be set beforehand.
 */
#include "kelbuild/DistributionRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kelbuild/InstallerFrame.h"
#include "layout/DistributionLayout.h"

namespace {

std::string N(uint64_t v) { return std::to_string(v); }

// CS = SS = the program's prefix, IP 100h, no relocations: what our start-up code and
// the tail copy of the payload rely on.
Status CheckTinyModel(const MzFacts& program, const char* who) {
  // FFF0h is -16 paragraphs, which puts CS and SS 256 bytes below the load image, at the prefix;
  // IP 100h then starts at the image's first byte.
  if (program.Relocations || program.Cs != 0xFFF0 || program.Ss != 0xFFF0 || program.Ip != 0x100)
    return Status::Failed(std::string(who) +
                          " is not a tiny-model program (CS = SS = prefix, IP 100h, no relocations)");
  return Status::Done();
}

// An SP of 0 stands for the full 64 KB, since the first push wraps round to FFFEh.
uint32_t StackTop(const MzFacts& program) { return program.Sp ? program.Sp : 0x10000; }

}  // namespace

Result<uint32_t> CheckBudgets(const MzFacts& installer, const MzFacts& extractor) {
  TRY(CheckTinyModel(installer, "the installer"));
  if (installer.MaxMemory() > InstallerMemoryMax)
    return Status::Failed("the installer may take " + N(installer.MaxMemory()) + " bytes, above the budget of " +
                          N(InstallerMemoryMax));
  const uint32_t stackTop = StackTop(installer);
  // The 256 bytes are the program's prefix: a load image of 1,000 paragraphs ends at 256 + 16,000
  // = 16,256, and the stack needs InstallerStackMin bytes above that.
  const uint32_t loadEnd = 256 + installer.LoadParagraphs() * 16;
  if (stackTop > installer.MinMemory() || stackTop < loadEnd + InstallerStackMin)
    return Status::Failed("the installer's stack does not lie within its minimum memory, or is below " +
                          N(InstallerStackMin) + " bytes");
  // The heap shares the stack's segment, so it ends at 64 KB at the latest: a maximum of 80,000
  // with a stack top of 24,000 leaves 65,536 - 24,000 = 41,536 bytes.
  const uint32_t heapMax = std::min<uint32_t>(installer.MaxMemory(), 0x10000) - stackTop;
  if (heapMax < CopyBufferBytes + CopyBufferOverhead)
    return Status::Failed("the installer's heap of " + N(heapMax) + " bytes cannot hold the " + N(CopyBufferBytes) +
                          "-byte copy buffer");
  TRY(CheckTinyModel(extractor, "the extractor"));
  if (extractor.MinMemory() > ExtractorMemoryMax)
    return Status::Failed("the extractor needs " + N(extractor.MinMemory()) + " bytes, above " + N(ExtractorMemoryMax));
  if (extractor.MaxExtra != extractor.MinExtra)
    return Status::Failed("the extractor's header asks for more memory than it uses");
  if (StackTop(extractor) > extractor.MinMemory())
    return Status::Failed("the extractor's stack lies outside its memory");
  return heapMax;
}

Status CheckMainBlock(const Bytes& kel, uint32_t mainMarkerOffset) {
  // In 64 bits the sums below cannot wrap for an offset above 0, even a wild one that verify read
  // from a file; 0 itself wraps here and is refused first.
  const uint64_t marker = uint64_t(mainMarkerOffset) - 1;
  if (mainMarkerOffset == 0 || marker + BlockMarkerSize > kel.size() ||
      std::memcmp(kel.data() + marker, BlockMarkerBytes, BlockMarkerSize) != 0)
    return Status::Failed("KEL.EXE has no block marker at MainMarkerOffset " + N(mainMarkerOffset));
  if (kel.size() < marker + layout::MarkedBlockSize)
    return Status::Failed("KEL.EXE is shorter than its marker offset + " + N(layout::MarkedBlockSize - 1) + " (" +
                          N(marker + layout::MarkedBlockSize) + " bytes)");
  return Status::Done();
}

Result<uint32_t> FindMainMarkerOffset(const Bytes& kel) {
  const std::vector<uint32_t> marks = FindMarkers(kel, 0, kel.size());
  if (marks.empty())
    return Status::Failed("KEL.EXE holds no configuration block: its marker (06h \"*#~   \") is nowhere in the file");
  // Only the first marker is tried: if the block does not fit behind it, a later one has even less
  // room.
  const uint32_t offset = layout::MarkerOffsetOf(marks[0]);
  TRY(CheckMainBlock(kel, offset));
  return offset;
}

std::vector<uint32_t> OtherMarkerOffsets(const Bytes& kel, uint32_t mainMarkerOffset) {
  std::vector<uint32_t> others;
  for (const uint32_t at : FindMarkers(kel, 0, kel.size()))
    if (layout::MarkerOffsetOf(at) != mainMarkerOffset) others.push_back(layout::MarkerOffsetOf(at));
  return others;
}

// No bounds are tested here: `blockAt` must come from an InstallerFrame, whose reading proved that
// the block lies in the image.
void ReadBlockContent(const Bytes& file, uint32_t blockAt, DistributionReport& report) {
  const auto data = file.begin() + blockAt + layout::ProductData.Offset;
  std::copy(data, data + ProductDataSize, report.ProductData.begin());
  const auto colours = file.begin() + blockAt + layout::ColourTable.Offset;
  std::copy(colours, colours + ColourCount, report.Colours.begin());
}

uint32_t PayloadCopyBytes(const DistributionReport& r) { return r.TotalSize + (r.TotalSize - r.PayloadOffset); }

uint32_t PeakDiskNeed(const DistributionReport& r, uint32_t unpacked) { return PayloadCopyBytes(r) + unpacked; }

std::string Grouped(uint64_t v) {
  std::string digits = N(v), out;
  // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six left
  // and one with three. Testing `i` keeps a comma off the front of 123456.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool SameMemberName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
