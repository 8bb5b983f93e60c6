/*
 * Works out from the distribution file and the product files what an installation should leave,
 * sets up installer runs, and reads screens and host folders back for comparison. Dist locates the
 * parts of the distribution file; PatchedKel and PatchedSelf build the expected programs from its
 * configuration block, and the Expect functions hold a finished run against them. The two Check
 * functions queue keys, run and judge by themselves. Files and keys must be in place before a Seen
 * is constructed, because that performs the run.
 */
#include "tests/e2e/E2eSupport.h"

#include "host/LittleEndian.h"
#include "kelbuild/SelfCheckBuild.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace e2e {

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteHost(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

uint32_t Le32(std::string_view bytes, size_t at) {
  if (at + 4 > bytes.size()) throw std::out_of_range("Le32 past the end");
  return ReadLe32(bytes, at);
}

std::string Le32Bytes(uint32_t value) {
  std::string bytes;
  AppendLe32(bytes, value);
  return bytes;
}

// The header counts 512-byte pages, the last one included, and the bytes used in that last page,
// where 0 means a full one. With 3 pages and 100 bytes the size is 2 * 512 + 100 = 1124; with 3
// pages and 0 it is 1536. The casts to uint8_t keep bytes from 80h up from being sign-extended
// where char is signed.
uint32_t MzImageSize(std::string_view file, size_t at) {
  if (file.substr(at, 2) != "MZ") throw std::runtime_error("no MZ header");
  const uint32_t lastPage = uint8_t(file[at + 2]) | uint8_t(file[at + 3]) << 8;
  const uint32_t pages = uint8_t(file[at + 4]) | uint8_t(file[at + 5]) << 8;
  return (pages - 1) * 512 + (lastPage ? lastPage : 512);
}

// The file is read and searched on the first call only. Two MZ images stand back to back, the
// installer and then the extractor, so each image's size gives the start of what follows. If a
// step throws, the static stays uninitialised and the next call tries again.
const Distribution& Dist() {
  static const Distribution dist = [] {
    Distribution d;
    d.Bytes = ReadHost(DIST_FILE);
    d.PayloadOffset = MzImageSize(d.Bytes, 0);
    d.ArchiveOffset = d.PayloadOffset + MzImageSize(d.Bytes, d.PayloadOffset);
    const size_t marker = d.Bytes.find(Marker);
    // A first match behind the installer's image would belong to the payload, and the offsets
    // derived from it would point into the wrong program.
    if (marker == std::string::npos || marker >= d.PayloadOffset)
      throw std::runtime_error("no marker in the installer's image");
    // The marker begins with a 06h byte; adding 1 gives the offset of the '*' behind it.
    d.SelfMarkerOffset = uint32_t(marker + 1);
    return d;
  }();
  return dist;
}

std::string Product(std::string_view name) { return ReadHost(fs::path(PRODUCT_DIR) / std::string(name)); }

uint32_t MainMarkerOffset() {
  static const uint32_t offset = [] {
    const size_t marker = Product("KEL.EXE").find(Marker);
    if (marker == std::string::npos) throw std::runtime_error("no marker in KEL.EXE");
    return uint32_t(marker + 1);
  }();
  return offset;
}

std::string PatchedKel(std::string_view colours) {
  std::string block = Dist().Block();
  layout::Write(block, 0, layout::MarkerOffset, MainMarkerOffset());
  block.replace(layout::ColourTable.Offset, layout::ColourTable.Size, colours);
  std::string kel = Product("KEL.EXE");
  kel.replace(layout::ConfigBlockAt(layout::MarkerAt(MainMarkerOffset())), layout::ConfigBlock.Size, block);
  return kel;
}

// Only the layout::SelfPatch range of the block is written, so the expected file is the same
// whatever colours were chosen.
std::string PatchedSelf() {
  std::string self = Dist().Bytes;
  std::string block = Dist().Block();
  layout::Write(block, 0, layout::MarkerOffset, MainMarkerOffset());
  self.replace(layout::ConfigBlockAt(layout::MarkerAt(Dist().SelfMarkerOffset)) + layout::SelfPatch.Offset,
               layout::SelfPatch.Size, block.substr(layout::SelfPatch.Offset, layout::SelfPatch.Size));
  return self;
}

namespace {

void StartFromDownload(DosRun& run, const std::vector<std::string>& answers) {
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("KELSW.EXE");
  for (const std::string& burst : answers) run.Type(burst);
}

}  // namespace

void PrepareInstallation(DosRun& run, const std::vector<std::string>& answers) {
  run.HardDisk('C');
  run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  StartFromDownload(run, answers);
}

void PrepareInstallation(DosRun& run, std::string_view installer, const std::vector<std::string>& answers) {
  run.HardDisk('C');
  run.Write('C', "DOWNLOAD\\KELSW.EXE", installer);
  StartFromDownload(run, answers);
}

// The colour answer and its Enter form one burst, "Y{Enter}" by default. A failed ASSERT_EQ leaves
// only this function, so the caller has to check for it before relying on the drive.
void InstallFirst(DosRun& run, std::string_view colourAnswer) {
  PrepareInstallation(run, {"{Enter}", std::string(colourAnswer) + "{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Sorted by plain string comparison, as Names does, so that the two lists can be compared
// directly.
std::vector<std::string> InstalledNames() {
  std::vector<std::string> names = {"KELSW.EXE"};
  names.insert(names.end(), std::begin(Members), std::end(Members));
  return Sorted(names);
}

std::string MemberLine(std::string_view name) {
  // The division rounds up: 4,096 bytes give one dot and 4,097 give two.
  return std::string(name) + " " + std::string((Product(name).size() + 4095) / 4096, '.');
}

void ExpectInstalled(const DosRun& run, char drive, std::string_view folder, std::string_view colours) {
  const std::string at = folder.empty() ? "" : std::string(folder) + "\\";
  // Files are compared inside EXPECT_TRUE so that a mismatch prints the short note, not two whole
  // binaries.
  EXPECT_TRUE(run.Read(drive, at + "KELSW.EXE") == PatchedSelf()) << "KELSW.EXE is not the patched distribution file";
  EXPECT_TRUE(run.Read(drive, at + "KEL.EXE") == PatchedKel(colours)) << "KEL.EXE is not the product patched";
  for (const char* name : Members)
    if (std::string_view(name) != "KEL.EXE") {
      EXPECT_TRUE(run.Read(drive, at + name) == Product(name)) << name;
    }
  EXPECT_FALSE(run.Read(drive, at + "KEL_INST.EXE"));
}

// Each text names its own file, so a kept file can be told from a shipped or a swapped one. Call
// it after CarryDrive, which overwrites files of the same name.
void WriteUsersFiles(DosRun& run) {
  for (const char* name : {"KEL.MNU", "KEL.PCK", "KEL.XQT"})
    run.Write('C', std::string("KEL\\") + name, std::string("the user's ") + name + "\r\n");
}

void ExpectSecondInstallation(const DosRun& run, const RunResult& result, std::string_view colours) {
  // Five bursts are the opening Enter, the colour answer and one answer for each of KEL.MNU,
  // KEL.PCK and KEL.XQT. A smaller number means that the run ended before it had asked for
  // everything.
  EXPECT_EQ(result.BurstsReleased, 5);
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));
  for (const char* name : Replaced) EXPECT_EQ(RowWith(result.Screen, std::string(name) + " "), MemberLine(name));
  EXPECT_EQ(RowWith(result.Screen, "KEL.MNU "), "KEL.MNU Overwrite [Y/N] N");
  EXPECT_EQ(RowWith(result.Screen, "KEL.PCK "), "KEL.PCK Overwrite [Y/N] Y .");
  EXPECT_EQ(RowWith(result.Screen, "KEL.XQT "), "KEL.XQT Overwrite [Y/N] N");

  // The whole folder is compared, so a leftover such as KEL_INST.EXE fails here too.
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), InstalledNames());
  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == PatchedKel(colours));
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  for (const char* name : {"DORVENAL.EXE", "README.KEL", "KEL.HLP", "KEL.PCK"})
    EXPECT_TRUE(run.Read('C', std::string("KEL\\") + name) == Product(name)) << name;
  EXPECT_EQ(run.Read('C', "KEL\\KEL.MNU"), "the user's KEL.MNU\r\n");
  EXPECT_EQ(run.Read('C', "KEL\\KEL.XQT"), "the user's KEL.XQT\r\n");
}

