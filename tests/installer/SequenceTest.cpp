// The installation sequence up to where the stand-in distribution file stops it: the
// screen rows of a normal run, the self lookup, and Ctrl-Break at a bottom message.

#include <algorithm>
#include <functional>

#include "tests/installer/InstallTesting.h"

namespace {

using SequenceTest = InstallFixture;

const std::string Banner = " Kelvane installation utility  - (Ctrl-break to exit)";
const std::string Question = "(XXXX) <--- Can you see 4 X`s? (Y/N) ";

TEST_F(SequenceTest, ScreenRowsOfANormalRun) {
  PutInstaller();
  SimType("");  // nothing typed ahead: the prompt waits
  SimType("{Enter}");
  SimType("y{Enter}");
  const SimRun run = RunInstaller();
  ASSERT_GE(SimSnapshots().size(), 2u) << Shown(SimScreenNow());

  const SimScreen& atPrompt = SimSnapshots()[0];
  EXPECT_EQ(atPrompt.CursorRow, 7);
  EXPECT_EQ(atPrompt.CursorColumn, 48);  // after "(Default=C:\KEL): "
  for (int row = 8; row < 25; ++row)
    for (int c = 0; c < SimColumns; ++c) {
      ASSERT_EQ(atPrompt.Char(row, c), ' ') << row << "," << c;
      ASSERT_EQ(atPrompt.Attribute(row, c), 0x0F) << row << "," << c;  // cleared in 15
    }
  const SimScreen& atQuestion = SimSnapshots()[1];
  EXPECT_EQ(atQuestion.CursorRow, 9);
  EXPECT_EQ(atQuestion.CursorColumn, int(Question.size()));

  const std::string rows[10] = {
      "",
      Banner,
      std::string(66, '-'),
      "",
      "This Setup procedure will copy approximately 400K bytes to the",
      "directory you name as the KEL master directory.",
      "",
      "K.E.L. master directory name? (Default=C:\\KEL):",
      "",
      Question + "y",
  };
  const SimScreen& s = SimScreenNow();
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(s.Row(row), rows[row]) << "row " << row + 1 << Shown(s);
    for (int c = 0; c < SimColumns; ++c) {
      if (row == 9 && c >= 1 && c <= 4) continue;  // the four X's
      ASSERT_EQ(s.Attribute(row, c), 0x0F) << "row " << row + 1 << " column " << c + 1;
    }
  }
  EXPECT_EQ(s.Text(7, 0, 48), "K.E.L. master directory name? (Default=C:\\KEL): ");
  // The white-colour lines are not there: the next stage's lines follow.
  EXPECT_EQ(s.Row(10), "");
  EXPECT_EQ(s.FindRow("Copying files to C:\\KEL"), 11) << Shown(s);
  EXPECT_FALSE(s.Contains("Switching"));
  // The stand-in carries no payload: a later stage stops it with a message.
  EXPECT_EQ(run.End, SimEnd::OutOfKeys) << run.Detail;
}

TEST_F(SequenceTest, ScreenRowsWhenTheColoursAreNotSeen) {
  PutInstaller();
  SimType("{Enter}n{Enter}");
  (void)RunInstaller();
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(7), "K.E.L. master directory name? (Default=C:\\KEL):") << Shown(s);
  EXPECT_EQ(s.Row(9), Question + "n");
  EXPECT_EQ(s.Row(10), "    Switching to all-white color set.");
  EXPECT_EQ(s.Row(11), "    Go to KEL SETUP/COLOR to see if you may customize colors");
  EXPECT_EQ(s.FindRow("Copying files to C:\\KEL"), 13);
  EXPECT_TRUE(ColoursAreAllWhite());
}

