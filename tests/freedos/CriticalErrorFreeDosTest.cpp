// DOS critical errors under a real kernel: a write-protected diskette, a drive with no
// diskette, a diskette taken out while a stage reads or writes it. FreeDOS calls INT 24h
// for each; the installer's hook fails the call, so DOS never asks (FreeCOM would show
// "(A)bort, (I)gnore, (R)etry, (F)ail?") and the stage takes its own failure path. INT 1Bh
// and every other vector are as before the run afterwards.

#include <string>
#include <vector>

#include "tests/freedos/FreeDosSupport.h"

using namespace e2e;
using namespace freedos;

namespace {

class CriticalErrorFreeDosTest : public FreeDosTest {
 protected:
  static void ExpectStop(const RunResult& r, const std::string& message) {
    ASSERT_EQ(r.Outcome, RunOutcome::Exited);
    EXPECT_EQ(r.ExitCode(), 0);
    EXPECT_EQ(r.DosBoxStatus, 1) << "QEMU was not ended by QUIT.COM";
    EXPECT_EQ(r.VectorsChanged, 0);
    EXPECT_EQ(DosPromptShown(r), "");
    ASSERT_FALSE(r.Snapshots.empty());
    EXPECT_EQ(Row(r.Snapshots.back(), 24), StopRow(message));
    EXPECT_EQ(Row(r.Snapshots.back(), 25), std::string(MessageColumn(message) - 1, ' ') + HitAnyKey);
  }
};

// The master directory on a write-protected diskette: the directory cannot be made.
TEST_F(CriticalErrorFreeDosTest, WriteProtectedDisketteAsTheMasterDirectory) {
  DosBoxRun run = NewRun();
  const fs::path b = run.FloppyImage('B');
  fs::create_directories(b / "OLD");
  run.WriteProtect('B');
  StartFromDownload(run, DIST_FILE);
  run.Type("B:\\KEL{Enter}");
  run.Type("{Enter}");
  const RunResult& r = run.Run();
  SCOPED_TRACE(r.Describe());
  ExpectStop(r, "Can`t create B:\\KEL");
  EXPECT_EQ(Names(run.Folder('B')), std::vector<std::string>{"OLD/"});
}

// A drive with no diskette answered at the prompt: its free space reads as -1 with no
// word from DOS, so the installer warns that it is too small and asks again.
TEST_F(CriticalErrorFreeDosTest, EmptyDriveAnsweredAtThePrompt) {
  DosBoxRun run = NewRun();
  StartFromDownload(run, DIST_FILE);
  run.Type("B:\\KEL{Enter}");
  run.Type(" ");
  run.Type("{Break}");
  const RunResult& r = run.Run();
  SCOPED_TRACE(r.Describe());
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

}  // namespace
