// The rig itself, with the probes in probes/: key bursts and snapshots, Ctrl-Break, the
// end of the script, EXEC, drives, the time limit, and the files a run leaves. Built once
// per DOS (RIG_DOS): DOSBox and DOSBox-X.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rig/RigProbes.h"
#include "tests/support/DosTest.h"

namespace {

namespace fs = std::filesystem;

// KEYS.COM's "d" reads its keys through DOS (21h 08h). DOSBox's DOS reads them through INT
// 16h, where the script is; DOSBox-X's DOS takes them from the BIOS buffer itself, so the
// script never reaches such a read (the run reads no key and times out): those cases run
// on DOSBox only.
constexpr bool ScriptReachesDosReads = TheDos == Dos::DosBox;

template <class Case>
std::vector<Case> OnThisDos(std::vector<Case> cases) {
  std::erase_if(cases, [](const Case& c) { return std::string_view(c.Tail) == "d" && !ScriptReachesDosReads; });
  return cases;
}

// Runs small DOS programs in DOSBox and compares what the rig reports with what each program is
// known to show, return or write. A test sets up drives, files, the program and its bursts of keys
// on a DosBoxRun, then makes a Seen from it and checks that object's outcome, screen and
// snapshots. Setup must therefore come before the Seen, while files are read back from the run
// afterwards. The parameterized suites keep one body and take their inputs and expected rows from
// a table. HexAfter parses a number out of a screen row and throws if no hex digit stands there.
uint32_t HexAfter(const DosScreen& screen, int row, size_t at) {
  return uint32_t(std::stoul(screen.Row(row).substr(at), nullptr, 16));
}

using RigTest = DosTest;

TEST_F(RigTest, BurstIsTypedAheadAndTheNextComesAtTheWaitWithASnapshot) {
  auto run = NewRun();
  PrepareKeys(run);
  const Seen r(run);

  ASSERT_EQ(r.Ending(), ExitedWith(5));
  EXPECT_EQ(r.TerminationType(), 0);
  EXPECT_EQ(Rows(r.Screen, 6), KeysShown);
  EXPECT_EQ(r.KeysRead, 5);
  ASSERT_EQ(r.Snapshots.size(), 3u);
  // Each snapshot is the screen at the wait that released the burst.
  EXPECT_EQ(Rows(r.Snapshots[0], 2), (std::vector<std::string>{"w=0", ""}));
  EXPECT_EQ(Rows(r.Snapshots[1], 3), (std::vector<std::string>{"w=0 k=1E61 b=0", "w=1 k=3062 b=0", "w=0"}));
  EXPECT_EQ(Rows(r.Snapshots[2], 4, 2), (std::vector<std::string>{"w=0", ""}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.Snapshots[i].CursorRow, 2 * i) << "snapshot " << i;
    EXPECT_EQ(r.Snapshots[i].CursorColumn, 3) << "snapshot " << i;
  }
  EXPECT_EQ(r.Screen.CursorRow, 5);
  EXPECT_EQ(r.Screen.CursorColumn, 0);
  EXPECT_EQ(r.Screen.VideoMode, 3);
}

// Snapshots beyond the first 64 KB of the rig's store.
TEST_F(RigTest, EveryWaitHasItsOwnSnapshot) {
  auto run = NewRun();
  run.Put('C', "KEYS.COM", Probe("KEYS.COM"));
  run.Program("C:\\KEYS.COM", "n");
  for (char c = 'a'; c <= 't'; ++c) run.Type(std::string(1, c));
  run.Type("{Esc}");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  ASSERT_EQ(r.Snapshots.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(r.Snapshots[i].Row(i), "w=-") << "snapshot " << i;
    EXPECT_EQ(r.Snapshots[i].Row(i + 1), "") << "snapshot " << i;
    if (i > 0) {
      EXPECT_EQ(r.Snapshots[i].Row(i - 1), r.Screen.Row(i - 1)) << "snapshot " << i;
    }
  }
  EXPECT_EQ(r.Screen.Row(19), "w=- k=1474 b=0");
}

struct BreakCase {
  const char* Name;
  const char* Tail;  // KEYS.COM: "" asks before reading, "n" does not, "d" reads via DOS
  std::vector<const char*> Bursts;
  std::vector<std::string> Rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the struct's bytes.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.Name; }

class CtrlBreakTest : public DosTest, public ::testing::WithParamInterface<BreakCase> {};

// INT 1Bh runs once, when the program first reaches the key (peek or read).
TEST_P(CtrlBreakTest, RaisesInt1BhOnceAndReadsAsZero) {
  const BreakCase& c = GetParam();
  auto run = NewRun();
  run.Put('C', "KEYS.COM", Probe("KEYS.COM"));
  run.Program("C:\\KEYS.COM", c.Tail);
  for (const char* burst : c.Bursts) run.Type(burst);
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.BreaksRaised, 1);
  EXPECT_EQ(Rows(r.Screen, int(c.Rows.size())), c.Rows);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CtrlBreakTest,
    ::testing::ValuesIn(OnThisDos<BreakCase>(
        {BreakCase{"PeekFirst",
                   "",
                   {"x{Break}y", "{Esc}"},
                   {"w=0 k=2D78 b=0", "w=1 k=0000 b=1", "w=1 k=1579 b=1", "w=0 k=011B b=1", ""}},
         BreakCase{"ReadOnly", "n", {"x{Break}", "{Esc}"}, {"w=- k=2D78 b=0", "w=- k=0000 b=1", "w=- k=011B b=1", ""}},
         BreakCase{"AloneInItsBurst", "", {"{Break}", "{Esc}"}, {"w=0 k=0000 b=1", "w=0 k=011B b=1", ""}},
         BreakCase{"DosRead", "d", {"x{Break}{Esc}"}, {"w=- k=0078 b=0", "w=- k=0000 b=1", "w=- k=001B b=1", ""}}})),
    [](const auto& info) { return std::string(info.param.Name); });

struct PlatformCase {
  const char* Name;
  std::vector<const char*> Bursts;
  const char* Row0;
  int ExitCode;
  int CursorRow;
};

void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.Name; }

