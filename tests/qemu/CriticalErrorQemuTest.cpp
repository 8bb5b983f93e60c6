// DOS critical errors under a real kernel: a write-protected diskette, a drive with no
// diskette, a diskette taken out while a stage reads or writes it, a bad sector. FreeDOS
// and MS-DOS 4.00 call INT 24h for each; the installer's hook fails the call, so DOS never
// asks (FreeCOM would show "(A)bort, (I)gnore, (R)etry, (F)ail?", MS-DOS "Abort, Retry,
// Fail?") and the stage takes its own failure path. INT 1Bh
// and every other vector are as before the run afterwards.

#include <string>
#include <vector>

#include "tests/qemu/QemuSupport.h"

using namespace e2e;
using namespace qemutest;

namespace {

class CriticalErrorQemuTest : public DosTest {
 protected:
  static void ExpectStop(const RunResult& r, const std::string& message) {
    ASSERT_EQ(r.Outcome, RunOutcome::Exited);
    EXPECT_EQ(r.ExitCode(), 0);
    EXPECT_EQ(r.EmulatorStatus, 1) << "QEMU was not ended by QUIT.COM";
    EXPECT_EQ(r.VectorsChanged, 0);
    EXPECT_EQ(DosPromptShown(r), "");
    ASSERT_FALSE(r.Snapshots.empty());
    EXPECT_EQ(Row(r.Snapshots.back(), 24), StopRow(message));
    EXPECT_EQ(Row(r.Snapshots.back(), 25), std::string(MessageColumn(message) - 1, ' ') + HitAnyKey);
  }
};

// The master directory on a write-protected diskette: the directory cannot be made.
TEST_F(CriticalErrorQemuTest, WriteProtectedDisketteAsTheMasterDirectory) {
  auto run = NewRun();
  const fs::path b = run.FloppyImage('B');
  fs::create_directories(b / "OLD");
  run.WriteProtect('B');
  PrepareInstallation(run);
  run.Type("B:\\KEL{Enter}");
  run.Type("{Enter}");
  const Seen r(run);
  ExpectStop(r, "Can`t create B:\\KEL");
  EXPECT_EQ(Names(run.Folder('B')), std::vector<std::string>{"OLD/"});
}

// A drive with no diskette answered at the prompt: its free space reads as -1 with no
// word from DOS, so the installer warns that it is too small and asks again.
TEST_F(CriticalErrorQemuTest, EmptyDriveAnsweredAtThePrompt) {
  auto run = NewRun();
  PrepareInstallation(run);
  run.Type("B:\\KEL{Enter}");
  run.Type(" ");
  run.Type("{Break}");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 255);
  EXPECT_EQ(r.VectorsChanged, 0);
  EXPECT_EQ(DosPromptShown(r), "");
  ASSERT_EQ(r.Snapshots.size(), 3u);
  const std::string warning = "400k free disk space required on drive B";
  EXPECT_EQ(NonBlankRows(r.Snapshots[1], 9),
            (std::vector<std::string>{Numbered(24, StopRow(warning)),
                                      Numbered(25, std::string(MessageColumn(warning) - 1, ' ') + HitAnyKey)}));
  EXPECT_EQ(Row(r.Snapshots[2], 8), "K.E.L. master directory name? (Default=C:\\KEL):");
  EXPECT_EQ(NonBlankRows(r.Snapshots[2], 9), std::vector<std::string>{});
}

// The diskette taken out (QEMU's "eject -f") at a key wait, while the installer runs; the
// next stage to read or write it meets "drive not ready" and stops with its own message.
struct EjectCase {
  const char* Name;
  const char* Where;      // the program's drive: B: (the diskette) or C:
  const char* Directory;  // the answer at the prompt
  bool SecondInstall;     // the master directory holds a KEL.MNU: the extractor asks
  const char* Stop;
};
void PrintTo(const EjectCase& c, std::ostream* os) { *os << c.Name; }

class EjectQemuTest : public CriticalErrorQemuTest, public ::testing::WithParamInterface<EjectCase> {};

