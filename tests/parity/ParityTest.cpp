// Each scenario of Scenarios.cpp runs twice: built as a DOS program in DOSBox, and as the
// same function on the simulated PC, with the same drives, files and key bursts. Both must
// leave the same screen (every cell's character and attribute, and the cursor), the same
// screen at each key wait, the same exit code, the same number of keys used and the same
// files.
//
// DOSBox 0.74-3 cannot show these; the simulated PC's own tests (tests/sim) and the platform
// tests (tests/platform) cover them:
//  - critical errors: DOSBox never calls INT 24h;
//  - read-only files: directory mounts report every file as 20h, and root writes anyway;
//  - time stamps: 5701h is ignored and 5700h gives the host's time, so the scenarios only
//    show whether a file has a stamp;
//  - a full disk on a folder mount: only the FAT image of the disk-full scenario fills up.
// Where DOSBox answers otherwise than MS-DOS, the scenarios keep away from it:
//  - 39h on a name that is a file (DOSBox 3, MS-DOS 5); 41h and 3Ch on a directory or a
//    missing path, and 4B00h on a missing path (DOSBox 2);
//  - 4Dh read twice or after a failed 4B00h (DOSBox keeps the code, MS-DOS hands it out once);
//  - selecting an absent A: or B: (DOSBox takes it);
//  - free space of a folder mount after writes (DOSBox's figure stays as mounted);
//  - find first on a name ending in a backslash ("C:\\", "SUB\\": DOSBox 18) or on one
//    whose dots come to the root ("SUB\\..": DOSBox finds SUB's ".." entry);
//  - what find first puts in the transfer area (a directory's size, "." and ".." in the
//    root, the volume label), which the platform does not show;
//  - writes on a full FAT image once it is full: DOSBox reports the whole count written
//    for a file that has no cluster yet, and grows a file by a byte per further write;
//    MS-DOS writes nothing;
//  - 39h on a full FAT image (DOSBox 3, MS-DOS 5);
//  - names with characters DOS refuses ("A+B.TXT"): DOSBox creates the file.
//
// On DOSBox-X (the same test built with RIG_DOS=DosBoxX, label dosboxx) the simulated PC
// gets DOSBox-X's drive C: (2,013,265,920 bytes free) and a PC BIOS's teletype scroll (the
// new row takes the cursor cell's attribute); where DOSBox-X still answers otherwise, the
// difference is listed by name in Differences below.
//
// On FreeDOS under QEMU (RIG_DOS=FreeDos, label freedos) C: and D: are FAT16 images:
// the simulated drives get the free space their file systems have after the run, and the
// teletype scroll of QEMU's VGA BIOS fills the new row with 07h, as DOSBox's does. The
// full-disk scenario needs a D: diskette, which FreeDOS cannot have (A: and B: only): it
// skips. No other difference.
//
// On MS-DOS 4.00 under QEMU (RIG_DOS=MsDos, label msdos) the drives are FreeDOS's, and so is
// the skip. The simulated PC hands a child the name given to 4B00h ("CHILD.EXE"), as
// MS-DOS 4.00 does, where the others hand the full path (the Exec scenario). The Files
// scenario shows two differences, listed in Differences and GapsNotCleared: 3Bh with a
// trailing backslash (3), and the gap a seek past the end leaves, which MS-DOS does not
// clear. The rig gives MS-DOS a CONFIG.SYS of FILES=20, as FreeDOS's diskette has: with
// its default of 8 the scenario could open 5 files, not 15.
//
// The rig releases the first burst at the program's first key read; the simulated PC gets
// an empty burst in front, so that it does the same (no key waiting before, a snapshot then).

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DosTest.h"
#include "tests/parity/Scenarios.h"
#include "tests/sim/SimPc.h"

namespace fs = std::filesystem;

// Built once per DOS (RIG_DOS, TheDos): DOSBox (label dosbox), DOSBox-X, FreeDOS and
// MS-DOS 4.00.