class PlatformProgramTest : public DosTest, public ::testing::WithParamInterface<PlatformCase> {};

// A program built from C++ with the platform: keys through INT 16h, Ctrl-Break through its
// own INT 1Bh and INT 23h hooks.
TEST_P(PlatformProgramTest, KeysAndCtrlBreak) {
  const PlatformCase& c = GetParam();
  auto run = NewRun();
  run.Put('C', "BREAKER.EXE", BREAKER_EXE);
  run.Program("C:\\BREAKER.EXE");
  for (const char* burst : c.Bursts) run.Type(burst);
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), c.ExitCode);
  EXPECT_EQ(r.Screen.Row(0), c.Row0);
  EXPECT_EQ(r.Screen.Attribute(0, 0), 0x1E);
  EXPECT_EQ(r.Screen.CursorRow, c.CursorRow);
  EXPECT_FALSE(r.DefaultCtrlC);
}

// The q ends the program with 7 and is not echoed. After a break the exit code is 255 and the
// cursor is one row down; in BreakDropsTypedAhead the a and b read before it are shown, the c and
// d behind it are not.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformProgramTest,
                         ::testing::Values(PlatformCase{"Quit", {"ab", "q"}, "type:ab", 7, 0},
                                           PlatformCase{"BreakDropsTypedAhead", {"ab{Break}cd"}, "type:ab^C", 255, 1},
                                           PlatformCase{"BreakAtWait", {"a", "{Break}"}, "type:a^C", 255, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct OutOfKeysCase {
  const char* Name;
  const char* Tail;
  std::vector<const char*> Bursts;
  std::vector<std::string> Rows;
  bool InDosRead;
};

void PrintTo(const OutOfKeysCase& c, std::ostream* os) { *os << c.Name; }

class OutOfKeysTest : public DosTest, public ::testing::WithParamInterface<OutOfKeysCase> {};

TEST_P(OutOfKeysTest, EndsTheProgramAtItsWait) {
  const OutOfKeysCase& c = GetParam();
  auto run = NewRun();
  run.Put('C', "KEYS.COM", Probe("KEYS.COM"));
  run.Program("C:\\KEYS.COM", c.Tail);
  for (const char* burst : c.Bursts) run.Type(burst);
  run.Timeout(20);
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::OutOfKeys);
  EXPECT_EQ(r.OutOfKeysInDosRead, c.InDosRead);
  if (!c.InDosRead) {
    EXPECT_EQ(r.EmulatorStatus, 0);
  }
  EXPECT_LT(r.Seconds, 6);
  EXPECT_EQ(r.KeysRead, int(c.Rows.size()) - 2);
  EXPECT_EQ(Rows(r.Screen, int(c.Rows.size())), c.Rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfKeysTest,
                         ::testing::ValuesIn(OnThisDos<OutOfKeysCase>(
                             {OutOfKeysCase{"NoScript", "", {}, {"w=0", ""}, false},
                              OutOfKeysCase{
                                  "AfterABurst", "", {"ab"}, {"w=0 k=1E61 b=0", "w=1 k=3062 b=0", "w=0", ""}, false},
                              // DOSBox hangs or crashes afterwards; the result is there all the same.
                              OutOfKeysCase{"InDosRead", "d", {"x"}, {"w=- k=0078 b=0", "w=-", ""}, true}})),
                         [](const auto& info) { return std::string(info.param.Name); });

struct ExecCase {
  const char* Name;
  const char* File;  // put on C: as PROGRAM.EXE or .COM, or nullptr
  const char* DosName;
  std::optional<uint16_t> Squeeze;
  RunOutcome Outcome;
  int ExecError;
  int ExitCode;
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.Name; }

class ExecTest : public DosTest, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ExecTest, ExecResultAndExitCode) {
  const ExecCase& c = GetParam();
  auto run = NewRun();
  run.HardDisk('C');
  if (c.File) run.Put('C', c.DosName + 3, c.File);
  run.Program(c.DosName);
  if (c.Squeeze) run.SqueezeMemory(*c.Squeeze);
  run.Type("q");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, c.Outcome);
  EXPECT_EQ(r.ExecError, c.ExecError);
  if (c.Outcome == RunOutcome::Exited) {
    EXPECT_EQ(r.ExitCode(), c.ExitCode);
  }
  if (c.Squeeze) {
    EXPECT_LE(r.LargestFreeAfterSqueeze, *c.Squeeze);
  }
}

