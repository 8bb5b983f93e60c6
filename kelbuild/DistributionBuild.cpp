// The build: the installer's image with its build values filled in, the extractor, and the
// archive of the product's members behind them.

#include <algorithm>
#include <exception>

#include "kelbuild/BlockContent.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/DistributionRules.h"
#include "kelbuild/InstallerFrame.h"
#include "kelbuild/SelfCheckBuild.h"
#include "host/Sha256.h"
#include "layout/DistributionLayout.h"
#include "lzh/LzhArchive.h"

namespace {

std::string N(uint64_t v) { return std::to_string(v); }

// The archive writer throws on a name no header can hold (the members' names are fixed
// and fit) and when memory runs out: neither leaves the build as an exception.
Result<Bytes> PackArchive(const std::vector<LzhMemberInput>& members) {
  try {
    return WriteLzhArchive(members);
  } catch (const std::exception& e) {
    return Status::Failed(std::string("cannot pack the archive: ") + e.what());
  }
}

}  // namespace

Result<BuiltDistribution> BuildDistribution(const Bytes& installerImage, const Bytes& extractorImage,
                                            const std::vector<ProductFile>& product) {
  return BuildDistribution(installerImage, extractorImage, product, BlockContent{});
}

// The checks come before the work: both MZ headers, the payload offset, the memory budgets and the
// product members are settled before the archive is packed, and the first failure returns its
// message. The report is filled along the way and later steps read from it: the build values take
// its offsets, the peak disk need its total size.
Result<BuiltDistribution> BuildDistribution(const Bytes& installerImage, const Bytes& extractorImage,
                                            const std::vector<ProductFile>& product, const BlockContent& block) {
  BuiltDistribution result;
  DistributionReport& report = result.Report;

  const InstallerFrame frame = TRY(ReadInstallerFrame(installerImage));
  const Result<MzFacts> extractorMz = ReadMz(extractorImage, 0);
  if (!extractorMz) return extractorMz.AsStatus().Prefixed("extractor: ");
  report.Installer = frame.Mz;
  report.Extractor = *extractorMz;
  report.PayloadOffset = report.Installer.ImageSize;
  if (report.PayloadOffset >= PayloadOffsetLimit)
    return Status::Failed("the installer's file of " + N(report.PayloadOffset) +
                          " bytes (MZ header and image) leaves the payload offset at or above " +
                          Grouped(PayloadOffsetLimit));
  report.InstallerHeapMax = TRY(CheckBudgets(report.Installer, report.Extractor));
  report.SelfMarkerOffset = frame.SelfMarkerOffset();

  std::vector<LzhMemberInput> members;
  uint32_t unpacked = 0;
  for (const char* name : ProductMembers) {
    // Matching ignores case, but the archive gets the spelling of ProductMembers, which verify
    // compares exactly. The order is that table's too, whatever the order of `product`, and files
    // the table does not name are left out.
    auto found = std::find_if(product.begin(), product.end(),
                              [&](const ProductFile& p) { return SameMemberName(p.Name, name); });
    if (found == product.end()) return Status::Failed(std::string("the product lacks ") + name);
    members.push_back({name, found->Data, found->Stamp.Time, found->Stamp.Date, MemberAttribute});
    unpacked += uint32_t(found->Data.size());
    if (std::string(name) == "KEL.EXE") {
      report.MainMarkerOffset = TRY(FindMainMarkerOffset(found->Data));
      report.OtherMainMarkers = OtherMarkerOffsets(found->Data, report.MainMarkerOffset);
    }
  }

  const Bytes archive = TRY(PackArchive(members));
  // Both images are cut to the size their MZ headers state. Bytes behind that size in an input
  // file would push the payload away from PayloadOffset, or the archive away from ArchiveOffset.
  Bytes installer(installerImage.begin(), installerImage.begin() + report.Installer.ImageSize);
  report.ExtractorSize = report.Extractor.ImageSize;
  report.ArchiveOffset = report.PayloadOffset + report.ExtractorSize;
  report.ArchiveSize = uint32_t(archive.size());

  const size_t values = frame.BuildValuesAt();
  layout::Write(installer, values, layout::MainMarkerOffset, report.MainMarkerOffset);
  layout::Write(installer, values, layout::PayloadOffset, report.PayloadOffset);
  layout::Write(installer, values, layout::SelfMarkerOffset, report.SelfMarkerOffset);
  WriteBlockContent(installer, frame.BlockAt(), block);
  // Read back from the image rather than taken from `block`, which may leave the product data or
  // the colours unset; the report then shows what the file holds.
  ReadBlockContent(installer, frame.BlockAt(), report);

  result.File = std::move(installer);
  result.File.insert(result.File.end(), extractorImage.begin(), extractorImage.begin() + report.ExtractorSize);
  result.File.insert(result.File.end(), archive.begin(), archive.end());
  // Tested before the size is narrowed to 32 bits for TotalSize.
  if (result.File.size() > DistributionSizeLimit)
    return Status::Failed("the distribution file would be " + N(result.File.size()) + " bytes, above the " +
                          Grouped(DistributionSizeLimit) + " that kelbuild verify reads; ship smaller members");
  report.TotalSize = uint32_t(result.File.size());
  // The build values, the block and the payload must be in place by now, as the self-check values
  // are worked out from the finished file. The SHA-256 comes later still, since this call changes
  // bytes that it covers.
  StoreSelfCheck(result.File, report.Installer, report.SelfMarkerOffset);
  if (std::vector<Status> wrong = CheckSelfCheck(result.File, report.Installer, report.SelfMarkerOffset);
      !wrong.empty())
    return wrong[0].Prefixed("self-check: ");
  report.Sha256 = Sha256Hex(result.File.data(), result.File.size());
  report.PeakDisk = PeakDiskNeed(report, unpacked);

  // The figures per member come from the archive itself.
  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(archive));
  for (const LzhEntry& e : listing.Entries)
    report.Members.push_back(
        {e.Header.Name, e.Header.UnpackedSize, e.Header.PackedSize, {e.Header.Time, e.Header.Date}});
  // Comes last because the warnings are drawn from the peak disk need, the colours and the member
  // figures filled in just above.
  result.Warnings = DistributionWarnings(report);
  return result;
}
