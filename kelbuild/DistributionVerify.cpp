// Verify: a distribution file checked from its bytes alone, by the rules the build follows
// (DistributionRules.h, InstallerFrame.h), each problem reported.

#include <algorithm>
#include <cstring>
#include <span>

#include "kelbuild/Distribution.h"
#include "kelbuild/DistributionRules.h"
#include "kelbuild/InstallerFrame.h"
#include "kelbuild/SelfCheckBuild.h"
#include "host/Printable.h"
#include "host/Sha256.h"
#include "layout/DistributionLayout.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhFind.h"

namespace {

std::string N(uint64_t v) { return std::to_string(v); }

// The installer's build values against the file they sit in.
void CheckBuildValues(const Bytes& file, const InstallerFrame& frame, Verified& v) {
  DistributionReport& report = v.Report;
  auto problem = [&](std::string why) { v.Problems.push_back(Status::Failed(std::move(why))); };
  const size_t values = frame.BuildValuesAt();
  // Both offsets are reported as the file states them. CheckPayload later looks for KEL.EXE's
  // marker at this MainMarkerOffset, so this function must run first.
  report.MainMarkerOffset = layout::Read(file, values, layout::MainMarkerOffset);
  report.SelfMarkerOffset = layout::Read(file, values, layout::SelfMarkerOffset);
  // The stated offset is only compared: the report keeps the one derived from the MZ header, and
  // CheckPayload reads the extractor there.
  if (const uint32_t stated = layout::Read(file, values, layout::PayloadOffset); stated != report.PayloadOffset)
    problem("PayloadOffset " + N(stated) + " differs from the size of the installer's file (MZ header and image), " +
            N(report.PayloadOffset));
  if (report.SelfMarkerOffset != frame.SelfMarkerOffset())
    problem("SelfMarkerOffset " + N(report.SelfMarkerOffset) + " does not name the marker at " + N(frame.MarkerAt));
  if (layout::Read(file, frame.BlockAt(), layout::MarkerOffset) != 0) problem("the installer's MarkerOffset is not 0");
  ReadBlockContent(file, frame.BlockAt(), report);
  // Takes the marker found in the image rather than the stated one, so a wrong SelfMarkerOffset is
  // reported above without upsetting this check.
  for (Status& p : CheckSelfCheck(file, report.Installer, frame.SelfMarkerOffset())) v.Problems.push_back(std::move(p));
}

// The payload: the extractor's header and budget, then the archive right behind it, its
// members in order, each one unpacked.
void CheckPayload(const Bytes& file, Verified& v) {
  DistributionReport& report = v.Report;
  auto problem = [&](std::string why) { v.Problems.push_back(Status::Failed(std::move(why))); };
  const Result<MzFacts> extractor = ReadMz(file, report.PayloadOffset);
  // Without an extractor header the archive's place is unknown, so the archive and its members go
  // unchecked.
  if (!extractor) return problem("payload: " + extractor.Message());
  report.Extractor = *extractor;
  if (const Result<uint32_t> heap = CheckBudgets(report.Installer, report.Extractor))
    report.InstallerHeapMax = *heap;
  else
    problem(heap.Message());
  report.ExtractorSize = report.Extractor.ImageSize;
  report.ArchiveOffset = report.PayloadOffset + report.ExtractorSize;
  report.ArchiveSize = report.ArchiveOffset <= file.size() ? uint32_t(file.size() - report.ArchiveOffset) : 0;

  const std::span<const uint8_t> whole(file);
  // Scans from the start of the file, so a look-alike in the installer or the extractor is met
  // before the real archive and gives another offset.
  if (FindLzhMethodPattern(file.data(), uint32_t(file.size())) != report.ArchiveOffset)
    problem("a method name pattern occurs before the archive: scanning listers would miss it");
  // A subspan that starts past the end is undefined; the min turns that case into an empty span.
  const std::span<const uint8_t> archive = whole.subspan(std::min<size_t>(report.ArchiveOffset, file.size()));
  const LzhListing listing = ListLzhArchive(archive);
  if (listing.Status != LzhStatus::Ok)
    problem(std::string("archive: ") + LzhStatusText(listing.Status));
  else if (listing.Start != 0)
    problem("archive: no sound member header right behind the extractor (the first one lies " + N(listing.Start) +
            " bytes further on)");
  // DataOffset counts from the archive's start: in an archive of 60,001 bytes the last member's
  // data must end at 60,000, where the zero byte stands. The two tests for emptiness come before
  // the calls of back(), which needs an element.
  if (file.empty() || file.back() != 0 || listing.Entries.empty() ||
      listing.Entries.back().DataOffset + listing.Entries.back().Header.PackedSize != archive.size() - 1)
    problem("the archive does not end with one zero byte at the end of the file");
  const size_t count = std::size(ProductMembers);
  if (listing.Entries.size() != count)
    problem("the archive holds " + N(listing.Entries.size()) + (listing.Entries.size() == 1 ? " member" : " members") +
            ", not " + N(count));

  uint32_t unpacked = 0;
  // Runs over the entries found, even when there are more than the product has; the `i < count`
  // test below keeps surplus ones from reading past ProductMembers. The figures are stored before
  // the member is tested, so a damaged one still appears in the report.
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    const LzhEntry& e = listing.Entries[i];
    const LzhHeader& h = e.Header;
    // Names from the file reach a terminal: control bytes shown as \xNN.
    const std::string name = Printable(h.Name);
    report.Members.push_back({name, h.UnpackedSize, h.PackedSize, {h.Time, h.Date}});
    unpacked += h.UnpackedSize;
    if (i < count && std::strcmp(h.Name, ProductMembers[i]) != 0)
      problem("member " + N(i + 1) + " is " + name + ", not " + ProductMembers[i]);
    if (h.Method != LzhMethod::Lh1 || h.Attribute != MemberAttribute)
      problem(name + ": method or attribute differ from the release's (-lh1-, 20h)");
    if (!IsDosDateTime({h.Time, h.Date})) problem(name + ": its date is " + DosDateTimeText({h.Time, h.Date}));
    Bytes data;
    // A member that does not unpack leaves nothing to search for KEL.EXE's block; the loop goes on
    // with the next one.
    if (const LzhStatus s = ExtractLzhEntry(archive, e, data); s != LzhStatus::Ok) {
      problem(name + ": " + LzhStatusText(s));
      continue;
    }
    if (std::strcmp(h.Name, "KEL.EXE") == 0) {
      if (Status block = CheckMainBlock(data, report.MainMarkerOffset); !block) v.Problems.push_back(block);
      report.OtherMainMarkers = OtherMarkerOffsets(data, report.MainMarkerOffset);
    }
  }
  report.PeakDisk = PeakDiskNeed(report, unpacked);
}

}  // namespace

