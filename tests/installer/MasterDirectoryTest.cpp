// The master directory: the default scan, the prompt, the free-space test, making and
// entering the directory, and the stops.

#include "installer/MasterDirectory.h"
#include "tests/installer/InstallTesting.h"

namespace {

// Runs the whole installer on the simulated PC and checks how it settles on its master directory.
// The installer scans the drives from C: on for a default with 400,000 bytes free, asks for a
// name, expands the answer, tests the space on the named drive and then makes and enters the
// directory. Too little space leads to a warning and the same prompt again; a directory that
// cannot be entered ends the run. Tests that need the final name also answer the colour question,
// because the copy stage after it shows that name, and the others let the run end for want of
// keys.
class MasterDirectoryTest : public InstallFixture {
 protected:
  void SetUp() override {
    // The base SetUp resets the PC, so the installer's file has to be written after it.
    InstallFixture::SetUp();
    PutInstaller();
  }
};

// The blank at the end is part of the prompt. Where no default follows, Row drops it, and the
// expected row ends at the question mark.
const std::string Prompt = "K.E.L. master directory name? ";
const std::string Warning = "400k free disk space required on drive ";

uint8_t CurrentDrive() {
  // Asks in a program of its own after the installer has ended, so it shows the drive that stays
  // selected. Drives count from 0 for A:, and 0xFF remains if the program does not get to the
  // call.
  uint8_t drive = 0xFF;
  (void)SimRunProgram([&] {
    drive = DosCurrentDrive();
    DosTerminate(0);
  });
  return drive;
}

std::string Trimmed(std::string s) {
  // For a string of blanks, or an empty one, find_last_not_of gives npos; npos + 1 wraps to 0 and
  // the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The directory the copy stage names, as the screen shows it.
std::string CopyTarget(const SimScreen& s) {
  const int row = s.FindRow("Copying files to ");
  // 17 is the length of "Copying files to ", so what is left is the name alone.
  return row < 0 ? "(none)" : s.Row(row).substr(17);
}

// The first drive from C: on with at least 400,000 bytes wins: 399,999 is passed over, and G: is
// taken before H:, which is ready too. Z: is still reached. Without a winner the prompt comes
// without a default, and no warning or bell goes with it.
TEST_F(MasterDirectoryTest, DefaultScan) {
  struct Case {
    const char* Name;
    std::function<void()> Drives;
    std::string Shown;  // row 8 while the prompt waits
  } cases[] = {
      {"C: has room", [] {}, Prompt + "(Default=C:\\KEL):"},
      {"exactly 400,000 bytes", [] { SimSetFreeBytes('C', 400000); }, Prompt + "(Default=C:\\KEL):"},
      {"absent and not-ready drives passed over",
       [] {
         SimSetFreeBytes('C', 399999);
         SimSetDrive('E', SimDriveState::NotReady);
         SimSetDrive('F', SimDriveState::Ready);
         SimSetFreeBytes('F', 399999);
         SimSetDrive('G', SimDriveState::Ready);
         SimSetFreeBytes('G', 400000);
         SimSetDrive('H', SimDriveState::Ready);
       },
       Prompt + "(Default=G:\\KEL):"},
      {"A: and B: are never asked",
       [] {
         SimSetDrive('A', SimDriveState::Ready);
         SimSetDrive('B', SimDriveState::Ready);
         SimSetFreeBytes('C', 0);
         SimSetDrive('Z', SimDriveState::Ready);
       },
       Prompt + "(Default=Z:\\KEL):"},
      {"no drive has room",
       [] {
         SimSetDrive('A', SimDriveState::Ready);
         SimSetFreeBytes('C', 399999);
         SimSetDrive('D', SimDriveState::NotReady);
       },
       "K.E.L. master directory name?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Drives();
    const SimRun run = RunInstaller();  // no keys: the run ends at the prompt
    EXPECT_EQ(run.End, SimEnd::OutOfKeys) << run.Detail;
    const SimScreen& s = SimScreenNow();
    EXPECT_EQ(s.Row(7), c.Shown) << Shown(s);
    EXPECT_EQ(s.CursorRow, 7);
    // One column beyond the visible text, because a blank that Row drops stands between the prompt
    // and the answer.
    EXPECT_EQ(s.CursorColumn, int(c.Shown.size()) + 1);
    for (int row = 8; row < 25; ++row) EXPECT_EQ(s.Row(row), "") << row;  // no message
    EXPECT_EQ(SimBellCount(), 0);
  }
}

// C: current with C:\DOS its current directory (the installer is started there), D:\WORK.
TEST_F(MasterDirectoryTest, AnswersAsTyped) {
  // A relative answer is completed from the current directory of the drive it names, not of the
  // current drive: with D: in D:\WORK, d:kel becomes D:\WORK\KEL. Dots are resolved, and .. at the
  // root stays at the root. A backslash typed at the end stays in the name shown, though the
  // directory entered has none.
  struct Case {
    const char* Answer;
    const char* Target;
    const char* Current;  // the current directory of the target's drive afterwards
    bool Exists = false;  // made beforehand
  } cases[] = {
      {"d:\\kel", "D:\\KEL", "D:\\KEL"},
      {"kel", "C:\\DOS\\KEL", "C:\\DOS\\KEL"},
      {"\\kel", "C:\\KEL", "C:\\KEL"},
      {"d:kel", "D:\\WORK\\KEL", "D:\\WORK\\KEL"},
      {"d:", "D:\\WORK\\", "D:\\WORK"},
      {"d:\\a\\..\\b", "D:\\B", "D:\\B"},
      {"c:\\..", "C:\\", "C:\\"},
      {"c:\\kel\\.", "C:\\KEL", "C:\\KEL"},
      {"c:\\kel\\", "C:\\KEL\\", "C:\\KEL", true},
      {"", "C:\\KEL", "C:\\KEL"},
      {"C:\\Kel", "C:\\KEL", "C:\\KEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    SetUp();
    SimMakeDir("C:\\DOS");
    SimWriteFile("C:\\DOS\\KELSW.EXE", InstallerBytes);
    SimSetCurrentDir("C:\\DOS");
    SimSetDrive('D', SimDriveState::Ready);
    SimMakeDir("D:\\WORK");
    SimSetCurrentDir("D:\\WORK");
    if (c.Exists) SimMakeDir(c.Current);
    // The y answers the colour question; without it the run would not get to the line that
    // CopyTarget reads.
    SimType(std::string(c.Answer) + "{Enter}y{Enter}");
    (void)SimRunProgram("C:\\DOS\\KELSW.EXE", {[] { RunInstallation(); }, 49216, 34000});
    const SimScreen& s = SimScreenNow();
    // The echo keeps the case as typed; the name is raised to capitals and expanded afterwards.
    // Trimmed is for the empty answer, where the expected row would otherwise end in a blank.
    EXPECT_EQ(s.Row(7), Trimmed(Prompt + "(Default=C:\\KEL): " + c.Answer)) << Shown(s);
    EXPECT_EQ(CopyTarget(s), c.Target) << Shown(s);
    ASSERT_TRUE(SimFind(c.Current));
    EXPECT_TRUE(SimFind(c.Current)->Directory);
    EXPECT_EQ(SimCurrentDir(c.Target[0]), c.Current);
    EXPECT_EQ(CurrentDrive(), c.Target[0] - 'A');
  }
}

TEST_F(MasterDirectoryTest, TheNamedDriveNeedsFourHundredThousandBytes) {
  SimSetFreeBytes('C', 399999);
  SimSetDrive('D', SimDriveState::Ready);
  SimSetFreeBytes('D', 400000);
  SimType("c:\\kel{Enter}");
  SimType("k");
  SimType("{Enter}");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::OutOfKeys);  // at the colour question
  // One recording for the warning, one for the repeated prompt and one for the colour question,
  // where the keys run out.
  ASSERT_EQ(SimSnapshots().size(), 3u) << Shown(SimScreenNow());

  const SimScreen& warning = SimSnapshots()[0];
  const std::string message = Warning + "C";
  EXPECT_EQ(warning.Row(7), Prompt + "(Default=D:\\KEL): c:\\kel");
  EXPECT_EQ(warning.Row(23), std::string(17, ' ') + message) << Shown(warning);
  EXPECT_EQ(warning.Row(24), std::string(17, ' ') + "Hit any key to continue...");
  EXPECT_EQ(SimBellCount(), 1);

  // The prompt again on the same row, the rest as it was.
  const SimScreen& again = SimSnapshots()[1];
  EXPECT_EQ(again.Row(7), Prompt + "(Default=D:\\KEL):") << Shown(again);
  EXPECT_EQ(again.CursorRow, 7);
  // The prompt has 30 characters and "(Default=D:\KEL):" 17; with the blank behind them the answer
  // starts at index 48, and the old answer is gone.
  EXPECT_EQ(again.CursorColumn, 48);
  for (int row = 0; row < 7; ++row) EXPECT_EQ(again.Row(row), warning.Row(row)) << row;
  for (int row = 8; row < 25; ++row) EXPECT_EQ(again.Row(row), "") << row;

  // The space test comes before anything is made, so the refused name leaves no directory behind.
  EXPECT_FALSE(SimFind("C:\\KEL"));
  EXPECT_TRUE(SimFind("D:\\KEL"));
  EXPECT_EQ(SimCurrentDir('D'), "D:\\KEL");
  EXPECT_EQ(CurrentDrive(), 3);
}

TEST_F(MasterDirectoryTest, AKeyTypedAheadAfterTheWarningReachesThePrompt) {
  SimSetFreeBytes('C', 1000);
  SimSetDrive('D', SimDriveState::Ready);
  // ShowAndWait takes a second key if one is already waiting, so b goes with a. The d then joins
  // the next batch to make d:\kel.
  SimType("c:\\kel{Enter}abd");  // a and b answer the warning, d stays
  SimType(":\\kel{Enter}");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::OutOfKeys);
  EXPECT_EQ(SimScreenNow().Row(7), Prompt + "(Default=D:\\KEL): d:\\kel") << Shown(SimScreenNow());
  EXPECT_TRUE(SimFind("D:\\KEL"));
}

TEST_F(MasterDirectoryTest, ADigitForADrive) {
  // The name is not refused for its form. The drive fails the space test like a full one, and the
  // warning names it as typed.
  SimType("1:\\kel{Enter}");
  SimType("k");
  SimType("{Enter}");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::OutOfKeys);
  ASSERT_GE(SimSnapshots().size(), 2u);
  const SimScreen& warning = SimSnapshots()[0];
  EXPECT_EQ(warning.Row(23), std::string(17, ' ') + Warning + "1") << Shown(warning);
  EXPECT_EQ(SimSnapshots()[1].Row(7), Prompt + "(Default=C:\\KEL):");
  EXPECT_TRUE(SimFind("C:\\KEL"));
}

TEST_F(MasterDirectoryTest, AHundredCharacterAnswerIsCutBeforeExpansion) {
  // The first 79 characters name C:\KELS; what follows would name a longer path.
  std::string answer = "c:";
  // 2 characters for c:, 36 times 2 for \. and 5 for \kels make 79. Expanding first would drop the
  // dots and let the z's into the name, so the result C:\KELS shows that the cut comes first.
  for (int i = 0; i < 36; ++i) answer += "\\.";
  answer += "\\kels";
  ASSERT_EQ(answer.size(), 79u);
  answer += "\\" + std::string(20, 'z');
  ASSERT_EQ(answer.size(), 100u);
  SimType(answer + "{Enter}y{Enter}");
  (void)RunInstaller();
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(CopyTarget(s), "C:\\KELS") << Shown(s);
  EXPECT_TRUE(SimFind("C:\\KELS"));
  EXPECT_EQ(SimCurrentDir('C'), "C:\\KELS");
  // The echo shows all of it, over two rows.
  EXPECT_EQ(s.Row(7) + s.Row(8), Prompt + "(Default=C:\\KEL): " + answer);
}

TEST_F(MasterDirectoryTest, TheRootIsAccepted) {
  SimType("c:\\{Enter}y{Enter}");
  (void)RunInstaller();
  EXPECT_EQ(CopyTarget(SimScreenNow()), "C:\\") << Shown(SimScreenNow());
  // The root exists and cannot be made, so a failed make must not count as an error as long as the
  // directory can be entered.
  EXPECT_FALSE(SimScreenNow().Contains("Can`t create"));
  EXPECT_EQ(SimCurrentDir('C'), "C:\\");
}

// No default: an empty answer is the current directory of the current drive.
TEST_F(MasterDirectoryTest, AnEmptyAnswerWithoutADefault) {
  // The empty name expands to the current directory with a backslash at its end: A:\SETUP becomes
  // A:\SETUP\, while the root already ends in one.
  struct Case {
    const char* CurrentDir;
    const char* Target;
    const char* Installer;
  } cases[] = {{"A:\\", "A:\\", "A:\\KELSW.EXE"}, {"A:\\SETUP", "A:\\SETUP\\", "A:\\SETUP\\KELSW.EXE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CurrentDir);
    SetUp();
    // Too little for C: to become the default. A: is ready but not scanned, so the prompt has none
    // to offer.
    SimSetFreeBytes('C', 100);
    SimSetDrive('A', SimDriveState::Ready);
    SimMakeDir("A:\\SETUP");
    SimWriteFile(c.Installer, InstallerBytes);
    SimSetCurrentDrive('A');
    SimSetCurrentDir(c.CurrentDir);
    SimType("{Enter}y{Enter}");
    (void)SimRunProgram(c.Installer, {[] { RunInstallation(); }, 49216, 34000});
    const SimScreen& s = SimScreenNow();
    EXPECT_EQ(s.Row(7), "K.E.L. master directory name?") << Shown(s);
    EXPECT_EQ(CopyTarget(s), c.Target) << Shown(s);
  }
}

TEST_F(MasterDirectoryTest, ADirectoryThatCannotBeEnteredStops) {
  SimWriteFile("C:\\KELFILE", "not a directory");
  SimSetDrive('D', SimDriveState::Ready);
  // DOS makes one level at a time, so new\sub fails for want of new, and kelfile is the name of a
  // file. The messages have 23 characters, which puts them in column 38 - 11 = 27.
  struct Case {
    const char* Answer;
    const char* Message;
    int Column;
    uint8_t DriveAfter;
  } cases[] = {
      {"c:\\new\\sub", "Can`t create C:\\NEW\\SUB", 27, 2},
      {"d:\\new\\sub", "Can`t create D:\\NEW\\SUB", 27, 3},  // D: stays selected
      {"c:\\kelfile", "Can`t create C:\\KELFILE", 27, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    SetUp();
    SimWriteFile("C:\\KELFILE", "not a directory");
    SimSetDrive('D', SimDriveState::Ready);
    SimType(std::string(c.Answer) + "{Enter}");
    SimType("k");
    const SimRun run = RunInstaller();
    EXPECT_EQ(run.End, SimEnd::Exited);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(SimSnapshots().size(), 1u);
    const SimScreen& waiting = SimSnapshots()[0];
    EXPECT_EQ(waiting.Row(23), std::string(c.Column - 1, ' ') + c.Message) << Shown(waiting);
    EXPECT_EQ(waiting.Row(24), std::string(c.Column - 1, ' ') + "Hit any key to continue...");
    EXPECT_FALSE(waiting.Contains("XXXX"));
    EXPECT_EQ(SimScreenNow().Row(23), "");
    EXPECT_FALSE(SimFind("C:\\NEW"));
    EXPECT_FALSE(SimFind("D:\\NEW"));
    EXPECT_EQ(SimFileBytes("C:\\KELFILE"), "not a directory");
    EXPECT_EQ(CurrentDrive(), c.DriveAfter);
    // The failed change leaves C:'s current directory alone, although the drive of the answer may
    // already have been selected.
    EXPECT_EQ(SimCurrentDir('C'), "C:\\DOWNLOAD");
  }
}

TEST_F(MasterDirectoryTest, AnExistingDirectoryIsAcceptedAsItIs) {
  // Contents, read-only attribute and stamp are unlike anything the installer would write, so
  // replacing the file or the directory would show.
  SimWriteFile("C:\\KEL\\README.TXT", "keep me", 0x21, SimDosDate(1991, 2, 3), SimDosTime(4, 5, 6));
  SimMakeDir("C:\\KEL\\OLD");
  SimType("{Enter}");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::OutOfKeys);  // at the colour question
  EXPECT_TRUE(SimScreenNow().Contains("XXXX")) << Shown(SimScreenNow());
  EXPECT_EQ(SimDirNames("C:\\KEL"), (std::vector<std::string>{"README.TXT", "OLD"}));
  const auto readme = SimFind("C:\\KEL\\README.TXT");
  ASSERT_TRUE(readme);
  EXPECT_EQ(readme->Bytes, "keep me");
  EXPECT_EQ(readme->Attributes, 0x21);
  EXPECT_EQ(readme->Date, SimDosDate(1991, 2, 3));
  EXPECT_EQ(readme->Time, SimDosTime(4, 5, 6));
  EXPECT_EQ(SimCurrentDir('C'), "C:\\KEL");
}

TEST_F(MasterDirectoryTest, CtrlBreakAtThePrompt) {
  SimType("c:\\ke{Break}l{Enter}");
  const SimRun run = RunInstaller();
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(7), Prompt + "(Default=C:\\KEL): c:\\ke^C") << Shown(s);
  EXPECT_EQ(s.CursorRow, 8);
  EXPECT_EQ(s.CursorColumn, 0);
  // The break comes before the line is finished, so no part of the answer is used: no directory is
  // made and the current one stays.
  EXPECT_EQ(SimDirNames("C:\\"), (std::vector<std::string>{"DOWNLOAD"}));
  EXPECT_EQ(SimCurrentDir('C'), "C:\\DOWNLOAD");
  EXPECT_EQ(CurrentDrive(), 2);
}

// The characters next to both alphabets, ` and { as well as @ and [, catch a range that is one too
// wide. Bytes from 0x80 up must pass unchanged, also where char is signed. 255 characters fill the
// Text to its limit.
TEST_F(MasterDirectoryTest, UpperCaseRaisesOnlyLetters) {
  struct Case {
    std::string In, Out;
  } cases[] = {
      {"c:\\kel", "C:\\KEL"},
      {"`az{|}~@AZ[", "`AZ{|}~@AZ["},
      {"\x82\xE0\xFF"
       "a",
       "\x82\xE0\xFF"
       "A"},
      {"", ""},
      {std::string(255, 'q'), std::string(255, 'Q')},
  };
  for (const Case& c : cases) {
    Text<255> in;
    TextAssign(&in.Length, 255, c.In.data(), uint16_t(c.In.size()));
    const Text<255> out = UpperCase(in);
    // Built from Length, so the comparison does not depend on a zero byte behind the characters.
    EXPECT_EQ(std::string(out.Chars, out.Length), c.Out);
  }
}

}  // namespace