TEST_F(SequenceTest, WithoutItsOwnFileTheInstallerStops) {
  SimWriteFile("C:\\KELSW.EXE", InstallerBytes);  // not in the current directory
  SimType("");
  SimType("q");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.HooksRestored);
  ASSERT_EQ(SimSnapshots().size(), 1u);
  const SimScreen& waiting = SimSnapshots()[0];
  const std::string message = "KELSW.EXE must be in the current directory";
  EXPECT_EQ(waiting.Text(23, 16, int(message.size())), message) << Shown(waiting);
  EXPECT_EQ(waiting.Row(23), std::string(16, ' ') + message);
  EXPECT_EQ(waiting.Row(24), std::string(16, ' ') + "Hit any key to continue...");
  EXPECT_EQ(SimBellCount(), 1);
  for (int row = 0; row < 23; ++row) EXPECT_EQ(waiting.Row(row), "") << row;  // no banner

  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(23), "");
  EXPECT_EQ(s.Row(24), "");
  EXPECT_EQ(s.CursorRow, 23);
  EXPECT_EQ(s.CursorColumn, 0);
  EXPECT_EQ(SimDirNames("C:\\"), (std::vector<std::string>{"DOWNLOAD", "KELSW.EXE"}));
  EXPECT_TRUE(SimDirNames("C:\\DOWNLOAD").empty());
  EXPECT_EQ(SimCurrentDir('C'), "C:\\DOWNLOAD");
}

