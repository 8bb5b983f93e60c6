// The master directory dialogue in DOSBox: the default drive, the free-space warning and
// the prompt drawn again, the names accepted and where the files land, and the stop when
// the directory cannot be entered.
//
// Left to the simulated PC: the exact 400,000-byte boundary (DOSBox sets free space in
// whole KB), drives that report a critical error, and current directories on drives other
// than the starting one (the rig sets only the starting drive's).

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

using namespace e2e;

namespace {

const std::string Prompt = "K.E.L. master directory name? ";

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// C: a floppy mount with this much free, KELSW.EXE in its root; D: a floppy mount, a hard
// disk of so many MB free, or not mounted (0).
struct DefaultCase {
  const char* Name;
  unsigned FreeC, FreeD;
  char RigDrive;
  std::string Default;  // what the prompt offers
  unsigned HardDiskD = 0;
};
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.Name; }

class DefaultDriveE2eTest : public DosBoxTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultDriveE2eTest, PromptOffersTheFirstDriveWithRoom) {
  const DefaultCase& c = GetParam();
  auto run = NewRun();
  run.Floppy('C', c.FreeC);
  if (c.FreeD) run.Floppy('D', c.FreeD);
  if (c.HardDiskD) run.HardDisk('D', c.HardDiskD);
  run.RigDrive(c.RigDrive);
  run.Put('C', "KELSW.EXE", DIST_FILE);
  run.Program("KELSW.EXE");
  run.Type("{Break}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(255));
  ASSERT_EQ(result.Snapshots.size(), 1u);
  const std::string shown = Prompt + c.Default;
  EXPECT_EQ(At(result.Snapshots[0], 1, 8, int(shown.size()) + 1), shown + " ");
  EXPECT_EQ(result.Snapshots[0].CursorColumn + 1, int(shown.size()) + 1);
}

// 391 KB is 400,384 bytes, 390 KB 399,360: the test is against 400,000, not 409,600.
// A: is never asked, so with the rig there only C: and D: count.
INSTANTIATE_TEST_SUITE_P(Drives, DefaultDriveE2eTest,
                         ::testing::Values(DefaultCase{"CWith391K", 391, 0, 'Y', "(Default=C:\\KEL): "},
                                           DefaultCase{"CWith390KDWith391K", 390, 391, 'Y', "(Default=D:\\KEL): "},
                                           DefaultCase{"NoDriveWithRoom", 300, 300, 'A', ""},
                                           // 4,194,243,072 bytes: more than a signed 32-bit count holds.
                                           DefaultCase{"DBeyondTwoGigabytes", 300, 0, 'A',
                                                       "(Default=D:\\KEL): ", 4000}),
                         [](const auto& info) { return std::string(info.param.Name); });

// C: has 307,200 bytes free and holds KELSW.EXE; D: has plenty, so the default is D:\KEL.
class SmallCE2eTest : public DosBoxTest {
 protected:
  // With the rig on A:, D: is left out: no drive qualifies.
  static void PrepareSmallC(DosBoxRun& run, char rigDrive = 'Y') {
    run.Floppy('C', 300);
    run.Put('C', "KELSW.EXE", DIST_FILE);
    if (rigDrive != 'A') run.HardDisk('D');
    run.RigDrive(rigDrive);
    run.Program("KELSW.EXE");
  }
};

struct RefusedCase {
  const char* Name;
  std::string Answer;
  char Drive;  // in the warning
  char RigDrive = 'Y';
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedAnswerE2eTest : public SmallCE2eTest, public ::testing::WithParamInterface<RefusedCase> {};

// The warning with its key wait, then the prompt again on the same row, nothing created.
TEST_P(RefusedAnswerE2eTest, WarnsAndAsksAgain) {
  const RefusedCase& c = GetParam();
  auto run = NewRun();
  PrepareSmallC(run, c.RigDrive);
  run.Type(c.Answer + "{Enter}");
  run.Type("{Enter}");
  run.Type("{Break}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(255));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  const std::string prompt = Prompt + (c.RigDrive == 'A' ? "" : "(Default=D:\\KEL): ");

  const DosScreen& warning = result.Snapshots[1];
  const std::string message = std::string("400k free disk space required on drive ") + c.Drive;
  ASSERT_EQ(MessageColumn(message), 18);
  EXPECT_EQ(NonBlankRows(warning, 8), (std::vector<std::string>{Numbered(8, TrimRight(prompt + c.Answer)),
                                                                Numbered(24, std::string(17, ' ') + message),
                                                                Numbered(25, std::string(17, ' ') + HitAnyKey)}));

  const DosScreen& again = result.Snapshots[2];
  EXPECT_EQ(At(again, 1, 8, 80), prompt + std::string(80 - prompt.size(), ' '));
  EXPECT_EQ(NonBlankRows(again, 9), std::vector<std::string>{});
  EXPECT_EQ(again.CursorRow + 1, 8);
  EXPECT_EQ(again.CursorColumn + 1, int(prompt.size()) + 1);
  EXPECT_EQ(Row(again, 3), std::string(66, '-'));

  EXPECT_EQ(Names(run.Folder('C')), std::vector<std::string>{"KELSW.EXE"});
  if (c.RigDrive != 'A') {
    EXPECT_EQ(Names(run.Folder('D')), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedAnswerE2eTest,
                         ::testing::Values(RefusedCase{"DriveCTooSmall", "c:\\kel", 'C'},
                                           RefusedCase{"RelativeOnC", "kel", 'C'},
                                           RefusedCase{"DriveNotMounted", "g:\\kel", 'G'},
                                           RefusedCase{"DigitForDrive", "1:\\kel", '1'},
                                           // No default: the empty answer is the current directory, C:\.
                                           RefusedCase{"EmptyWithoutDefault", "", 'C', 'A'}),
                         [](const auto& info) { return std::string(info.param.Name); });

// After the warning, the answer on D: installs there. Keys typed ahead at the warning's
// wait: two plain keys or one extended key are taken, the rest is the next answer.
struct TypedAheadCase {
  const char* Name;
  std::vector<std::string> Bursts;  // from the warning's wait to the colour question
};
void PrintTo(const TypedAheadCase& c, std::ostream* os) { *os << c.Name; }

class AnswerAfterWarningE2eTest : public SmallCE2eTest, public ::testing::WithParamInterface<TypedAheadCase> {};

TEST_P(AnswerAfterWarningE2eTest, InstallsOnD) {
  auto run = NewRun();
  PrepareSmallC(run);
  run.Type("c:\\kel{Enter}");
  for (const std::string& burst : GetParam().Bursts) run.Type(burst);
  run.Type("Y{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 2 + GetParam().Bursts.size());
  EXPECT_EQ(NonBlankRows(result.Snapshots.back(), 8),
            (std::vector<std::string>{"08: K.E.L. master directory name? (Default=D:\\KEL): d:\\kel",
                                      "10: (XXXX) <--- Can you see 4 X`s? (Y/N)"}));
  EXPECT_TRUE(result.Screen.Contains("Copying files to D:\\KEL"));
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));

  EXPECT_EQ(Names(run.Folder('C')), std::vector<std::string>{"KELSW.EXE"});
  ExpectInstalled(run, 'D', "KEL", ShippedColourSet());
}

INSTANTIATE_TEST_SUITE_P(Keys, AnswerAfterWarningE2eTest,
                         ::testing::Values(TypedAheadCase{"OneKey", {"{Space}", "d:\\kel{Enter}"}},
                                           TypedAheadCase{"TwoKeysTypedAhead", {"xyd:\\kel{Enter}"}},
                                           TypedAheadCase{"FunctionKey", {"{F1}d:\\kel{Enter}"}},
                                           TypedAheadCase{"CursorKey", {"{Down}d:\\kel{Enter}"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Answers that name a directory with room: where it is, as the copy line shows it, and
// that the files land there. C:\DOWNLOAD is the starting directory; D: is a second disk.
struct AcceptedCase {
  const char* Name;
  std::string Answer;
  std::string Target;  // as shown after "Copying files to "
  char Drive;
  std::string Folder;  // of the drive, DOS path, empty for the root
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.Name; }

class AcceptedAnswerE2eTest : public DosBoxTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedAnswerE2eTest, InstallsThere) {
  const AcceptedCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {c.Answer + "{Enter}", "Y{Enter}"});
  run.Write('C', "KEL\\USER.DAT", "the user's own file\r\n");  // an existing C:\KEL
  run.HardDisk('D');
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(RowWith(result.Screen, "Copying files to "), "Copying files to " + c.Target);
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));

  ExpectInstalled(run, c.Drive, c.Folder, ShippedColourSet());
  EXPECT_TRUE(run.Read('C', "DOWNLOAD\\KELSW.EXE") == Dist().Bytes);
  EXPECT_EQ(run.Read('C', "KEL\\USER.DAT"), "the user's own file\r\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, AcceptedAnswerE2eTest,
                         ::testing::Values(AcceptedCase{"SecondDrive", "d:\\kel", "D:\\KEL", 'D', "KEL"},
                                           AcceptedCase{"Relative", "kel", "C:\\DOWNLOAD\\KEL", 'C', "DOWNLOAD\\KEL"},
                                           AcceptedCase{"FromTheRoot", "\\kel", "C:\\KEL", 'C', "KEL"},
                                           AcceptedCase{"DotDot", "d:\\a\\..\\b", "D:\\B", 'D', "B"},
                                           AcceptedCase{"Root", "c:\\", "C:\\", 'C', ""},
                                           AcceptedCase{"ExistingDirectory", "", "C:\\KEL", 'C', "KEL"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A directory that cannot be entered after the attempt to make it.
struct CannotCreateCase {
  const char* Name;
  std::string Answer;
  std::string Target;
  std::vector<std::string> NamesOnC;  // afterwards, besides DOWNLOAD\KELSW.EXE
  std::string HostFile;               // a file on C: before the run, in the way
};
void PrintTo(const CannotCreateCase& c, std::ostream* os) { *os << c.Name; }

class CannotCreateE2eTest : public DosBoxTest, public ::testing::WithParamInterface<CannotCreateCase> {};

TEST_P(CannotCreateE2eTest, StopsWithTheName) {
  const CannotCreateCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {c.Answer + "{Enter}", "{Enter}"});
  if (!c.HostFile.empty()) run.Write('C', c.HostFile, "in the way\r\n");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 2u);
  const DosScreen& wait = result.Snapshots[1];
  const std::string message = "Can`t create " + c.Target;
  const int column = MessageColumn(message);
  if (message.size() <= 80 - size_t(column - 1)) {
    EXPECT_EQ(Row(wait, 24), std::string(column - 1, ' ') + message);
  } else {
    // It wraps onto row 25, where the key prompt covers the rest.
    EXPECT_EQ(Row(wait, 24), message.substr(0, 80));
  }
  EXPECT_EQ(Row(wait, 25), std::string(column - 1, ' ') + HitAnyKey);
  EXPECT_EQ(NonBlankRows(result.Screen, 23), std::vector<std::string>{});
  std::vector<std::string> names = {"DOWNLOAD/", "DOWNLOAD/KELSW.EXE"};
  names.insert(names.end(), c.NamesOnC.begin(), c.NamesOnC.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Names(run.Folder('C')), names);
  if (!c.HostFile.empty()) {
    EXPECT_EQ(run.Read('C', c.HostFile), "in the way\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, CannotCreateE2eTest,
                         ::testing::Values(CannotCreateCase{"ParentMissing", "c:\\new\\sub", "C:\\NEW\\SUB", {}, ""},
                                           CannotCreateCase{"FileOfThatName", "", "C:\\KEL", {"KEL"}, "KEL"},
                                           // 79 characters count: a 92-character message.
                                           CannotCreateCase{"LongestName",
                                                            "c:\\nope\\" + std::string(90, 'a'),
                                                            "C:\\NOPE\\" + std::string(71, 'A'),
                                                            {},
                                                            ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Line editing at the prompt: what the echo leaves on the row and the directory made.
struct EditingCase {
  const char* Name;
  std::string Keys;
  std::string Echo;
  std::string Made;  // the directory on C: afterwards
};
void PrintTo(const EditingCase& c, std::ostream* os) { *os << c.Name; }

class AnswerEditingE2eTest : public DosBoxTest, public ::testing::WithParamInterface<EditingCase> {};

TEST_P(AnswerEditingE2eTest, EchoAndDirectoryAgree) {
  const EditingCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {c.Keys + "{Enter}", "{Break}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(255));
  ASSERT_EQ(result.Snapshots.size(), 2u);
  EXPECT_EQ(Row(result.Snapshots[1], 8), "K.E.L. master directory name? (Default=C:\\KEL): " + c.Echo);
  EXPECT_EQ(Row(result.Snapshots[1], 9), "");
  EXPECT_EQ(Names(run.Folder('C')), (std::vector<std::string>{"DOWNLOAD/", "DOWNLOAD/KELSW.EXE", c.Made + "/"}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerEditingE2eTest,
    ::testing::Values(EditingCase{"Backspace", "c:\\kex{Bksp}l", "c:\\kel", "KEL"},
                      EditingCase{"CtrlS", "c:\\kex{Ctrl-S}l", "c:\\kel", "KEL"},
                      EditingCase{"BackspacePastTheStart", "x{Bksp}{Bksp}{Bksp}\\kel", "\\kel", "KEL"},
                      EditingCase{"Esc", "d:\\old{Esc}c:\\new", "c:\\new", "NEW"},
                      EditingCase{"CtrlA", "d:\\old{Ctrl-A}c:\\new", "c:\\new", "NEW"},
                      EditingCase{"ExtendedKeysIgnored", "c:\\{Left}{F1}{Del}kel", "c:\\kel", "KEL"},
                      EditingCase{"ControlCharactersIgnored", "c:\\k{Tab}e{Ctrl-Z}l{Ctrl-B}", "c:\\kel", "KEL"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
