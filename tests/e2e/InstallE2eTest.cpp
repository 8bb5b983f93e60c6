// Real installations of dist/KELSW.EXE: the screen the user sees, the files left in the
// master directory, and the exit code. Built once per DOS (RIG_DOS): DOSBox, DOSBox-X and
// the DOSes on QEMU, where the drives are images: a C: of 300 KB (a folder drive as a
// diskette) is DOSBox's and DOSBox-X's only.
//
// DOSBox cannot show time stamps (5701h is ignored), read-only files or critical errors;
// those paths are covered on the simulated PC, on DOSBox-X (InstallXTest.cpp) and on QEMU
// (tests/qemu).

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

class InstallE2eTest : public DosTest {};

constexpr bool FolderDrives = !std::is_same_v<TheRun, QemuRun>;

// C: a 300 KB drive holding KELSW.EXE, D: a hard disk, KELSW.EXE started in C:'s root.
template <class Run>
void PrepareSmallC(Run& run) {
  if constexpr (FolderDrives) {
    run.Floppy('C', 300);
    run.Put('C', "KELSW.EXE", DIST_FILE);
    run.HardDisk('D');
    run.Program("KELSW.EXE");
  }
}

const std::string Banner = " Kelvane installation utility  - (Ctrl-break to exit)";
const std::string Dashes(66, '-');
const std::string Explanation1 = "This Setup procedure will copy approximately 400K bytes to the";
const std::string Explanation2 = "directory you name as the KEL master directory.";
const std::string PromptC = "K.E.L. master directory name? (Default=C:\\KEL): ";
const std::string PromptCRow = "K.E.L. master directory name? (Default=C:\\KEL):";  // as Row() trims it
const std::string Question = ") <--- Can you see 4 X`s? (Y/N) ";

