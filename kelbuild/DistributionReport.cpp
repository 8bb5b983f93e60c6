// The report of a distribution file, as the build prints it and verify and info print it
// again from the file alone, and the warnings that a sound file still carries.

#include <cstdio>

#include "kelbuild/BlockContent.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/DistributionRules.h"
#include "host/CommandLine.h"
#include "lzh/LzhArchive.h"

namespace {

std::string N(uint64_t v) { return std::to_string(v); }

}  // namespace

// Works from the report alone, so the build and a later verify of the same file reach the same
// warnings.
std::vector<std::string> DistributionWarnings(const DistributionReport& r) {
  std::vector<std::string> warnings;
  // The installer tests free space against PeakDiskMax only, so on a drive that passes this test a
  // larger need can still fail later, at one of two points.
  if (r.PeakDisk > PeakDiskMax) {
    // Below this much free space even the payload's copy cannot be written.
    const uint32_t copies = PayloadCopyBytes(r);
    std::string what = "the unpack stops with \"Unable to unpack files\"";
    // Suppose the limit were 1,000, the copies 1,200 and the peak 1,500: with 1,100 bytes free the
    // copying fails, with 1,300 the unpacking does, so both messages are named. With copies of 900
    // the installer's own check already covers the copying, and only the unpack message stays.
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
                         (m.Packed - m.Unpacked == 1 ? std::string("1 byte more matters")
                                                     : N(m.Packed - m.Unpacked) + " bytes more matter"));
  for (std::string& w : ColourWarnings(r.Colours)) warnings.push_back(std::move(w));
  return warnings;
}

// `builderWarnings` are for what the report itself cannot yield, such as the product folder's
// warnings. Those of DistributionWarnings are worked out again at the end, so a caller that passed
// them in would see them twice.
std::string FormatReport(const DistributionReport& r, const std::vector<std::string>& builderWarnings) {
  std::string out;
  char line[512];  // a member name may have 255 characters
  // snprintf cuts a line that would overrun the buffer and still ends it with a zero byte. The
  // values go through C varargs, so strings have to be handed over as c_str().
  auto add = [&](const char* format, auto... values) {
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
  figure("PayloadOffset", r.PayloadOffset,
         "below " + Grouped(PayloadOffsetLimit) + " (the installer's MZ header and image)");
  figure("installer memory", r.Installer.MaxMemory(),
         "at most " + Grouped(InstallerMemoryMax) + " (needs at least " + Grouped(r.Installer.MinMemory()) + ")");
  figure("installer heap", r.InstallerHeapMax,
         "at most " + Grouped(InstallerHeapBudget) + " (holds the " + Grouped(CopyBufferBytes) + "-byte copy buffer)");
  // The minimum is shown here, where the installer's line shows the maximum: CheckBudgets refuses
  // an extractor whose header asks for more than its minimum.
  figure("extractor memory", r.Extractor.MinMemory(), "at most " + Grouped(ExtractorMemoryMax));
  figure("peak disk need", r.PeakDisk, "the installer checks for " + Grouped(PeakDiskMax));
  figure("SelfMarkerOffset", r.SelfMarkerOffset, "in the installer's image");
  figure("MainMarkerOffset", r.MainMarkerOffset, "in KEL.EXE");
  for (const uint32_t other : r.OtherMainMarkers)
    figure("marker again at", other,
           "in KEL.EXE: a block the installer does not write (it writes at MainMarkerOffset)");
  add("  %-20s %s\n", "product data", ProductDataText(r.ProductData).c_str());
  add("  %-20s %s\n", "colour set", ColourSetText(r.Colours).c_str());
  add("  %-20s %8u bytes at %u\n", "extractor", r.ExtractorSize, r.PayloadOffset);
  add("  %-20s %8u bytes at %u\n", "archive", r.ArchiveSize, r.ArchiveOffset);
  uint32_t packed = 0, unpacked = 0;
  for (const MemberFigures& m : r.Members) {
    // An empty member prints 0.0% instead of dividing by zero. The 100.0 makes the quotient a
    // double, as %5.1f requires: 40,000 bytes packed to 25,000 print as 62.5%.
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