void ExpectSelfCheckStop(const RunResult& result) {
  // This has to be fatal, since the lines below index the first snapshot.
  ASSERT_EQ(result.Snapshots.size(), 1u);
  EXPECT_EQ(Row(result.Snapshots[0], 24), std::string(MessageColumn(DamagedMessage) - 1, ' ') + DamagedMessage);
  EXPECT_EQ(NonBlankRows(result.Snapshots[0], 1, 23), std::vector<std::string>{}) << "the banner came before the check";
}

std::string Row(const DosScreen& screen, int row) { return screen.Row(row - 1); }

// Takes the column before the row, while DosScreen takes the row first and counts from 0. The
// order is swapped here as well as the base.
std::string At(const DosScreen& screen, int column, int row, int length) {
  return screen.Text(row - 1, column - 1, length);
}

uint8_t Attr(const DosScreen& screen, int column, int row) { return screen.Attribute(row - 1, column - 1); }

// Centres the text around column 38: 25 characters start in column 38 - 12 = 26. From 74
// characters up the result stays at column 1.
int MessageColumn(std::string_view message) { return std::max(1, 38 - int(message.size()) / 2); }

// FindRow's row already counts from 0, so it goes straight to screen.Row and not through Row. When
// nothing matches, the returned note makes a comparison fail with the missing text in view.
std::string RowWith(const DosScreen& screen, std::string_view text) {
  const int row = screen.FindRow(text);
  return row < 0 ? "(no row holds \"" + std::string(text) + "\")" : screen.Row(row);
}

