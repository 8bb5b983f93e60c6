/*
 * Prints the results of a demo run to standard output, section by section. The screen functions
 * put rendered text screens between dashed rules. FindMasterDir supplies the DOS and host paths
 * that ShowInstallation passes on, and that function calls three private printers in turn, for the
 * directory, the colour set and the build figures. The printers share only their arguments and the
 * output stream, so their order decides nothing but the order of the sections.
 */
#include "demo/Report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <system_error>
#include <vector>

#include "demo/ColourSet.h"
#include "demo/DemoText.h"
#include "host/FileIo.h"
#include "host/Printable.h"
#include "layout/DistributionLayout.h"
#include "lzh/LzhArchive.h"

namespace fs = std::filesystem;

namespace {

std::string Rule() { return std::string(80, '-') + "\n"; }

}  // namespace

void ShowScreen(const std::string& title, const DosScreen& screen) {
  std::cout << "\n" << Bold(title) << "\n" << Rule() << RenderScreen(screen, {.Colour = ColoursOnOutput()}) << Rule();
}

void ShowFinalScreen(const RunResult& result) {
  // Having no snapshot counts as -1, so it takes the same way out as a screen that lost no rows.
  const int away = result.Snapshots.empty() ? -1 : RowsScrolledAway(result.Snapshots.back(), result.Screen);
  if (away <= 0) return ShowScreen("The DOS screen at the end:", result.Screen);
  std::string dots;
  // The first dot has no blank before it, so n dots take 2n - 1 characters: 80 columns give 40
  // dots, 79 characters wide.
  for (int i = 0; i < DosColumns / 2; ++i) dots += i ? " ." : ".";
  // Only the first 'away' rows come from the snapshot; the final screen follows whole, so further
  // snapshot rows would show up twice.
  std::cout << "\n"
            << Bold("The DOS screen at the end (the " + Plural(size_t(away), "row", "rows") +
                    " above the dotted line scrolled off its top):")
            << "\n"
            << Rule()
            << RenderScreen(result.Snapshots.back(), {.Colour = ColoursOnOutput(), .FirstRow = 0, .Rows = away}) << dots
            << "\n"
            << RenderScreen(result.Screen, {.Colour = ColoursOnOutput()}) << Rule();
}

std::optional<MasterDir> FindMasterDir(const fs::path& drive) {
  std::error_code ec;
  // Every match is collected before one is chosen, because directory iteration has no fixed order;
  // sorting makes the choice repeatable. A drive that cannot be opened yields the end iterator at
  // once, and so no result.
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(drive, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && Upper(it->path().filename().string()) == "KEL.EXE")
      found.push_back(it->path().parent_path());
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());
  // The root already ends in a backslash, so only later parts need a separator: kel/sys below the
  // drive becomes C:\KEL, then C:\KEL\SYS. A KEL.EXE in the root itself gives the relative path
  // ".", which is skipped and leaves C:\.
  std::string dos = "C:\\";
  for (const auto& part : fs::relative(found[0], drive)) {
    if (part == ".") continue;
    if (dos.back() != '\\') dos += '\\';
    dos += Upper(part.string());
  }
  return MasterDir{dos, found[0]};
}

std::time_t HostTime(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
}

namespace {

// The master directory in DOS's order (what was there before, the installer's copy, then the
// members as the extractor wrote them), with the dates the installer gives the files on DOS;
// 'source' is the stamp of C:\DOWNLOAD\KELSW.EXE before the run.
void ShowListing(const MasterDir& master, const Bytes& dist, DosStamp source) {
  const LzhListing archive = ListLzhArchive(dist);
  // The position in this list is the sort key further down, so the installer's copy must stay
  // ahead of the members.
  std::vector<std::string> order = {"KELSW.EXE"};
  for (const LzhEntry& entry : archive.Entries) order.push_back(entry.Header.Name);

  std::vector<DirEntry> entries;
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(master.Host, ec)) {
    DirEntry entry;
    entry.Name = Upper(file.path().filename().string());
    // The loop below compares the raw upper-case name with the archive's names, so the printable
    // form is kept aside until the stamp is settled.
    const std::string shown = Printable(entry.Name);
    entry.Directory = file.is_directory();
    entry.Size = entry.Directory ? 0 : uint32_t(file.file_size());
    // The host's time is only the fallback: KELSW.EXE takes 'source' instead, and a matching
    // archive member overrides either.
    DosStamp stamp = ToDosStamp(HostTime(file.path()));
    if (entry.Name == "KELSW.EXE") stamp = source;
    for (const LzhEntry& member : archive.Entries)
      if (entry.Name == member.Header.Name) stamp = {member.Header.Date, member.Header.Time};
    entry.Date = stamp.Date;
    entry.Time = stamp.Time;
    entry.Name = shown;
    entries.push_back(entry);
  }
  // Names outside the list rank 0 and come first; KELSW.EXE ranks 1, the first archive member 2,
  // and so on.
  auto rank = [&](const DirEntry& e) {
    const auto at = std::find(order.begin(), order.end(), e.Name);
    return at == order.end() ? 0 : size_t(at - order.begin()) + 1;
  };
  std::sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    // Equal ranks, as among the entries that were there before, fall back to name order.
    return rank(a) != rank(b) ? rank(a) < rank(b) : a.Name < b.Name;
  });

  std::cout << "\n"
            << Bold("The master directory, as DIR lists it on DOS:") << "\n\n"
            << DirListing(Printable(master.DosPath), entries) << "\n"
            << "Dates: the seven members carry the date stored in the archive, KELSW.EXE that of\n"
               "C:\\DOWNLOAD\\KELSW.EXE (here: when the distribution file was built, in UTC), as the\n"
               "installer sets them on DOS. DOSBox ignores setting a file's date (21h/5701h), so the\n"
               "files on the scratch drive itself carry the time of this run.\n";
}