TEST_F(SequenceTest, ItsOwnFileIsFoundWhateverItsAttributes) {
  struct Case {
    const char* Name;
    uint8_t Attributes;
  } cases[] = {{"hidden", 0x22}, {"system", 0x24}, {"read-only", 0x21}, {"all three", 0x27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    PutInstaller("C:\\DOWNLOAD\\KELSW.EXE", c.Attributes);
    const SimRun run = RunInstaller();  // stops at the directory prompt: no keys
    EXPECT_EQ(run.End, SimEnd::OutOfKeys);
    EXPECT_EQ(SimScreenNow().Row(1), Banner);
    EXPECT_EQ(SimScreenNow().FindRow("K.E.L. master directory name?"), 7);
    EXPECT_FALSE(SimScreenNow().Contains("must be in the current directory"));
  }
}

// The self-check judges only a file it read to its end. When it cannot open, read or
// close its own file, the run goes on: a directory of that name (it passes the self
// lookup) or a file that cannot be read stops at the installer copy, which reads the same
// file; a failure only the self-check met lets the installation go on to the stand-in's
// own stop (it has no payload).
TEST_F(SequenceTest, AnOwnFileThatCannotBeReadIsNotCalledDamaged) {
  const std::string copyStop = "Copy NOT successful; installation halted";
  const std::string standInStop = "Unable to unpack files";
  struct Case {
    const char* Name;
    std::function<void()> Fault;
    const std::string& Stop;
  } cases[] = {
      {"a directory of that name", [] { SimMakeDir("C:\\DOWNLOAD\\KELSW.EXE"); }, copyStop},
      {"every read fails",
       [] {
         PutInstaller();
         SimFailFileIo("C:\\DOWNLOAD\\KELSW.EXE", 0x3F, 5);
       },
       copyStop},
      {"the first open fails",
       [] {
         PutInstaller();
         SimFailCall(0x3D, 1, 5);
       },
       standInStop},
      {"the first close fails",
       [] {
         PutInstaller();
         SimFailCall(0x3E, 1, 6);
       },
       standInStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    SimMakeDir("C:\\DOWNLOAD");
    SimSetCurrentDir("C:\\DOWNLOAD");
    c.Fault();
    SimType("");
    SimType("{Enter}y{Enter}");
    SimType("q");
    const SimRun run = RunInstaller();
    EXPECT_EQ(run.End, SimEnd::Exited) << run.Detail;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.HooksRestored);
    ASSERT_EQ(SimSnapshots().size(), 2u) << Shown(SimScreenNow());
    const SimScreen& atPrompt = SimSnapshots()[0];
    EXPECT_EQ(atPrompt.Row(1), Banner) << Shown(atPrompt);
    EXPECT_FALSE(atPrompt.Contains("damaged or incomplete")) << Shown(atPrompt);
    const SimScreen& stop = SimSnapshots()[1];
    const std::string row = stop.Row(23);
    EXPECT_EQ(row.substr(std::min(row.size(), row.find_first_not_of(' '))), c.Stop) << Shown(stop);
  }
}

// The self-check, right after the self lookup and before the banner: a file that differs
// from what the build stored stops the installer with nothing written. Only the bytes that
// the patch stage changes in the installed copy (MarkerOffset's low three) may differ.
TEST_F(SequenceTest, TheSelfCheckRefusesAnyOtherFile) {
  const uint32_t changed = ChangedAt(Built.PatchTable.SelfMarkerOffset);  // 43 for the stand-in
  const std::string built = InstallerBytes + std::string(changed + 8 - InstallerBytes.size(), 'b');
  auto with = [&](uint32_t at, char byte) { return built.substr(0, at) + byte + built.substr(at + 1); };
  FitSelfCheckToStandIn(built);
  struct Case {
    const char* Name;
    std::string File;
    bool Passes;
  } cases[] = {
      {"as built", built, true},
      {"the changed bytes differ", built.substr(0, changed) + "ppp" + built.substr(changed + 3), true},
      {"the product text's last byte differs", with(changed - 1, 'p'), false},
      {"MarkerOffset's top byte differs", with(changed + 3, 'p'), false},
      {"cut by one byte", built.substr(0, built.size() - 1), false},
      {"one byte more", built + '\0', false},
      {"a bit flipped in the first byte", with(0, char(built[0] ^ 1)), false},
      {"two bytes swapped", built.substr(0, 1) + built[2] + built[1] + built.substr(3), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    SimMakeDir("C:\\DOWNLOAD");
    SimSetCurrentDir("C:\\DOWNLOAD");
    SimWriteFile("C:\\DOWNLOAD\\KELSW.EXE", c.File);
    SimType("");  // the first key wait shows what came first
    SimType("{Enter}y{Enter}q");
    const SimRun run = RunInstaller();
    EXPECT_EQ(run.ExitCode, 0);
    const SimScreen& first = SimSnapshots().at(0);
    EXPECT_EQ(first.Contains("KELSW.EXE is damaged or incomplete; copy it again"), !c.Passes) << Shown(first);
    EXPECT_EQ(first.Contains("Kelvane installation utility"), c.Passes) << Shown(first);
    if (!c.Passes) {
      EXPECT_EQ(SimDirNames("C:\\"), std::vector<std::string>{"DOWNLOAD"});
    }
  }
}

// The copy reads the installer through its full path, from another drive and directory.
TEST_F(SequenceTest, TheOwnFileIsKeptAsAFullPath) {
  SimSetDrive('D', SimDriveState::Ready);
  PutInstaller();
  SimType("d:\\kel{Enter}y{Enter}");
  (void)RunInstaller();
  ASSERT_TRUE(SimFileExists("D:\\KEL\\KELSW.EXE")) << Shown(SimScreenNow());
  EXPECT_EQ(SimFileBytes("D:\\KEL\\KELSW.EXE"), InstallerBytes);
  EXPECT_EQ(SimFileBytes("C:\\DOWNLOAD\\KELSW.EXE"), InstallerBytes);
}

TEST_F(SequenceTest, CtrlBreakAtABottomMessage) {
  SimType("");
  SimType("{Break}");
  const SimRun run = RunInstaller();  // no KELSW.EXE: the message waits
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_TRUE(run.HooksRestored);
  const SimScreen& s = SimScreenNow();
  // The line end after "^C" scrolled the screen up one row.
  EXPECT_EQ(s.Row(22), std::string(16, ' ') + "KELSW.EXE must be in the current directory") << Shown(s);
  EXPECT_EQ(s.Row(23), std::string(16, ' ') + "Hit any key to continue...^C");
  EXPECT_EQ(s.Row(24), "");
  for (int c = 0; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(24, c), 0x0F) << c;
  EXPECT_EQ(s.CursorRow, 24);
  EXPECT_EQ(s.CursorColumn, 0);
}

}  // namespace