TEST_F(InstallE2eTest, DefaultAnswersInstallEverythingIntoCKel) {
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_NE(result.Screen.FindRow("Installation complete, You are back in DOS..."), -1);
  EXPECT_NE(result.Screen.FindRow("Type KEL to execute the Kelvane system"), -1);

  EXPECT_EQ(run.Read('C', "KEL\\KELSW.EXE").value_or("").size(), fs::file_size(DIST_FILE));
  for (const char* name : Members) {
    const auto installed = run.Read('C', std::string("KEL\\") + name);
    ASSERT_TRUE(installed) << name;
    if (std::string(name) != "KEL.EXE") {
      EXPECT_EQ(*installed, ReadHost(fs::path(PRODUCT_DIR) / name)) << name;
    }
  }
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

TEST_F(InstallE2eTest, StartedWithoutItsFileInTheCurrentDirectoryStopsBeforeTheBanner) {
  auto run = NewRun();
  run.Put('C', "KELSW.EXE", DIST_FILE);
  run.Write('C', "DOWNLOAD\\README.TXT", "not the installer\r\n");
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("C:\\KELSW.EXE");
  run.Type("{Enter}");
  const std::vector<std::string> before = Tree(run.Folder('C'));
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(result.KeysRead, 1);

  ASSERT_EQ(result.Snapshots.size(), 1u);
  const DosScreen& wait = result.Snapshots[0];
  const std::string message = "KELSW.EXE must be in the current directory";
  ASSERT_EQ(MessageColumn(message), 17);
  EXPECT_EQ(NonBlankRows(wait),
            (std::vector<std::string>{"24:                 " + message, "25:                 " + HitAnyKey}));
  EXPECT_EQ(wait.CursorRow + 1, 25);
  EXPECT_EQ(wait.CursorColumn + 1, 17 + 26);
  EXPECT_EQ(Attr(wait, 17, 24), 0x0F);
  EXPECT_EQ(Attr(wait, 17, 25), 0x0F);
  // The key removes both rows.
  EXPECT_EQ(NonBlankRows(result.Screen), std::vector<std::string>{});
  EXPECT_EQ(result.Screen.CursorRow + 1, 24);
  EXPECT_EQ(result.Screen.CursorColumn + 1, 1);
  EXPECT_EQ(Tree(run.Folder('C')), before);
}

// Rows while nothing has scrolled, from the snapshots at the two prompts; then the whole
// screen of the finished run, scrolled up by two rows.
TEST_F(InstallE2eTest, CompleteRunShowsEachStageOnItsRows) {
  auto run = NewRun();
  PrepareInstallation(run, {"c:\\kel{Enter}", "Y{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 2u);

  const DosScreen& prompt = result.Snapshots[0];
  EXPECT_EQ(NonBlankRows(prompt), (std::vector<std::string>{"02: " + Banner, "03: " + Dashes, "05: " + Explanation1,
                                                            "06: " + Explanation2, "08: " + PromptCRow}));
  EXPECT_EQ(At(prompt, 1, 8, int(PromptC.size()) + 1), PromptC + " ");
  EXPECT_EQ(prompt.CursorRow + 1, 8);
  EXPECT_EQ(prompt.CursorColumn + 1, int(PromptC.size()) + 1);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(Attr(prompt, column, row), 0x0F) << "column " << column << " row " << row;

  const DosScreen& colours = result.Snapshots[1];
  EXPECT_EQ(
      NonBlankRows(colours, 8, 25),
      (std::vector<std::string>{"08: " + PromptC + "c:\\kel", "10: (XXXX" + Question.substr(0, Question.size() - 1)}));
  EXPECT_EQ(At(colours, 1, 10, 5 + int(Question.size()) + 1), "(XXXX" + Question + " ");
  EXPECT_EQ(colours.CursorRow + 1, 10);
  EXPECT_EQ(colours.CursorColumn + 1, 6 + int(Question.size()));
  const uint8_t crossAttributes[6] = {0x0F, 0x07, 0x0F, 0x2F, 0x4F, 0x0F};
  for (int column = 1; column <= 6; ++column)
    EXPECT_EQ(Attr(colours, column, 10), crossAttributes[column - 1]) << "column " << column;
  for (int column = 7; column <= 80; ++column) ASSERT_EQ(Attr(colours, column, 10), 0x0F) << "column " << column;

  std::vector<std::string> expected = {"01: " + Dashes,
                                       "03: " + Explanation1,
                                       "04: " + Explanation2,
                                       "06: " + PromptC + "c:\\kel",
                                       "08: (XXXX" + Question + "Y",
                                       "10: Copying files to C:\\KEL",
                                       "12: Unpacking system files"};
  const std::vector<std::string> rows = NonBlankRows(result.Screen);
  ASSERT_GE(rows.size(), 8u);
  // The extractor's title is its own; then one line per member, a dot per 4,096 bytes.
  expected.push_back(rows[7]);
  EXPECT_EQ(rows[7].substr(0, 4), "13: ");
  for (int i = 0; i < 7; ++i) {
    const size_t size = Product(Members[i]).size();
    expected.push_back(Numbered(15 + i, std::string(Members[i]) + " " + std::string((size + 4095) / 4096, '.')));
  }
  expected.push_back("23: Installation complete, You are back in DOS...");
  expected.push_back("24: Type KEL to execute the Kelvane system");
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(Attr(result.Screen, 2, 8), 0x07);
  EXPECT_EQ(Attr(result.Screen, 5, 8), 0x4F);
  EXPECT_EQ(result.Screen.CursorRow + 1, 25);
  EXPECT_EQ(result.Screen.CursorColumn + 1, 1);
}

// Ctrl-Break ends the run at once with exit code 255, "^C" at the cursor.
struct BreakCase {
  const char* Name;
  bool SmallC;  // C: a 300 KB floppy holding KELSW.EXE, D: a hard disk
  std::vector<std::string> Bursts;
  std::vector<std::string> Rows;  // non-blank rows of the final screen from row 7 on
  std::vector<std::string> NamesOnC;
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.Name; }

class CtrlBreakE2eTest : public InstallE2eTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CtrlBreakE2eTest, EndsWithExitCode255AndCaretC) {
  const BreakCase& c = GetParam();
  auto run = NewRun();
  if (c.SmallC) {
    PrepareSmallC(run);
  } else {
    PrepareInstallation(run);
  }
  for (const std::string& burst : c.Bursts) run.Type(burst);
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(255));
  EXPECT_EQ(result.BreaksRaised, 1);
  EXPECT_EQ(NonBlankRows(result.Screen, 7), c.Rows);
  EXPECT_EQ(result.Screen.CursorColumn + 1, 1);
  EXPECT_EQ(Names(run.Folder('C')), c.NamesOnC);
  if (c.SmallC) {
    EXPECT_EQ(Names(run.Folder('D')), std::vector<std::string>{});
  }
}

std::vector<BreakCase> OnThisDos(std::vector<BreakCase> cases) {
  if (!FolderDrives) std::erase_if(cases, [](const BreakCase& c) { return c.SmallC; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CtrlBreakE2eTest,
    ::testing::ValuesIn(OnThisDos({BreakCase{"AtTheDirectoryPrompt",
                                             false,
                                             {"c:\\ke{Break}"},
                                             {"08: " + PromptC + "c:\\ke^C"},
                                             {"DOWNLOAD/", "DOWNLOAD/KELSW.EXE"}},
                                   BreakCase{"AtTheColourQuestion",
                                             false,
                                             {"{Enter}", "ye{Break}"},
                                             {"08: " + PromptCRow, "10: (XXXX" + Question + "ye^C"},
                                             {"DOWNLOAD/", "DOWNLOAD/KELSW.EXE", "KEL/"}},
                                   // The line end after "^C" on row 25 scrolls the screen up one row.
                                   BreakCase{"AtTheKeyWaitOfABottomMessage",
                                             true,
                                             {"c:\\kel{Enter}", "{Break}"},
                                             {"07: K.E.L. master directory name? (Default=D:\\KEL): c:\\kel",
                                              "23:                  400k free disk space required on drive C",
                                              "24:                  " + HitAnyKey + "^C"},
                                             {"KELSW.EXE"}}})),
    [](const auto& info) { return std::string(info.param.Name); });

// The installer copy leaves the file alone when it is the very file in the master
// directory: the payload is then written out of it whole, and only the 40 bytes of the
// block change. The installed copy of an earlier installation works the same way.
struct SameFileCase {
  const char* Name;
  std::string Installer;
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.Name; }

class StartedFromTheMasterDirectoryE2eTest : public InstallE2eTest,
                                             public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(StartedFromTheMasterDirectoryE2eTest, KeepsItsFileAndInstalls) {
  auto run = NewRun();
  run.Write('C', "KEL\\KELSW.EXE", GetParam().Installer);
  run.StartIn('C', "\\KEL");
  run.Program("KELSW.EXE");
  run.Type("c:\\kel{Enter}");
  run.Type("Y{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));
  ExpectInstalled(run, 'C', "KEL", ShippedColourSet());
}

INSTANTIATE_TEST_SUITE_P(Files, StartedFromTheMasterDirectoryE2eTest,
                         ::testing::Values(SameFileCase{"Shipped", Dist().Bytes},
                                           SameFileCase{"InstalledBefore", PatchedSelf()}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A directory named KELSW.EXE passes the self lookup; the self-check cannot read it and
// judges nothing, so the run goes on, and the installer copy stops.
TEST_F(InstallE2eTest, DirectoryNamedKelswExeStopsTheInstallerCopy) {
  auto run = NewRun();
  run.Put('C', "KELSW.EXE", DIST_FILE);
  run.Write('C', "DOWNLOAD\\KELSW.EXE\\INSIDE.TXT", "a file in a directory\r\n");
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("C:\\KELSW.EXE");
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  run.Type("{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  EXPECT_TRUE(result.Snapshots[0].Contains("Kelvane installation utility"));
  const std::string message = "Copy NOT successful; installation halted";
  EXPECT_EQ(Row(result.Snapshots[2], 24), std::string(MessageColumn(message) - 1, ' ') + message);
  EXPECT_FALSE(result.Snapshots[2].Contains("damaged"));
  EXPECT_EQ(run.Read('C', "DOWNLOAD\\KELSW.EXE\\INSIDE.TXT"), "a file in a directory\r\n");
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

// A stop when the last lines of output stand on row 24: the message is written over them
// without clearing, and the key removes both rows. The long answer wraps onto a second row
// and the all-white lines add two more, so the extractor's last line reaches row 24; a
// directory named KEL.EXE, kept, makes the patch stage stop.
TEST_F(InstallE2eTest, StopMessageIsWrittenOverTheBottomRowsThenRemoved) {
  auto run = NewRun();
  PrepareInstallation(run,
                      {"c:\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\kel{Enter}", "N{Enter}", "N", "{Enter}"});
  fs::create_directories(run.Folder('C') / "KEL" / "KEL.EXE");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 4u);
  const DosScreen& wait = result.Snapshots[3];
  EXPECT_EQ(Row(wait, 23), "KEL.PCK .");
  EXPECT_EQ(Row(wait, 24), "KEL.XQT .                Incompatible KEL.EXE file");
  EXPECT_EQ(Row(wait, 25), "                         " + HitAnyKey);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(result.Screen, row), Row(wait, row)) << "row " << row;
  for (int row = 24; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(At(result.Screen, column, row, 1), " ") << "column " << column << " row " << row;
      ASSERT_EQ(Attr(result.Screen, column, row), 0x0F) << "column " << column << " row " << row;
    }
  EXPECT_EQ(result.Screen.CursorRow + 1, 24);
  EXPECT_EQ(result.Screen.CursorColumn + 1, 1);
}

}  // namespace