std::string Numbered(int row, std::string_view text) {
  return (row < 10 ? "0" : "") + std::to_string(row) + ": " + std::string(text);
}

std::vector<std::string> NonBlankRows(const DosScreen& screen, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row)
    if (const std::string text = Row(screen, row); !text.empty()) rows.push_back(Numbered(row, text));
  return rows;
}

// Directory iteration has no defined order, so the list is sorted to make two listings comparable.
// A missing folder throws.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    entries.push_back(entry.is_directory() ? name + "/" : name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The '/' that Names puts behind directories keeps them from being read as files. Time stamps are
// left out, so a file rewritten with the same bytes counts as unchanged. std::hash is only
// dependable within one execution of the program, so these lines must not be stored as expected
// values.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> entries = Names(folder);
  for (std::string& entry : entries)
    if (!entry.ends_with('/')) {
      const std::string bytes = ReadHost(folder / entry);
      entry += " " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
  return entries;
}

// Call it before adding files of the new run's own, since existing ones are overwritten. Time
// stamps are not carried over deliberately; CarryImage does that.
fs::path CarryDrive(const DosRun& from, char letter, DosRun& to) {
  const fs::path folder = to.HardDisk(letter);
  fs::copy(from.Folder(letter), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return folder;
}

std::string Stamp(const fs::path& file) {
  // The error code turns a missing file into a note that the comparison can show, where the
  // throwing overload would end the test.
  std::error_code ec;
  const auto when = fs::last_write_time(file, ec);
  if (ec) return "(no file " + file.string() + ")";
  // to_time_t takes only the system clock's own duration, which the file clock's may differ from,
  // hence the cast.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void SetStamp(const fs::path& file, const char* when) {
  std::tm tm{};
  strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
  // timegm reads the fields as UTC, matching gmtime_r in Stamp; mktime would shift the time by the
  // host's zone.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(timegm(&tm))));
}

namespace {

// What 'from' left on its C: into 'folder', stamps included.
void CarryImage(const DosRun& from, const fs::path& folder) {
  const fs::path source = from.Folder('C');
  // The iterator gives a directory before its contents, so each target directory exists by the
  // time a file is copied into it.
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path target = folder / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
      // Set after the copy, which would otherwise leave the time of copying.
      fs::last_write_time(target, entry.last_write_time());
    }
  }
}

}  // namespace