Verified VerifyDistribution(const Bytes& file) {
  Verified v;
  DistributionReport& report = v.Report;
  // Set first because PeakDiskNeed in CheckPayload counts with it. The size and the hash are
  // reported even when no frame is found, while the other checks measure from the frame and cannot
  // run without it.
  report.TotalSize = uint32_t(file.size());
  report.Sha256 = Sha256Hex(file.data(), file.size());
  const Result<InstallerFrame> frame = ReadInstallerFrame(file);
  if (!frame) {
    v.Problems.push_back(frame.AsStatus());
    return v;
  }
  // The installer's facts and PayloadOffset must be set before the two calls below, which read
  // them from the report.
  report.Installer = frame->Mz;
  report.PayloadOffset = report.Installer.ImageSize;
  if (report.PayloadOffset >= PayloadOffsetLimit)
    v.Problems.push_back(Status::Failed("payload offset at or above " + Grouped(PayloadOffsetLimit)));
  CheckBuildValues(file, *frame, v);
  CheckPayload(file, v);
  return v;
}

// A first gate that returns a single reason for a file of another kind; finer damage is left to
// VerifyDistribution, which lists its problems.
Status CheckDistributionShape(const Bytes& file) {
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return Status::Failed("no MZ header: not a DOS program");
  const Result<MzFacts> installer = ReadMz(file, 0);
  if (!installer) return installer.AsStatus().Prefixed("a broken MZ header: ");
  // One marker or several pass here; ReadInstallerFrame insists on exactly one, so a doubled
  // marker comes out as a problem of verify, not as a foreign file.
  if (FindMarkers(file, 0, installer->ImageSize).empty())
    return Status::Failed("a DOS program without the installer's block marker: not a distribution file");
  if (installer->ImageSize >= file.size())
    return Status::Failed("a DOS program with nothing behind its image: no payload, no archive");
  if (!ReadMz(file, installer->ImageSize)) return Status::Failed("no extractor behind the installer's image");
  // The search starts behind the installer's image, so a pattern inside that image does not count
  // as an archive.
  if (FindLzhMethodPattern(file.data() + installer->ImageSize, uint32_t(file.size() - installer->ImageSize)) ==
      LzhNotFound)
    return Status::Failed("no archive behind the installer's image");
  return Status::Done();
}
