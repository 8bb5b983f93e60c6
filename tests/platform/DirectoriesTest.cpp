// Drives and directories: free space, name expansion, find first, make and change directory.

#include "tests/platform/PlatformTesting.h"

namespace {

// Both current directories lie below the root, so a result built from the root, or from the wrong
// drive's directory, differs from the right one.
class PlatformDirectoriesTest : public PlatformFixture {
 protected:
  // C: current with C:\DOS its current directory; D: with D:\WORK.
  void SetUp() override {
    PlatformFixture::SetUp();
    SimSetDrive('D', SimDriveState::Ready);
    SimMakeDir("C:\\DOS");
    SimMakeDir("D:\\WORK");
    // The directories are made first, since a current directory has to exist.
    SimSetCurrentDir("C:\\DOS");
    SimSetCurrentDir("D:\\WORK");
  }
};

// The current drive belongs to DOS and outlives the program that changed it, so a second small
// program can ask for it. It must run before any SimReset. A result of FFh would mean that the
// query never ran.
uint8_t CurrentDriveAfter() {
  uint8_t drive = 0xFF;
  (void)SimRunProgram([&] {
    drive = DosCurrentDrive();
    DosTerminate(0);
  });
  return drive;
}

TEST_F(PlatformDirectoriesTest, FreeSpace) {
  SimSetFreeBytes('C', 400000);
  SimSetFreeBytes('D', 399999);
  // The odd figure is checked in the simulator first, so that a wrong DiskFree result below cannot
  // come from a rounded set-up.
  ASSERT_EQ(SimFreeBytes('D'), 399999u);
  SimSetDrive('E', SimDriveState::NotReady);
  SimSetDrive('F', SimDriveState::Ready);
  // The first three numbers multiply to the free bytes; the fourth does not enter. For G: 128 *
  // 32768 * 512 is 2^31, one more than an int32_t holds, and H: with one cluster fewer gives
  // 2147418112.
  SimSetDiskSpace('F', {0xFFFE, 0xFFFF, 0x8000, 0xFFFF});  // beyond 32 bits
  SimSetDrive('G', SimDriveState::Ready);
  SimSetDiskSpace('G', {128, 32768, 512, 65535});  // 2^31 exactly
  SimSetDrive('H', SimDriveState::Ready);
  SimSetDiskSpace('H', {128, 32767, 512, 65535});  // 2^31 - 65,536: fits
  SimSetDrive('I', SimDriveState::Ready);
  SimSetDiskSpace('I', {64, 0, 512, 65535});  // full
  struct Case {
    uint8_t Drive;
    // Too large a value is held at 2147483647 instead of turning negative, which keeps -1 free to
    // mean that the drive cannot be read. A full disk is 0.
    int32_t Free;
  } cases[] = {
      {0, 400000},                                                          // the current drive
      {3, 400000},                                                          // C:
      {4, 399999},     {5, -1},                                             // not ready, and no question asked
      {6, 2147483647}, {7, 2147483647}, {8, 2147418112}, {9, 0}, {10, -1},  // J: is not there
      {27, -1},        {255, -1},
  };
  std::vector<int32_t> got;
  const SimRun run = RunPlatform([&] {
    for (const Case& c : cases) got.push_back(DiskFree(c.Drive));
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  // The loop below indexes both lists together, so their lengths must agree before it starts.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Free) << "drive " << int(cases[i].Drive);
  // An empty screen shows that asking the drive that is not ready put up no critical error prompt.
  EXPECT_EQ(SimScreenNow().Row(0), "");
}

TEST_F(PlatformDirectoriesTest, ExpandName) {
  // With "c:\" in front this makes 79 characters, the longest result. The last case would be 11 +
  // 75 = 86 characters, so it is cut to 79 and keeps 68 of its 'B's.
  const std::string long76(76, 'A');
  // An empty name or a bare drive gives the current directory with a closing backslash, while "."
  // gives it without one. A ".." at the root stays at the root.
  struct Case {
    std::string Name, Full;
  } cases[] = {
      {"d:\\kel", "D:\\KEL"},
      {"kel", "C:\\DOS\\KEL"},
      {"\\kel", "C:\\KEL"},
      {"d:kel", "D:\\WORK\\KEL"},
      {"d:", "D:\\WORK\\"},
      {"D:", "D:\\WORK\\"},
      {"d:\\a\\..\\b", "D:\\B"},
      {"c:\\..", "C:\\"},
      {"c:\\..\\..\\kel", "C:\\KEL"},
      {"..\\..\\..\\x", "C:\\X"},
      {"..", "C:\\"},
      {".", "C:\\DOS"},
      {"c:\\kel\\.", "C:\\KEL"},
      {"c:\\kel\\", "C:\\KEL\\"},
      {"c:\\", "C:\\"},
      {"", "C:\\DOS\\"},
      {"Kelsw.Exe", "C:\\DOS\\KELSW.EXE"},
      {"c:\\kel\\sub\\..\\.\\x.exe", "C:\\KEL\\X.EXE"},
      {"1:\\kel", "1:\\KEL"},
      {"1:kel", "1:\\KEL"},  // no current directory to read
      {"q:kel", "Q:\\KEL"},  // nor on a drive that is not there
      {"c:\\\x82"
       "ab",
       "C:\\\x82"
       "AB"},  // only a to z change
      {"c:\\" + long76, "C:\\" + long76},
      {"kel\\" + std::string(75, 'b'), ("C:\\DOS\\KEL\\" + std::string(75, 'B')).substr(0, 79)},
  };
  std::vector<std::string> got;
  (void)RunPlatform([&] {
    for (const Case& c : cases) got.push_back(Str(ExpandName(Name(c.Name))));
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Full) << "name " << cases[i].Name;
}

// The root already ends in a backslash, so none may be added: "C:\" and not "C:\\", unlike C:\DOS,
// which needs one before the name.
TEST_F(PlatformDirectoriesTest, ExpandNameAtTheRoot) {
  SimSetCurrentDir("C:\\");
  std::string empty, name;
  (void)RunPlatform([&] {
    empty = Str(ExpandName(Name("")));
    name = Str(ExpandName(Name("kel")));
  });
  EXPECT_EQ(empty, "C:\\");
  EXPECT_EQ(name, "C:\\KEL");
}

// A name without a drive takes the current drive and that drive's own directory, not C:'s.
TEST_F(PlatformDirectoriesTest, ExpandNameOnAnotherCurrentDrive) {
  SimSetCurrentDrive('D');
  std::string got;
  (void)RunPlatform([&] { got = Str(ExpandName(Name("kel"))); });
  EXPECT_EQ(got, "D:\\WORK\\KEL");
}

TEST_F(PlatformDirectoriesTest, FindFirstSetsTheDosErrorStatus) {
  SimWriteFile("C:\\DOS\\PLAIN.EXE", "x");
  SimWriteFile("C:\\DOS\\HIDDEN.EXE", "x", 0x22);
  SimWriteFile("C:\\DOS\\SYSTEM.EXE", "x", 0x24);
  SimWriteFile("C:\\DOS\\RDONLY.EXE", "x", 0x21);
  SimMakeDir("C:\\DOS\\FOLDER.EXE");
  // Status 0 is a match, 18 no match and 3 a missing path. Hidden and system files and directories
  // match only if the mask asks for them; a read-only file is found even with mask 0.
  struct Case {
    const char* Name;
    uint8_t Mask;
    uint16_t Status;
  } cases[] = {
      {"PLAIN.EXE", 0x3F, 0},    {"plain.exe", 0, 0},          {"HIDDEN.EXE", 0x3F, 0}, {"HIDDEN.EXE", 0, 18},
      {"SYSTEM.EXE", 0x3F, 0},   {"RDONLY.EXE", 0, 0},         {"FOLDER.EXE", 0x3F, 0}, {"FOLDER.EXE", 0, 18},
      {"MISSING.EXE", 0x3F, 18}, {"C:\\NONE\\A.EXE", 0x3F, 3},
  };
  std::vector<uint16_t> got;
  (void)RunPlatform([&] {
    for (const Case& c : cases) {
      FindFirst(Name(c.Name), c.Mask);
      // The status is read straight after its own call, before the next FindFirst replaces it.
      got.push_back(DosErrorStatus());
    }
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Status) << cases[i].Name;
}

TEST_F(PlatformDirectoriesTest, MakeDirCodes) {
  SimWriteFile("C:\\FILE", "x");
  SimSetDrive('E', SimDriveState::NotReady);
  SimSetDrive('F', SimDriveState::Ready);
  SimSetWriteProtected('F', true);
  // The order matters: the first C:\NEW creates the directory that makes the second fail with 5.
  // An unready drive gives 152 and a write-protected one 150.
  struct Case {
    const char* Name;
    uint16_t Result;
  } cases[] = {
      {"C:\\NEW", 0}, {"C:\\NEW", 5},   {"C:\\FILE", 5},  {"C:\\NONE\\SUB", 3}, {"C:\\", 3},
      {"sub", 0},     {"E:\\KEL", 152}, {"F:\\KEL", 150}, {"Q:\\KEL", 3},
  };
  std::vector<uint16_t> got;
  (void)RunPlatform([&] {
    for (const Case& c : cases) {
      MakeDir(Name(c.Name));
      got.push_back(TakeIoResult());
    }
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Result) << cases[i].Name;
  EXPECT_TRUE(SimFind("C:\\NEW")->Directory);
  EXPECT_TRUE(SimFind("C:\\DOS\\SUB")->Directory);
  // A missing parent is not created on the way to the failed C:\NONE\SUB.
  EXPECT_FALSE(SimFind("C:\\NONE"));
}

TEST_F(PlatformDirectoriesTest, MakeDirLeavesAnEarlierCodeOnSuccess) {
  uint16_t code = 0;
  (void)RunPlatform([&] {
    // A pending code does not stop MakeDir, as it stops console writes: the directory is made and
    // the 7 is still there to take.
    SetIoResult(7);
    MakeDir(Name("C:\\FRESH"));
    code = TakeIoResult();
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(SimFind("C:\\FRESH"));
}

// The drive change stands even if the directory then fails: "d:\missing" gives 3 and leaves D:
// current. With an invalid drive nothing changes at all.
TEST_F(PlatformDirectoriesTest, ChangeDirSelectsTheDriveFirst) {
  SimMakeDir("D:\\KEL");
  SimMakeDir("C:\\DOS\\SUB");
  struct Case {
    const char* Name;
    uint16_t Result;
    uint8_t Drive;     // current afterwards, 0 = A:
    const char* CDir;  // C:'s current directory afterwards
    const char* DDir;
  } cases[] = {
      {"d:\\kel", 0, 3, "C:\\DOS", "D:\\KEL"},
      {"D:\\KEL\\", 0, 3, "C:\\DOS", "D:\\KEL"},
      {"d:", 0, 3, "C:\\DOS", "D:\\WORK"},                    // the drive alone
      {"d:\\missing", 3, 3, "C:\\DOS", "D:\\WORK"},           // drive selected, directory not
      {"q:\\kel", IoInvalidDrive, 2, "C:\\DOS", "D:\\WORK"},  // no Q:
      {"q:", IoInvalidDrive, 2, "C:\\DOS", "D:\\WORK"},
      {"1:\\kel", IoInvalidDrive, 2, "C:\\DOS", "D:\\WORK"},
      {"sub", 0, 2, "C:\\DOS\\SUB", "D:\\WORK"},
      {"c:\\", 0, 2, "C:\\", "D:\\WORK"},
      {"d:kel", 3, 3, "C:\\DOS", "D:\\WORK"},  // D:\WORK\KEL is not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drive and directories persist from one run to the next, so each case puts them back before
    // it starts.
    SimSetCurrentDrive('C');
    SimSetCurrentDir("C:\\DOS");
    SimSetCurrentDir("D:\\WORK");
    uint16_t result = 0xFFFF;
    (void)RunPlatform([&] {
      ChangeDir(Name(c.Name));
      result = TakeIoResult();
    });
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(CurrentDriveAfter(), c.Drive);
    EXPECT_EQ(SimCurrentDir('C'), c.CDir);
    EXPECT_EQ(SimCurrentDir('D'), c.DDir);
  }
}

TEST_F(PlatformDirectoriesTest, ChangeDirOnANotReadyDrive) {
  SimSetDrive('E', SimDriveState::NotReady);
  uint16_t result = 0;
  const SimRun run = RunPlatform([&] {
    ChangeDir(Name("E:\\KEL"));
    result = TakeIoResult();
  });
  // A normal exit shows that the unready drive came back as a code and did not end the program.
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(result, 152);
}

}  // namespace