namespace {

constexpr bool OnQemu = std::is_same_v<TheRun, QemuRun>;

// Where a DOS shows another text than the simulated PC (which follows DOSBox 0.74-3): the
// test puts that DOS's text in the simulated screens before comparing, and fails if no
// screen held the simulated text. A '?' in Shown stands for whatever the DOS shows there.
struct Difference {
  Dos On;
  const char* Scenario;
  const char* Name;
  const char* Simulated;
  const char* Shown;  // as long as Simulated
};
const Difference Differences[] = {
    // INT 10h 0Eh with 07h rings and blanks the cell left of the cursor.
    {Dos::DosBoxX, "Console", "BellBlanksTheCellLeftOfTheCursor", "CK bell!", "CK bel !"},
    // 3Bh on a name with a trailing backslash: DOSBox-X and MS-DOS 4.00 3, DOSBox and
    // FreeDOS take it.
    {Dos::DosBoxX, "Files", "ChangeDirectoryWithATrailingBackslash", "cd C:\\NEWDIR\\=0", "cd C:\\NEWDIR\\=3"},
    {Dos::MsDos, "Files", "ChangeDirectoryWithATrailingBackslash", "cd C:\\NEWDIR\\=0", "cd C:\\NEWDIR\\=3"},
    // A write after a seek past the end: MS-DOS 4.00 leaves the gap as its buffer held it
    // (11 00 00 00 02 00 in our runs), not zeros. The gap is not compared (GapsNotCleared).
    {Dos::MsDos, "Files", "GapAfterASeekIsNotCleared", "6C6F6E67000000000000656E64", "6C6F6E67????????????656E64"},
};

// The same gap in the file the scenario left: bytes From to To of the file not compared.
struct FileGap {
  Dos On;
  const char* Scenario;
  const char* File;  // "C:\\LONGFILE.TEX"
  size_t From, To;
};
const FileGap GapsNotCleared[] = {{Dos::MsDos, "Files", "C:\\LONGFILE.TEX", 4, 10}};
constexpr uint32_t DosBoxXFreeOnC = 2013265920;

enum class DriveD { None, Folder, Floppy300, FullImage };

constexpr uint32_t FullImageFree = 2048;

struct FileSpec {
  const char* Path;  // "C:\\SUB\\A.TXT"; a path ending in a backslash is a directory
  const char* Bytes;
};

struct Scenario {
  const char* Name;
  const char* Program;  // in C:'s root
  void (*Main)();
  DriveD D;
  std::vector<FileSpec> Files;
  std::vector<std::string> Bursts;
  uint8_t ExitCode;
  const char* Shows;  // on the final screen, so that two blank screens do not pass
  bool WithChild = false;
};

std::string Long(char from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += char(from + i % 26);
  return s;
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.Name; }

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"Console", "CONSOLE.EXE", ConsoleScenario, DriveD::None, {}, {"x", "y"}, 3, "cleared col=47 row=12"},
      {"LineInput",
       "LINEIN.EXE",
       LineInputScenario,
       DriveD::None,
       {},
       {"ab", "hello{Bksp}{Bksp}p!{Enter}", "abc{Ctrl-S}{Esc}xyz{Ctrl-A}{Bksp}done{Enter}",
        "X{Ctrl-D}{Ctrl-F}{Ctrl-D}{Enter}",
        "a{Left}{Right}{Up}{Home}{Del}{key:48E0}{key:53E0}{Tab}{Ctrl-B}{Ctrl-C}{Ctrl-Z}{Esc}A{scan:3B}{key:00E0}"
        "b{Enter}",
        Long('0', 130) + "{Enter}", "zz{Ctrl-F}{Enter}", "abcdefghijklmnop{Enter}", "{Ctrl-F}{Enter}",
        Long('a', 85) + "{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}!{Enter}", "{Bksp}{Esc}{Ctrl-A}{Enter}"},
       4,
       "[] 0"},
      {"BreakAtARead", "BREAK.EXE", BreakScenario, DriveD::None, {}, {"ab", "c{Break}de{Enter}"}, 255, "^C"},
      {"BreakAtAPeek", "PEEKBRK.EXE", BreakPeekScenario, DriveD::None, {}, {"a{Break}b", "c"}, 255, "^C"},
      {"Files",
       "FILES.EXE",
       FilesScenario,
       DriveD::Folder,
       {{"C:\\INPUT.TXT", "line one\r\nline two"},
        {"C:\\OLD.TXT", "old contents, longer than the new"},
        {"C:\\GONE.TXT", "erase me"},
        {"D:\\DSUB\\", ""}},
       {"{Enter}", "{Enter}"},
       5,
       "closed=0"},
      {"Names",
       "NAMES.EXE",
       NamesScenario,
       DriveD::Floppy300,
       {{"C:\\DATA.TXT", "data"},
        {"C:\\NOTE.TXT", "note"},
        {"C:\\SUB\\INNER.TXT", "inner"},
        {"D:\\DSUB\\", ""},
        {"D:\\DSUB\\F.BIN", "f"}},
       {"{Enter}"},
       6,
       "C:\\NAMES.EXE"},
      {"DiskFull", "DISKFULL.EXE", DiskFullScenario, DriveD::FullImage, {}, {}, 8, "small="},
      {"Exec",
       "EXEC.EXE",
       ExecScenario,
       DriveD::None,
       {{"C:\\SUB\\", ""}},
       {"{Enter}", "ab{Break}cd{Enter}", "ok{Enter}"},
       9,
       "[ok] 2",
       true},
  };
  return scenarios;
}