TEST_P(EjectQemuTest, StopsWithTheStagesMessage) {
  const EjectCase& c = GetParam();
  auto run = NewRun();
  const fs::path b = run.FloppyImage('B');
  run.HardDiskImage('C');
  if (*c.Where == 'B') {
    run.Put('B', "KELSW.EXE", DIST_FILE);
    run.StartIn('B', "\\");
  } else {
    run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
    run.StartIn('C', "\\DOWNLOAD");
  }
  if (c.SecondInstall) run.Write('B', "KEL\\KEL.MNU", "the user's menu\r\n");
  run.Program("KELSW.EXE");
  run.Type(std::string(c.Directory) + "{Enter}");
  if (c.SecondInstall) {
    run.Type("Y{Enter}");
    run.Host({"eject -f floppy1"});
    run.Type("y");
  } else {
    run.Host({"eject -f floppy1"});
    run.Type("Y{Enter}");
  }
  run.Type("{Enter}");
  const Seen r(run);
  EXPECT_EQ(r.HostStepsDone, 1);
  ExpectStop(r, c.Stop);
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
  if (c.SecondInstall) {
    // What was written before the diskette went out stays; the user's file is untouched.
    EXPECT_EQ(RowWith(r.Snapshots.back(), "KEL.MNU "), "KEL.MNU Overwrite [Y/N] Y");
    EXPECT_EQ(r.Snapshots.back().FindRow("Write Error"), r.Snapshots.back().FindRow("KEL.MNU ") + 1);
    EXPECT_EQ(run.Read('B', "KEL\\KEL.MNU"), "the user's menu\r\n");
    EXPECT_TRUE(run.Read('B', "KEL\\KEL.HLP") == Product("KEL.HLP"));
  } else if (*c.Where == 'C') {
    EXPECT_EQ(Names(run.Folder('B')), std::vector<std::string>{"KEL/"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, EjectQemuTest,
    ::testing::Values(
        // The installer copy reads the installer's own file from the diskette.
        EjectCase{"InstallerCopyReads", "B", "C:\\KEL", false, "Copy NOT successful; installation halted"},
        // The installer copy writes to the master directory on the diskette.
        EjectCase{"InstallerCopyWrites", "C", "B:\\KEL", false, "Copy NOT successful; installation halted"},
        // The extractor, at its question for KEL.MNU, reads and writes the diskette.
        EjectCase{"ExtractorReadsAndWrites", "C", "B:\\KEL", true, "Unable to unpack files"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A bad sector inside the installer's own file, behind the part that EXEC loads (in the
// archive). On the hard disk the BIOS reports a read error: DOS's critical error, which
// the self-check cannot judge, so the run goes on and the installer copy, which meets the
// same error, stops. QEMU's diskette controller instead hands out zeros for such a sector:
// the self-check reads the file to its end with a wrong sum and stops before the banner.
struct BadSectorCase {
  const char* Name;
  char Drive;
  uint32_t DataStart;  // the first sector of the only file: after the FATs and the root
  const char* Stop;
  bool Banner;
};
void PrintTo(const BadSectorCase& c, std::ostream* os) { *os << c.Name; }

class BadSectorQemuTest : public CriticalErrorQemuTest, public ::testing::WithParamInterface<BadSectorCase> {};

TEST_P(BadSectorQemuTest, InItsOwnFile) {
  const BadSectorCase& c = GetParam();
  auto run = NewRun();
  if (c.Drive == 'B') run.FloppyImage('B');
  run.HardDiskImage('C');
  run.Put(c.Drive, "KELSW.EXE", DIST_FILE);
  const uint32_t inside = Dist().PayloadOffset + 4096;
  ASSERT_LT(inside, Dist().Bytes.size());
  run.BadSector(c.Drive, c.DataStart + inside / 512);
  run.StartIn(c.Drive, "\\");
  run.Program("KELSW.EXE");
  run.Type("{Enter}");
  if (c.Banner) run.Type("Y{Enter}");
  if (c.Banner) run.Type("{Enter}");
  const Seen r(run);
  ExpectStop(r, c.Stop);
  EXPECT_EQ(r.Snapshots.front().Contains("Kelvane installation utility"), c.Banner);
  EXPECT_TRUE(run.Read(c.Drive, "KELSW.EXE") == Dist().Bytes);
  // The copy stopped at the sector; the damaged file was refused before anything was made.
  EXPECT_EQ(fs::exists(run.HostPath('C', "KEL")), c.Banner);
  EXPECT_FALSE(run.Read('C', "KEL\\KELSW.EXE") == Dist().Bytes);
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Drives, BadSectorQemuTest,
                         ::testing::Values(
                             // The 16 MB disk: partition at 63, 1 reserved sector, two FATs of 32, 512 root entries.
                             BadSectorCase{"HardDiskReadError", 'C', 63 + 1 + 2 * 32 + 32,
                                           "Copy NOT successful; installation halted", true},
                             // The 1.44 MB diskette: 1 reserved sector, two FATs of 9, 224 root entries.
                             BadSectorCase{"DisketteReadsZeros", 'B', 1 + 2 * 9 + 14,
                                           "KELSW.EXE is damaged or incomplete; copy it again", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