// The cases keep only the pointer from c_str(), so the string needs static lifetime; a temporary
// from Probe would leave them dangling.
const std::string ArgsCom = Probe("ARGS.COM");

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecTest,
    ::testing::Values(ExecCase{"Missing", nullptr, "C:\\NOPE.COM", {}, RunOutcome::ExecFailed, 2, 0},
                      ExecCase{"ExeFits", BREAKER_EXE, "C:\\BREAKER.EXE", 0x800, RunOutcome::Exited, 0, 7},
                      ExecCase{"ExeSqueezedOut", BREAKER_EXE, "C:\\BREAKER.EXE", 0xC0, RunOutcome::ExecFailed, 8, 0},
                      ExecCase{"ComSqueezedOut", ArgsCom.c_str(), "C:\\ARGS.COM", 7, RunOutcome::ExecFailed, 8, 0},
                      ExecCase{"ComInLittleMemory", ArgsCom.c_str(), "C:\\ARGS.COM", 0x800, RunOutcome::Exited, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RigTest, StartsInTheGivenDirectoryWithTheTail) {
  auto run = NewRun();
  run.Put('C', "PROBES\\ARGS.COM", Probe("ARGS.COM"));
  std::filesystem::create_directories(run.HardDisk('D') / "WORK");
  run.StartIn('D', "\\WORK");
  run.Program("c:\\probes\\args.com", "ab  C");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(Rows(r.Screen, 4),
            (std::vector<std::string>{"cwd=D:\\WORK", "tail=[ ab  C]", "name=C:\\PROBES\\ARGS.COM", "shift=00"}));
}

// One run: what 36h reports per kind of drive.
TEST_F(RigTest, FreeSpacePerDriveType) {
  auto run = NewRun();
  run.Put('C', "FREE.COM", Probe("FREE.COM"));
  run.Floppy('A', 0);
  run.Floppy('B', 300);
  run.HardDisk('D', 1);
  run.FloppyImage('E', 1440, 100000);
  run.Write('E', "SOME.TXT", std::string(1500, 'x'));
  run.FloppyImage('F', 720);
  run.Program("C:\\FREE.COM", "C A B D E F G");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  ASSERT_EQ(r.Screen.Row(0).substr(0, 2), "C=");
  EXPECT_GT(HexAfter(r.Screen, 0, 2), 200'000'000u);  // default hard disk: about 250 MB (DOSBox-X: 2 GB)
  EXPECT_EQ(Rows(r.Screen, 1, 6),
            (std::vector<std::string>{"A=00000000",
                                      "B=0004B000",  // 307,200: -freesize is exact in KB on a floppy mount
                                      // DOSBox: 1,040,384, 16 clusters of 65,024 bytes; DOSBox-X: 1 MB exactly.
                                      TheDos == Dos::DosBox ? "D=000FE000" : "D=00100000",
                                      "E=00018800",  // 100,352: 100,000 rounded up to 512-byte clusters
                                      "F=000B2400",  // 730,112: an empty 720 KB image, 713 clusters of 1 KB
                                      "G=none"}));
}

struct FillCase {
  const char* Name;
  bool Image;
  std::vector<std::string> Rows;
  size_t FileSize;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.Name; }

class FillTest : public DosTest, public ::testing::WithParamInterface<FillCase> {};

// Only a FAT image really fills; a floppy mount takes every byte whatever it reports.
TEST_P(FillTest, WritesUntilTheDiskIsFull) {
  const FillCase& c = GetParam();
  auto run = NewRun();
  run.Put('C', "FILL.COM", Probe("FILL.COM"));
  if (c.Image)
    run.FloppyImage('D', 1440, 100000);
  else
    run.Floppy('D', 98);
  run.Program("C:\\FILL.COM", "D:\\BIG.DAT");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(Rows(r.Screen, int(c.Rows.size())), c.Rows);
  const auto file = run.Read('D', "BIG.DAT");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), c.FileSize);
}

