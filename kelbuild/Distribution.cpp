/*
 * Joins the installer, the extractor and an LZH archive of the seven product files into one
 * KELSW.EXE, and checks such a file again. BuildDistribution measures both programs from their MZ
 * headers, writes the resulting offsets into the build values around the installer's marker, and
 * only then stores the self-check and takes the SHA-256. VerifyDistribution works the figures out
 * afresh from the finished bytes and collects the mismatches, while CheckDistributionShape is a
 * quick test that stops at the first. Building and verifying both fill a DistributionReport, from
 * which the warnings and the printed report are made.
 */
#include "kelbuild/Distribution.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lzh/LzhArchive.h"
#include "lzh/LzhFind.h"
#include "layout/BuildValues.h"
#include "layout/DistributionLayout.h"
#include "kelbuild/SelfCheckBuild.h"
#include "layout/MzHeader.h"
#include "host/CommandLine.h"
#include "host/Printable.h"
#include "host/Sha256.h"

// The order is part of the format: members are archived in this order, and VerifyDistribution
// compares names position by position.
const char* const ProductMembers[7] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",
                                       "KEL.MNU",      "KEL.PCK",    "KEL.XQT"};

namespace {

constexpr uint32_t NotFound = 0xFFFFFFFFu;
constexpr uint32_t CopyBufferOverhead = 8;  // the heap's block header

// Low byte first, as MZ headers store words: 34h 12h gives 1234h. The caller makes sure that both
// bytes exist.
uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Offsets of the marker's first byte, counted from the start of `b`, for markers lying wholly
// between `from` and `to`. Adding the size to `i`, rather than taking it from `to`, keeps a range
// shorter than the marker from wrapping round.
std::vector<uint32_t> FindMarkers(const Bytes& b, size_t from, size_t to) {
  std::vector<uint32_t> found;
  if (to > b.size()) to = b.size();
  for (size_t i = from; i + BlockMarkerSize <= to; ++i)
    if (std::memcmp(b.data() + i, BlockMarkerBytes, BlockMarkerSize) == 0) found.push_back(uint32_t(i));
  return found;
}

std::string N(uint64_t v) { return std::to_string(v); }

// Thousands set apart by commas, as the report writes its limits.
std::string Grouped(uint64_t v) {
  std::string digits = N(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one before the 2 and one
    // before the 5. Testing `i` keeps 400000 from starting with a comma.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Member names as DOS sees them: without regard to case.
bool SameName(const std::string& a, const char* b) {
  // Equal lengths keep the loop inside `b`.
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// While the extractor runs, the master directory holds the installer's copy, the
// extractor and the unpacked members.
uint32_t PeakDiskNeed(const DistributionReport& r, uint32_t unpacked) {
  // The payload copy runs from PayloadOffset to the end of the file, so it holds the archive as
  // well as the extractor. With a total of 200,000, an offset of 20,000 and 400,000 unpacked, the
  // need is 200,000 + 180,000 + 400,000 = 780,000.
  return r.TotalSize + (r.TotalSize - r.PayloadOffset) + unpacked;
}

// The memory each program may take: the installer leaves room for the extractor, whose
// header must state what it needs and no more than 32,768 bytes.
std::string CheckBudgets(const MzFacts& installer, const MzFacts& extractor, uint32_t& heapMax) {
  // Segments in the header count from the load address, so FFF0h is 16 paragraphs below it, the
  // start of the 256-byte program prefix. IP 100h then lands on the first byte of the image.
  if (installer.Relocations || installer.Cs != 0xFFF0 || installer.Ss != 0xFFF0 || installer.Ip != 0x100)
    return "the installer is not a tiny-model program (CS = SS = prefix, IP 100h, no relocations)";
  if (installer.MaxMemory() > InstallerMemoryMax)
    return "the installer may take " + N(installer.MaxMemory()) + " bytes, above the budget of " +
           N(InstallerMemoryMax);
  // SP 0 stands for the top of a full 64K segment, since the first push wraps round to its end.
  const uint32_t stackTop = installer.Sp ? installer.Sp : 0x10000;
  // The prefix's 256 bytes come before the image: 1,000 paragraphs end at 16,256.
  const uint32_t loadEnd = 256 + installer.LoadParagraphs() * 16;
  // DOS may grant no more than the minimum, so the stack top has to lie inside that, with enough
  // room left between it and the loaded image.
  if (stackTop > installer.MinMemory() || stackTop < loadEnd + InstallerStackMin)
    return "the installer's stack does not lie within its minimum memory, or is below " +
           N(InstallerStackMin) + " bytes";
  // The heap takes what lies above the stack, up to the end of the one segment: a stack top of
  // 20,000 in 60,000 bytes leaves 40,000. This also hands the figure to the report.
  heapMax = std::min<uint32_t>(installer.MaxMemory(), 0x10000) - stackTop;
  // At run time the installer would halve its buffer when short of memory; the build insists on
  // room for the full one plus its block header.
  if (heapMax < CopyBufferBytes + CopyBufferOverhead)
    return "the installer's heap of " + N(heapMax) + " bytes cannot hold the " + N(CopyBufferBytes) +
           "-byte copy buffer";
  if (extractor.Relocations || extractor.Cs != 0xFFF0 || extractor.Ss != 0xFFF0 || extractor.Ip != 0x100)
    return "the extractor is not a tiny-model program (CS = SS = prefix, IP 100h, no relocations)";
  if (extractor.MinMemory() > ExtractorMemoryMax)
    return "the extractor needs " + N(extractor.MinMemory()) + " bytes, above " + N(ExtractorMemoryMax);
  // DOS hands out up to the maximum when it is free, so the budget checked on the minimum holds
  // only if both are equal.
  if (extractor.MaxExtra != extractor.MinExtra)
    return "the extractor's header asks for more memory than it uses";
  const uint32_t extractorStack = extractor.Sp ? extractor.Sp : 0x10000;
  if (extractorStack > extractor.MinMemory()) return "the extractor's stack lies outside its memory";
  return "";
}

}  // namespace

// Fills `f` from the MZ header at `at` and returns an empty string, or the reason for refusing it.
// After a refusal `f` may be partly filled. Bytes behind the stated image are allowed, because the
// extractor and archive follow the installer that way.
std::string ReadMz(const Bytes& file, size_t at, MzFacts& f) {
  if (at + 28 > file.size() || file[at] != 'M' || file[at + 1] != 'Z') return "no MZ header";
  // The stated size counts the header too, so it is also the distance to whatever follows the
  // program.
  f.ImageSize = MzStatedSize(file.data() + at);
  if (f.ImageSize == 0) return "MZ header states no pages";
  f.Relocations = Get16(file, at + 6);
  // Stored in 16-byte paragraphs: 2 means 32 bytes.
  f.HeaderSize = Get16(file, at + 8) * 16u;
  f.MinExtra = Get16(file, at + 10);
  f.MaxExtra = Get16(file, at + 12);
  f.Ss = Get16(file, at + 14);
  f.Sp = Get16(file, at + 16);
  f.Ip = Get16(file, at + 20);
  f.Cs = Get16(file, at + 22);
  if (f.HeaderSize < 28 || f.HeaderSize > f.ImageSize) return "MZ header size is out of range";
  if (at + f.ImageSize > file.size()) return "the file is shorter than its MZ header states";
  return "";
}

// Works on copies and returns the first failure as a Status. The steps build on each other: sizes
// give the offsets, the offsets go into the installer, the parts are joined, and the sums come
// last because they cover the result.
Result<BuiltDistribution> BuildDistribution(const Bytes& installerImage, const Bytes& extractorImage,
                              const std::vector<ProductFile>& product) {
  BuiltDistribution result;
  DistributionReport& report = result.Report;
  auto fail = [](std::string why) { return Status::Failed(std::move(why)); };

  if (std::string e = ReadMz(installerImage, 0, report.Installer); !e.empty()) return fail("installer: " + e);
  if (std::string e = ReadMz(extractorImage, 0, report.Extractor); !e.empty()) return fail("extractor: " + e);
  report.PayloadOffset = report.Installer.ImageSize;
  // The installer passes this offset to CopyTail as a 16-bit number, so 65,536 would arrive as 0.
  if (report.PayloadOffset >= PayloadOffsetLimit)
    return fail("the installer's file of " + N(report.PayloadOffset) + " bytes (MZ header and image) leaves the payload offset "
                "at or above 65,536");
  if (std::string e = CheckBudgets(report.Installer, report.Extractor, report.InstallerHeapMax); !e.empty())
    return fail(e);

  // Cuts off bytes behind the stated image, so that the extractor starts exactly at PayloadOffset.
  Bytes installer(installerImage.begin(), installerImage.begin() + report.Installer.ImageSize);
  const std::vector<uint32_t> own = FindMarkers(installer, 0, installer.size());
  // The build values are located from the marker, so a second occurrence would leave open which
  // table to fill.
  if (own.size() != 1)
    return fail(own.empty() ? "the installer's image holds no block marker"
                            : "the installer's image holds the block marker " + N(own.size()) + " times");
  // The values before the marker must begin behind the MZ header, and the block after it must end
  // inside the image; otherwise the writes below would hit the header or run past the end.
  if (own[0] < layout::BlockMarker.Offset + report.Installer.HeaderSize ||
      layout::ConfigBlockAt(own[0]) + layout::ConfigBlock.Size > installer.size())
    return fail("the installer's block marker has no room for the patch table before it or the block after it");
  report.SelfMarkerOffset = layout::MarkerOffsetOf(own[0]);

  std::vector<LzhMemberInput> members;
  uint32_t unpacked = 0;
  // Walks the fixed table instead of `product`, so the caller's order does not matter, names go in
  // as spelled in the table, and additional files are left out. Of two names differing only in
  // case, the first is taken.
  for (const char* name : ProductMembers) {
    auto found = std::find_if(product.begin(), product.end(), [&](const ProductFile& p) { return SameName(p.Name, name); });
    if (found == product.end()) return fail(std::string("the product lacks ") + name);
    members.push_back({name, found->Data, found->Stamp.Time, found->Stamp.Date, MemberAttribute});
    unpacked += uint32_t(found->Data.size());
    if (std::strcmp(name, "KEL.EXE") == 0) {
      const std::vector<uint32_t> marks = FindMarkers(found->Data, 0, found->Data.size());
      if (marks.empty())
        return fail("KEL.EXE holds no configuration block: its marker (06h \"*#~   \") is nowhere in the file");
      // Unlike in the installer, several markers are accepted here and the first one counts.
      report.MainMarkerOffset = layout::MarkerOffsetOf(marks[0]);
      // The whole block has to lie inside KEL.EXE, as the installer overwrites it in place. The
      // sum is 64-bit so that it cannot wrap.
      if (found->Data.size() < uint64_t(marks[0]) + layout::MarkedBlockSize)
        return fail("KEL.EXE is shorter than its marker offset + " + N(layout::MarkedBlockSize - 1) + " (" +
                    N(uint64_t(marks[0]) + layout::MarkedBlockSize) + " bytes)");
    }
  }

  const Bytes archive = WriteLzhArchive(members);
  Bytes extractor(extractorImage.begin(), extractorImage.begin() + report.Extractor.ImageSize);
  report.ExtractorSize = uint32_t(extractor.size());
  report.ArchiveOffset = report.PayloadOffset + report.ExtractorSize;
  report.ArchiveSize = uint32_t(archive.size());

  // Patched before the parts are joined and summed; the installer reads these three offsets from
  // its own image at run time.
  const size_t values = layout::BuildValuesAt(own[0]);
  layout::Write(installer, values, layout::MainMarkerOffset, report.MainMarkerOffset);
  layout::Write(installer, values, layout::PayloadOffset, report.PayloadOffset);
  layout::Write(installer, values, layout::SelfMarkerOffset, report.SelfMarkerOffset);

  result.File = std::move(installer);
  result.File.insert(result.File.end(), extractor.begin(), extractor.end());
  result.File.insert(result.File.end(), archive.begin(), archive.end());
  if (result.File.size() > DistributionSizeLimit)
    return fail("the distribution file would be " + N(result.File.size()) + " bytes, above the " +
                Grouped(DistributionSizeLimit) + " that kelbuild verify reads; ship smaller members");
  report.TotalSize = uint32_t(result.File.size());
  // Comes after the last change to the contents and before the SHA-256, since storing the values
  // alters the file. They are then checked by the same routine that VerifyDistribution uses.
  StoreSelfCheck(result.File, report.Installer, report.SelfMarkerOffset);
  if (std::vector<std::string> wrong = CheckSelfCheck(result.File, report.Installer, report.SelfMarkerOffset); !wrong.empty())
    return fail("self-check: " + wrong[0]);
  report.Sha256 = Sha256Hex(result.File.data(), result.File.size());

  report.PeakDisk = PeakDiskNeed(report, unpacked);

  // The figures per member come from the archive itself.
  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(archive));
  for (const LzhEntry& e : listing.Entries)
    report.Members.push_back({e.Header.Name, e.Header.UnpackedSize, e.Header.PackedSize, {e.Header.Time, e.Header.Date}});
  result.Warnings = DistributionWarnings(report);
  return result;
}

// Returns the problems found, none meaning that the file passed. It goes on after most mismatches
// and returns early only where later offsets could not be worked out. The report holds whatever
// was read up to then.
std::vector<std::string> VerifyDistribution(const Bytes& file, DistributionReport& report) {
  std::vector<std::string> problems;
  report = {};
  report.TotalSize = uint32_t(file.size());
  report.Sha256 = Sha256Hex(file.data(), file.size());
  if (std::string e = ReadMz(file, 0, report.Installer); !e.empty()) return {"installer: " + e};
  report.PayloadOffset = report.Installer.ImageSize;
  if (report.PayloadOffset >= PayloadOffsetLimit) problems.push_back("payload offset at or above 65,536");

  // The search ends at the payload, so a marker in the extractor or the archive does not count.
  const std::vector<uint32_t> own = FindMarkers(file, 0, report.PayloadOffset);
  // Returns at once because, with the marker too near the start, the position of the build values
  // would fall below zero.
  if (own.size() != 1 || own[0] < layout::BlockMarker.Offset) return {"the installer's image must hold the block marker once, behind the patch table"};
  const size_t values = layout::BuildValuesAt(own[0]);
  report.MainMarkerOffset = layout::Read(file, values, layout::MainMarkerOffset);
  report.SelfMarkerOffset = layout::Read(file, values, layout::SelfMarkerOffset);
  // Compares what the installer will use at run time with what its MZ header says.
  if (const uint32_t stated = layout::Read(file, values, layout::PayloadOffset); stated != report.PayloadOffset)
    problems.push_back("PayloadOffset " + N(stated) + " differs from the size of the installer's file (MZ header and image), " +
                       N(report.PayloadOffset));
  // The expected value comes from the marker actually found, not from the stored one, so a wrong
  // entry cannot confirm itself.
  if (report.SelfMarkerOffset != layout::MarkerOffsetOf(own[0]))
    problems.push_back("SelfMarkerOffset " + N(report.SelfMarkerOffset) + " does not name the marker at " +
                       N(own[0]));
  const size_t block = layout::ConfigBlockAt(own[0]);
  if (block + layout::ConfigBlock.Size > report.PayloadOffset)
    problems.push_back("the configuration block runs past the installer's image");
  else if (layout::Read(file, block, layout::MarkerOffset) != 0)
    problems.push_back("the installer's MarkerOffset is not 0");
  if (block + layout::ConfigBlock.Size <= report.PayloadOffset)
    for (std::string& p : CheckSelfCheck(file, report.Installer, layout::MarkerOffsetOf(own[0]))) problems.push_back(std::move(p));

  // Without a sound extractor header the start of the archive is unknown, so the remaining checks
  // are skipped.
  if (std::string e = ReadMz(file, report.PayloadOffset, report.Extractor); !e.empty()) {
    problems.push_back("payload: " + e);
    return problems;
  }
  if (std::string e = CheckBudgets(report.Installer, report.Extractor, report.InstallerHeapMax); !e.empty())
    problems.push_back(e);
  report.ExtractorSize = report.Extractor.ImageSize;
  report.ArchiveOffset = report.PayloadOffset + report.ExtractorSize;
  report.ArchiveSize = report.ArchiveOffset <= file.size() ? uint32_t(file.size() - report.ArchiveOffset) : 0;

  const std::span<const uint8_t> whole(file);
  // Searches from the start of the file, as a lister would: the first match has to be the archive
  // itself, not bytes in either program that happen to look alike.
  if (FindLzhMethodPattern(file.data(), uint32_t(file.size())) != report.ArchiveOffset)
    problems.push_back("a method name pattern occurs before the archive: scanning listers would miss it");
  const std::span<const uint8_t> archive = whole.subspan(std::min<size_t>(report.ArchiveOffset, file.size()));
  const LzhListing listing = ListLzhArchive(archive);
  if (listing.Status != LzhStatus::Ok)
    problems.push_back(std::string("archive: ") + LzhStatusText(listing.Status));
  else if (listing.Start != 0)
    problems.push_back("archive: no sound member header right behind the extractor (the first one lies " +
                       N(listing.Start) + " bytes further on)");
  // The empty tests come first because back() needs an element. In an archive of 1,000 bytes the
  // last member's data has to end at 999, leaving just the closing zero.
  if (file.empty() || file.back() != 0 || listing.Entries.empty() ||
      listing.Entries.back().DataOffset + listing.Entries.back().Header.PackedSize != archive.size() - 1)
    problems.push_back("the archive does not end with one zero byte at the end of the file");
  if (listing.Entries.size() != 7) problems.push_back("the archive holds " + N(listing.Entries.size()) + (listing.Entries.size() == 1 ? " member" : " members") + ", not 7");

  uint32_t unpacked = 0;
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    const LzhEntry& e = listing.Entries[i];
    const LzhHeader& h = e.Header;
    // Names from the file reach a terminal: control bytes shown as \xNN.
    const std::string name = Printable(h.Name);
    report.Members.push_back({name, h.UnpackedSize, h.PackedSize, {h.Time, h.Date}});
    unpacked += h.UnpackedSize;
    // Compares the raw name, case included, not the printable one. The index test keeps additional
    // members from reading past the table.
    if (i < 7 && std::strcmp(h.Name, ProductMembers[i]) != 0)
      problems.push_back(std::string("member ") + N(i + 1) + " is " + name + ", not " + ProductMembers[i]);
    if (h.Method != LzhMethod::Lh1 || h.Attribute != MemberAttribute)
      problems.push_back(name + ": method or attribute differ from the release's (-lh1-, 20h)");
    if (!IsDosDateTime({h.Time, h.Date}))
      problems.push_back(name + ": its date is " + DosDateTimeText({h.Time, h.Date}));
    Bytes data;
    // Really unpacks the member, so damaged data shows up here and not first at the user's
    // installation. A failure skips only this member's marker check.
    const LzhStatus s = ExtractLzhEntry(archive, e, data);
    if (s != LzhStatus::Ok) {
      problems.push_back(name + ": " + LzhStatusText(s));
      continue;
    }
    if (std::strcmp(h.Name, "KEL.EXE") == 0) {
      const uint32_t at = report.MainMarkerOffset;
      // 0 is ruled out first because the marker starts one byte before the stored offset. The size
      // test then keeps the comparison inside the unpacked data.
      if (at == 0 || data.size() < uint64_t(layout::MarkerAt(at)) + layout::MarkedBlockSize ||
          std::memcmp(data.data() + layout::MarkerAt(at), BlockMarkerBytes, BlockMarkerSize) != 0)
        problems.push_back("KEL.EXE has no block marker at MainMarkerOffset " + N(at) + " or is too short");
    }
  }
  report.PeakDisk = PeakDiskNeed(report, unpacked);
  return problems;
}

// Tells a distribution file from some other program without unpacking anything or checking sums.
// The order matters: each test relies on the one before, and the image must be shorter than the
// file before anything behind it is looked at.
Status CheckDistributionShape(const Bytes& file) {
  MzFacts installer, extractor;
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return Status::Failed("no MZ header: not a DOS program");
  if (std::string e = ReadMz(file, 0, installer); !e.empty()) return Status::Failed("a broken MZ header: " + e);
  if (FindMarkers(file, 0, installer.ImageSize).empty())
    return Status::Failed("a DOS program without the installer's block marker: not a distribution file");
  if (installer.ImageSize >= file.size())
    return Status::Failed("a DOS program with nothing behind its image: no payload, no archive");
  if (ReadMz(file, installer.ImageSize, extractor) != "") return Status::Failed("no extractor behind the installer's image");
  if (FindLzhMethodPattern(file.data() + installer.ImageSize, uint32_t(file.size() - installer.ImageSize)) ==
      LzhNotFound)
    return Status::Failed("no archive behind the installer's image");
  return Status::Done();
}

// Notes on a file that is still valid: too little disk space asked for, and members that grow when
// packed.
std::vector<std::string> DistributionWarnings(const DistributionReport& r) {
  std::vector<std::string> warnings;
  if (r.PeakDisk > PeakDiskMax) {
    // Below this much free space even the payload's copy cannot be written.
    const uint32_t copies = r.TotalSize + (r.TotalSize - r.PayloadOffset);
    std::string what = "the unpack stops with \"Unable to unpack files\"";
    // The two copies come before any unpacking, so when they alone exceed the checked space the
    // earlier stop is possible too. A total of 250,000 with the payload at 30,000 needs 470,000
    // for them.
    if (copies > PeakDiskMax)
      what = "the installation stops with \"Unable to begin unpacking\" (below " + N(copies) + " bytes) or " + what;
    warnings.push_back("needs " + N(r.PeakDisk) + " bytes at its peak; the installer checks for " +
                       Grouped(PeakDiskMax) + ", so on a drive with less than " + N(r.PeakDisk) + " free " + what +
                       ": tell your users to have " + Grouped(r.PeakDisk) + " bytes free on the drive they install to");
  }
  // The distribution's members are always -lh1-; say where that costs bytes.
  for (const MemberFigures& m : r.Members)
    if (SmallerStored(m.Packed, m.Unpacked))
      warnings.push_back(m.Name + " packs to " + N(m.Packed) + " bytes, more than its " + N(m.Unpacked) +
                         " bytes stored; the distribution keeps -lh1- for every member: nothing to do unless " +
                         N(m.Packed - m.Unpacked) + " bytes more matter");
  return warnings;
}

// Lays out the figures one per line, then the members with their totals, then the warnings: first
// those passed in, then those worked out here from the report.
std::string FormatReport(const DistributionReport& r, const std::vector<std::string>& builderWarnings) {
  std::string out;
  char line[512];  // a member name may have 255 characters
  auto add = [&](const char* format, auto... values) {
    // snprintf cuts a line that does not fit the buffer instead of overrunning it. The warnings
    // below are appended directly and so keep their full length.
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  auto figure = [&](const char* name, uint32_t value, const std::string& limit) {
    add("  %-20s %8u  %s\n", name, value, limit.c_str());
  };
  add("KELSW.EXE               %8u bytes\n", r.TotalSize);
  add("  %-20s %s\n", "SHA-256", r.Sha256.c_str());
  add("  %-20s kelbuild %s\n", "reported by", ToolsVersion());
  add("  %-20s %8s  %s\n", "figure", "value", "limit");
  figure("PayloadOffset", r.PayloadOffset, "below " + Grouped(PayloadOffsetLimit) + " (the installer's MZ header and image)");
  figure("installer memory", r.Installer.MaxMemory(),
         "at most " + Grouped(InstallerMemoryMax) + " (needs at least " + Grouped(r.Installer.MinMemory()) + ")");
  figure("installer heap", r.InstallerHeapMax,
         "at most " + Grouped(InstallerHeapBudget) + " (holds the " + Grouped(CopyBufferBytes) + "-byte copy buffer)");
  figure("extractor memory", r.Extractor.MinMemory(), "at most " + Grouped(ExtractorMemoryMax));
  figure("peak disk need", r.PeakDisk, "the installer checks for " + Grouped(PeakDiskMax));
  figure("SelfMarkerOffset", r.SelfMarkerOffset, "in the installer's image");
  figure("MainMarkerOffset", r.MainMarkerOffset, "in KEL.EXE");
  add("  %-20s %8u bytes at %u\n", "extractor", r.ExtractorSize, r.PayloadOffset);
  add("  %-20s %8u bytes at %u\n", "archive", r.ArchiveSize, r.ArchiveOffset);
  uint32_t packed = 0, unpacked = 0;
  for (const MemberFigures& m : r.Members) {
    // The percentage is packed to unpacked size, so 50,000 to 20,000 shows 40.0%; an empty member
    // shows 0.0 instead of dividing by zero.
    add("  %-12s %8u -> %8u bytes (%5.1f%%)  %s\n", m.Name.c_str(), m.Unpacked, m.Packed,
        m.Unpacked ? 100.0 * m.Packed / m.Unpacked : 0.0, DosDateTimeText(m.Stamp).c_str());
    packed += m.Packed;
    unpacked += m.Unpacked;
  }
  add("  members in all %6u -> %8u bytes\n", unpacked, packed);
  for (const std::string& warning : builderWarnings) out += "warning: " + warning + "\n";
  for (const std::string& warning : DistributionWarnings(r)) out += "warning: " + warning + "\n";
  return out;
}