fs::path Built(const std::string& program) { return fs::path(PARITY_DIR) / program; }

std::string ReadHost(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool IsDirectory(const FileSpec& f) { return std::string_view(f.Path).back() == '\\'; }

// ---- The two runs ----

template <class Run>
void PrepareOnTheDos(Run& run, const Scenario& s) {
  run.HardDisk('C');
  switch (s.D) {
    case DriveD::None:
      break;
    case DriveD::Folder:
      run.HardDisk('D');
      break;
    // QEMU has no folder drives and diskettes only in A: and B:: D: is a FAT16 disk.
    case DriveD::Floppy300:
      if constexpr (std::is_same_v<Run, QemuRun>)
        run.HardDisk('D');
      else
        run.Floppy('D', 300);
      break;
    case DriveD::FullImage:
      run.FloppyImage('D', 1440, FullImageFree);
      break;
  }
  for (const FileSpec& f : s.Files) {
    const std::string path(f.Path + 3);
    if (IsDirectory(f))
      fs::create_directories(run.HostPath(f.Path[0], path));
    else
      run.Write(f.Path[0], path, f.Bytes);
  }
  run.Put('C', s.Program, Built(s.Program));
  if (s.WithChild) run.Put('C', "CHILD.EXE", Built("CHILD.EXE"));
  run.Program(std::string("C:\\") + s.Program);
  for (const std::string& burst : s.Bursts) run.Type(burst);
}

SimRun RunOnSim(const Scenario& s, const DosRun& box) {
  SimReset();
  SimSetTeletypeFill07(TheDos != Dos::DosBoxX);  // DOSBox's BIOS and the VGA BIOS under QEMU
  SimSetExecNameAsGiven(TheDos == Dos::MsDos);
  if (TheDos == Dos::DosBoxX) SimSetFreeBytes('C', DosBoxXFreeOnC);
  if (s.D != DriveD::None) SimSetDrive('D', SimDriveState::Ready);
  if (s.D == DriveD::Floppy300) SimSetFreeBytes('D', 300 * 1024);
  // On QEMU the disks are FAT16 images: what their file systems have free.
  if (OnQemu) {
    SimSetFreeBytes('C', uint32_t(box.FreeBytesAfter('C')));
    if (s.D != DriveD::None) SimSetFreeBytes('D', uint32_t(box.FreeBytesAfter('D')));
  }
  if (s.D == DriveD::FullImage) SimSetFreeBytes('D', FullImageFree);
  for (const FileSpec& f : s.Files) {
    if (IsDirectory(f))
      SimMakeDir(std::string(f.Path, std::string_view(f.Path).size() - 1));
    else
      SimWriteFile(f.Path, f.Bytes);
  }
  SimWriteFile(std::string("C:\\") + s.Program, ReadHost(Built(s.Program)));
  if (s.WithChild) {
    SimWriteFile("C:\\CHILD.EXE", ReadHost(Built("CHILD.EXE")));
    SimRegisterProgram("C:\\CHILD.EXE", SimProgram{ChildScenario});
  }
  SimType(SimBurst{});
  for (const std::string& burst : s.Bursts) SimType(burst);
  return SimRunProgram(std::string("C:\\") + s.Program, SimProgram{s.Main});
}

// ---- Screens ----

// The simulated screen with DOSBox-X's texts where a difference names them; 'found' counts.
// The simulated screen with this DOS's texts where a difference names them; 'found' counts.
SimScreen AsOnTheDos(SimScreen screen, const DosScreen& dos, const Scenario& s, std::map<std::string, int>& found) {
  for (const Difference& d : Differences) {
    if (d.On != TheDos || std::string_view(d.Scenario) != s.Name) continue;
    const std::string_view from = d.Simulated, to = d.Shown;
    for (int row = 0; row < SimRows; ++row)
      for (size_t at = 0; (at = screen.Row(row).find(from, at)) != std::string::npos; at += from.size()) {
        for (size_t i = 0; i < to.size(); ++i) {
          const size_t cell = (row * SimColumns + at + i) * 2;
          screen.Cells[cell] = to[i] == '?' ? dos.Cells[cell] : uint8_t(to[i]);
        }
        ++found[d.Name];
      }
  }
  return screen;
}

std::string CellText(uint8_t character, uint8_t attribute) {
  char text[32];
  std::snprintf(text, sizeof text, "'%s' %02Xh", std::string(Cp437ToUtf8(character)).c_str(), attribute);
  return text;
}

std::string Attributes(const std::array<uint8_t, DosColumns * DosRows * 2>& cells, int row) {
  std::string text;
  char hex[4];
  for (int column = 0; column < DosColumns; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", cells[(row * DosColumns + column) * 2 + 1]);
    text += hex;
  }
  return text;
}

void ExpectSameScreen(const DosScreen& box, const SimScreen& sim, const std::string& what) {
  int differ = 0, first = -1;
  for (int cell = 0; cell < DosColumns * DosRows; ++cell) {
    if (box.Cells[cell * 2] != sim.Cells[cell * 2] || box.Cells[cell * 2 + 1] != sim.Cells[cell * 2 + 1]) {
      if (first < 0) first = cell;
      ++differ;
    }
  }
  const bool cursor = box.CursorColumn == sim.CursorColumn && box.CursorRow == sim.CursorRow;
  if (differ == 0 && cursor) return;
  std::ostringstream out;
  out << what << ": the screens differ\n";
  if (first >= 0) {
    const int row = first / DosColumns, column = first % DosColumns;
    out << differ << " cells differ; the first at row " << row << ", column " << column << ": DOSBox "
        << CellText(box.Char(row, column), box.Attribute(row, column)) << ", simulated "
        << CellText(sim.Char(row, column), sim.Attribute(row, column)) << "\nattributes of row " << row
        << "\n  DOSBox    " << Attributes(box.Cells, row) << "\n  simulated " << Attributes(sim.Cells, row) << "\n";
  }
  if (!cursor)
    out << "cursor: DOSBox row " << int(box.CursorRow) << ", column " << int(box.CursorColumn) << "; simulated row "
        << int(sim.CursorRow) << ", column " << int(sim.CursorColumn) << "\n";
  out << "DOSBox:\n"
      << RenderScreen(box, {.Colour = false, .RowNumbers = true, .Cursor = true}) << "simulated:\n"
      << sim.Dump();
  ADD_FAILURE() << out.str();
}

// ---- Files ----

// DOS path below the root -> bytes, or nothing for a directory.
using Tree = std::map<std::string, std::optional<std::string>>;

Tree HostTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    if (entry.is_directory())
      tree[name] = std::nullopt;
    else
      tree[name] = ReadHost(entry.path());
  }
  return tree;
}