// Each write asks for EA60, or 60,000 bytes. The image takes 60,000 and then 40,352, and the short
// write ends the loop at 100,352. The mount takes all twelve, 720,000 bytes, and still reports
// 18800 free.
INSTANTIATE_TEST_SUITE_P(
    Drives, FillTest,
    ::testing::Values(FillCase{"Image", true, {"w=EA60", "w=9DA0", "t=00018800", "f=00000000"}, 100352},
                      FillCase{"FloppyMount",
                               false,
                               {"w=EA60", "w=EA60", "w=EA60", "w=EA60", "w=EA60", "w=EA60", "w=EA60", "w=EA60",
                                "w=EA60", "w=EA60", "w=EA60", "w=EA60", "t=000AFC80", "f=00018800"},
                               720000}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RigTest, InheritedCtrlCHandlerEndsTheProgram) {
  auto run = NewRun();
  run.Put('C', "CTRLC.COM", Probe("CTRLC.COM"));
  run.Program("C:\\CTRLC.COM");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_TRUE(r.DefaultCtrlC);
  EXPECT_EQ(r.ExitCode(), 3);
  EXPECT_EQ(r.EmulatorStatus, 0);
}

// timeout ends DOSBox; DOSBox-X's runner ends itself at the limit with the same status.
TEST_F(RigTest, HangingProgramTimesOut) {
  auto run = NewRun();
  run.Put('C', "HANG.COM", Probe("HANG.COM"));
  run.Program("C:\\HANG.COM");
  run.Timeout(3);
  const Seen r(run);

  EXPECT_EQ(r.Outcome, RunOutcome::TimedOut);
  EXPECT_EQ(r.EmulatorStatus, 124);
  EXPECT_LT(r.Seconds, 8);
}

// A file the program left alone keeps its host time exactly and its missing write
// permission; a new file comes back; so do the files written on an image.
TEST_F(RigTest, FilesComeBackAsDosLeftThem) {
  auto run = NewRun();
  run.Put('C', "FILL.COM", Probe("FILL.COM"));
  run.Write('C', "OLD\\KEEP.TXT", "kept");
  run.ReadOnly('C', "OLD\\KEEP.TXT");
  const fs::path keep = run.HostPath('C', "OLD\\KEEP.TXT");
  const auto when = fs::file_time_type(std::chrono::seconds(1234567891) + std::chrono::nanoseconds(123456789));
  fs::last_write_time(keep, when);
  run.FloppyImage('A');
  run.Write('A', "SUB\\KEEP.TXT", "kept");
  run.Program("C:\\FILL.COM", "A:\\SUB\\NEW.DAT");
  const Seen r(run);

  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(fs::last_write_time(keep), when);
  EXPECT_EQ(fs::status(keep).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(run.Read('C', "OLD\\KEEP.TXT"), "kept");
  EXPECT_EQ(run.Read('A', "sub\\keep.txt").value_or("missing"), "kept");
  EXPECT_EQ(run.Read('A', "SUB\\NEW.DAT").value_or("").size(), 720000u);
}

}  // namespace