// The colour set that the patch stage wrote into the installed KEL.EXE.
void ShowColourSet(const MasterDir& master, const Bytes& dist, const DistributionReport& report) {
  using namespace layout;
  // The same table is located twice: through the main marker in the installed KEL.EXE, and through
  // the self marker in the distribution's bytes, which serve as the reference.
  const size_t at = ConfigBlockAt(MarkerAt(report.MainMarkerOffset)) + ColourTable.Offset;
  const size_t own = ConfigBlockAt(MarkerAt(report.SelfMarkerOffset)) + ColourTable.Offset;
  const Result<FileBytes> kel = ReadFile(master.Host / "KEL.EXE");
  // Both tables must lie wholly inside their data before the pointers below are formed; otherwise
  // the section is left out.
  if (!kel || kel->size() < at + ColourTable.Size || dist.size() < own + ColourTable.Size) return;
  const uint8_t* colours = kel->data() + at;
  // This test takes precedence in the output, so a table of nothing but 0x0F reads "all white"
  // even if it also equals the shipped one.
  const bool white = std::all_of(colours, colours + ColourTable.Size, [](uint8_t b) { return b == 0x0F; });
  const bool shipped = std::equal(colours, colours + ColourTable.Size, dist.begin() + long(own));
  std::cout << "\n"
            << Bold("Color set in " + Printable(master.DosPath) + "\\KEL.EXE:") << " "
            << (white     ? "all white"
                : shipped ? "the shipped color set"
                          : "not one the installer writes")
            << "\n"
            << ColourSetView(colours, ColourTable.Size, ColoursOnOutput());
}

void ShowFigures(const DistributionReport& r, const fs::path& dist) {
  uint32_t packed = 0, unpacked = 0;
  for (const MemberFigures& m : r.Members) {
    packed += m.Packed;
    unpacked += m.Unpacked;
  }
  // The report is looked for beside the distribution file, and is mentioned only if it exists.
  const fs::path report = dist.parent_path() / "BUILD-REPORT.txt";
  char text[1024];
  // The installer is everything before the payload, so its image is PayloadOffset less the header:
  // 9000 - 512 would print 8488. The percentage is packed over unpacked, 30000 of 50000 giving
  // 60.0%, with 0.0 for an empty archive to avoid dividing by zero. Arguments must keep the order
  // and types of the format string.
  std::snprintf(text, sizeof text,
                "  KELSW.EXE        %6u bytes, checked by kelbuild verify\n"
                "  installer        %6u bytes: MZ header %u + image %u; memory %u to %u\n"
                "  extractor        %6u bytes: MZ header %u + image %u; memory %u\n"
                "  archive          %6u bytes: %s, %u -> %u bytes (%.1f%%)\n"
                "  peak disk need   %6u bytes (the installer checks for %u)\n",
                r.TotalSize, r.PayloadOffset, r.Installer.HeaderSize, r.PayloadOffset - r.Installer.HeaderSize,
                r.Installer.MinMemory(), r.Installer.MaxMemory(), r.ExtractorSize, r.Extractor.HeaderSize,
                r.ExtractorSize - r.Extractor.HeaderSize, r.Extractor.MinMemory(), r.ArchiveSize,
                Plural(r.Members.size(), "member", "members").c_str(), unpacked, packed,
                unpacked ? 100.0 * packed / unpacked : 0.0, r.PeakDisk, PeakDiskMax);
  std::cout << "\n"
            << Bold("Build figures") << (fs::exists(report) ? " (all of them: " + Shown(report) + ")" : "") << ":\n"
            << text;
}

}  // namespace

// 'source' matters only to the listing, and 'distPath' only to finding the build report; the other
// data comes from the bytes and the report already in memory.
void ShowInstallation(const MasterDir& master, const Bytes& dist, const DistributionReport& report,
                      const fs::path& distPath, DosStamp source) {
  ShowListing(master, dist, source);
  ShowColourSet(master, dist, report);
  ShowFigures(report, distPath);
}