void AddSimTree(char drive, const std::string& folder, Tree& tree) {
  const std::string base = std::string(1, drive) + ":\\" + folder;
  for (const std::string& name : SimDirNames(base)) {
    const std::string path = folder.empty() ? name : folder + "\\" + name;
    const std::optional<SimEntry> entry = SimFind(std::string(1, drive) + ":\\" + path);
    if (entry && entry->Directory) {
      tree[path] = std::nullopt;
      AddSimTree(drive, path, tree);
    } else if (entry) {
      tree[path] = entry->Bytes;
    }
  }
}

std::string Describe(const std::optional<std::string>& entry) {
  return entry ? std::to_string(entry->size()) + " bytes" : "directory";
}

// The simulated files with this DOS's bytes in the gaps it leaves as they were.
void WithTheDosGaps(char drive, const Tree& box, Tree& sim, const Scenario& s, std::map<std::string, int>& found) {
  for (const FileGap& g : GapsNotCleared) {
    if (g.On != TheDos || std::string_view(g.Scenario) != s.Name || g.File[0] != drive) continue;
    const auto dos = box.find(g.File + 3);
    const auto simulated = sim.find(g.File + 3);
    if (dos == box.end() || simulated == sim.end() || !dos->second || !simulated->second) continue;
    if (dos->second->size() < g.To || simulated->second->size() < g.To) continue;
    simulated->second->replace(g.From, g.To - g.From, dos->second->substr(g.From, g.To - g.From));
    ++found[std::string("file ") + g.File];
  }
}