void CheckTwoStampedInstallations(DosRun& first, const fs::path&, DosRun& second, const fs::path& secondC) {
  // PrepareInstallation is not used here because it calls HardDisk, while the template overload
  // has already given both runs a C: through HardDiskImage.
  auto start = [](DosRun& run) {
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  };
  first.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  // FAT stores seconds in steps of two, so stamps used here need even seconds to come back equal.
  SetStamp(first.HostPath('C', "DOWNLOAD\\KELSW.EXE"), "1995-06-15 08:30:42");
  start(first);
  first.Type("{Enter}");
  first.Type("Y{Enter}");
  {
    const Seen r(first);
    ASSERT_EQ(r.Outcome, RunOutcome::Exited);
    ASSERT_EQ(r.ExitCode(), 0);
    EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  }
  for (const char* name : Members)
    EXPECT_EQ(Stamp(first.HostPath('C', std::string("KEL\\") + name)), MemberStamp) << name;
  EXPECT_EQ(Stamp(first.HostPath('C', "KEL\\KELSW.EXE")), "1995-06-15 08:30:42");
  EXPECT_EQ(Stamp(first.HostPath('C', "DOWNLOAD\\KELSW.EXE")), "1995-06-15 08:30:42");
  // Patched in place, stamps kept.
  EXPECT_TRUE(first.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
  EXPECT_TRUE(first.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());

  // The carried files come first, because CarryImage would overwrite the new installer and the
  // user's files. The installer's stamp differs from the first run's, so a KELSW.EXE left over
  // from 1995 shows up in the check below.
  CarryImage(first, secondC);
  second.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  SetStamp(second.HostPath('C', "DOWNLOAD\\KELSW.EXE"), "1996-07-08 09:10:12");
  for (const char* name : {"KEL.MNU", "KEL.PCK", "KEL.XQT"}) {
    second.Write('C', std::string("KEL\\") + name, std::string("the user's ") + name + "\r\n");
    SetStamp(second.HostPath('C', std::string("KEL\\") + name), "2001-02-03 04:05:06");
  }
  start(second);
  second.Type("{Enter}");
  second.Type("Y{Enter}");
  // The answers follow the archive order: KEL.MNU, KEL.PCK, KEL.XQT. The lower-case n is expected
  // on the screen as N.
  second.Type("n");
  second.Type("y");
  second.Type("N");
  const Seen r(second);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_EQ(r.BurstsReleased, 5);
  EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  EXPECT_EQ(RowWith(r.Screen, "KEL.MNU "), "KEL.MNU Overwrite [Y/N] N");
  EXPECT_EQ(RowWith(r.Screen, "KEL.XQT "), "KEL.XQT Overwrite [Y/N] N");
  for (const char* name : {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.PCK"})
    EXPECT_EQ(Stamp(second.HostPath('C', std::string("KEL\\") + name)), MemberStamp) << name;
  for (const char* name : {"KEL.MNU", "KEL.XQT"}) {
    EXPECT_EQ(Stamp(second.HostPath('C', std::string("KEL\\") + name)), "2001-02-03 04:05:06") << name;
    EXPECT_EQ(second.Read('C', std::string("KEL\\") + name), std::string("the user's ") + name + "\r\n");
  }
  EXPECT_TRUE(second.Read('C', "KEL\\KEL.PCK") == Product("KEL.PCK"));
  EXPECT_EQ(Stamp(second.HostPath('C', "KEL\\KELSW.EXE")), "1996-07-08 09:10:12");
  EXPECT_TRUE(second.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
  EXPECT_TRUE(second.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  EXPECT_FALSE(second.Read('C', "KEL\\KEL_INST.EXE"));
}

// The caller has already chosen the program and its starting directory. The recognisable old
// contents show afterwards that neither KEL_INST.EXE nor the four files replaced without a
// question were touched.
void CheckReadOnlyKelInstExeStops(DosRun& run) {
  run.Write('C', "KEL\\KEL_INST.EXE", std::string(1000, 'J'));
  // Comes after the write, which needs the file to be writable.
  run.ReadOnly('C', "KEL\\KEL_INST.EXE");
  for (const char* name : Replaced) run.Write('C', std::string("KEL\\") + name, std::string("old ") + name);
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  run.Type("{Enter}");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  // One snapshot for each of the three key waits; the last holds the message and is released by
  // the final Enter.
  ASSERT_EQ(r.Snapshots.size(), 3u);
  const std::string message = "Unable to begin unpacking";
  EXPECT_EQ(Row(r.Snapshots[2], 24), std::string(MessageColumn(message) - 1, ' ') + message);
  EXPECT_EQ(Row(r.Snapshots[2], 25), std::string(MessageColumn(message) - 1, ' ') + HitAnyKey);
  EXPECT_EQ(run.Read('C', "KEL\\KEL_INST.EXE"), std::string(1000, 'J'));
  for (const char* name : Replaced) EXPECT_EQ(run.Read('C', std::string("KEL\\") + name), std::string("old ") + name);
}

// The marker offset comes from Dist, so 'file' must begin with the real installer image; only what
// follows may differ. A file whose first MZ header cannot be read comes back unchanged.
std::string Resigned(std::string file) {
  Bytes bytes(file.begin(), file.end());
  const Result<MzFacts> installer = ReadMz(bytes, 0);
  if (!installer) return file;
  StoreSelfCheck(bytes, *installer, Dist().SelfMarkerOffset);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace e2e