void ExpectSameFiles(char drive, Tree box, Tree sim) {
  // Taken from the image's free space; the simulated drive gets the free space itself.
  box.erase("FILLER.SYS");
  for (const auto& [name, bytes] : box) {
    const auto other = sim.find(name);
    if (other == sim.end()) {
      ADD_FAILURE() << drive << ":\\" << name << " (" << Describe(bytes) << ") only in DOSBox";
    } else if (bytes != other->second) {
      size_t at = 0;
      if (bytes && other->second)
        while (at < bytes->size() && at < other->second->size() && (*bytes)[at] == (*other->second)[at]) ++at;
      ADD_FAILURE() << drive << ":\\" << name << " differs: DOSBox " << Describe(bytes) << ", simulated "
                    << Describe(other->second) << "; first difference at byte " << at;
    }
  }
  for (const auto& [name, bytes] : sim)
    if (!box.count(name)) ADD_FAILURE() << drive << ":\\" << name << " (" << Describe(bytes) << ") only simulated";
}

// ---- The test ----

class ParityTest : public DosTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    if (IsSkipped()) return;
    if (OnQemu && GetParam().D == DriveD::FullImage)
      GTEST_SKIP() << DosName(TheDos)
                   << " on QEMU has its diskette images in A: and B: only, not the full D: of this scenario";
  }
};

TEST_P(ParityTest, DosBoxAndTheSimulatedPcAgree) {
  const Scenario& s = GetParam();
  auto run = NewRun();
  PrepareOnTheDos(run, s);
  const Seen box(run);
  ASSERT_EQ(box.Outcome, RunOutcome::Exited);
  const SimRun sim = RunOnSim(s, run);
  SCOPED_TRACE(std::string("simulated PC: ") + SimEndName(sim.End) + " " + sim.Detail + "; exit code " +
               std::to_string(sim.ExitCode) + "\n" + SimScreenNow().Dump());
  ASSERT_TRUE(sim.End == SimEnd::Exited || sim.End == SimEnd::CtrlC);

  EXPECT_EQ(box.ExitCode(), s.ExitCode);
  EXPECT_EQ(sim.ExitCode, box.ExitCode());
  EXPECT_EQ(sim.Type, box.TerminationType());
  EXPECT_TRUE(box.Screen.Contains(s.Shows)) << s.Shows;

  std::map<std::string, int> found;
  ExpectSameScreen(box.Screen, AsOnTheDos(SimScreenNow(), box.Screen, s, found), "at the end");
  const std::vector<SimScreen>& snapshots = SimSnapshots();
  EXPECT_EQ(snapshots.size(), box.Snapshots.size()) << "key waits";
  for (size_t i = 0; i < snapshots.size() && i < box.Snapshots.size(); ++i)
    ExpectSameScreen(box.Snapshots[i], AsOnTheDos(snapshots[i], box.Snapshots[i], s, found),
                     "at key wait " + std::to_string(i + 1));
  for (const Difference& d : Differences)
    if (d.On == TheDos && std::string_view(d.Scenario) == s.Name) {
      EXPECT_GT(found[d.Name], 0) << d.Name << ": not on the simulated screens";
    }

  size_t keys = 0;
  for (const std::string& burst : s.Bursts) keys += Keys(burst).size();
  EXPECT_EQ(size_t(box.KeysRead), keys - SimKeysLeft()) << "keys used";

  std::vector<char> drives = {'C'};
  if (s.D != DriveD::None) drives.push_back('D');
  for (char drive : drives) {
    Tree simulated;
    AddSimTree(drive, "", simulated);
    const Tree dos = HostTree(run.Folder(drive));
    WithTheDosGaps(drive, dos, simulated, s, found);
    ExpectSameFiles(drive, dos, simulated);
  }
  for (const FileGap& g : GapsNotCleared)
    if (g.On == TheDos && std::string_view(g.Scenario) == s.Name) {
      EXPECT_GT(found[std::string("file ") + g.File], 0) << g.File << ": no such file to compare";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ParityTest, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
