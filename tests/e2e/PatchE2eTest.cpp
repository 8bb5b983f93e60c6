// The configuration blocks in DOSBox: the colour answer as it reaches KEL.EXE, the
// installed KEL.EXE showing the block it was given, the 40 bytes written into KELSW.EXE,
// and the marker checks that stop the installation.
//
// Left to the simulated PC: the files' time stamps kept across the patch (DOSBox ignores
// 5701h), and a write that fails after the marker check (no read-only files, no critical
// errors here).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

using namespace e2e;

namespace {

const std::string Question = "(XXXX) <--- Can you see 4 X`s? (Y/N) ";
const std::string WhiteLine1 = "    Switching to all-white color set.";
const std::string WhiteLine2 = "    Go to KEL SETUP/COLOR to see if you may customize colors";

class PatchE2eTest : public DosTest {};

struct ColourCase {
  const char* Name;
  std::string Answer;
  bool Seen;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.Name; }

class ColourAnswerE2eTest : public PatchE2eTest, public ::testing::WithParamInterface<ColourCase> {};

// Only an answer beginning with Y or y keeps the shipped colours; KELSW.EXE keeps its own
// colour table whatever the answer.
TEST_P(ColourAnswerE2eTest, ChoosesTheColourSetOfKelExe) {
  const ColourCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", c.Answer + "{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));

  const int question = result.Screen.FindRow(Question);
  ASSERT_GE(question, 0);
  std::string echo = Question + c.Answer;
  while (echo.back() == ' ') echo.pop_back();
  EXPECT_EQ(result.Screen.Row(question), echo);
  std::vector<std::string> next = {result.Screen.Row(question + 1), result.Screen.Row(question + 2),
                                   result.Screen.Row(question + 3)};
  if (c.Seen) {
    EXPECT_EQ(next, (std::vector<std::string>{"", "Copying files to C:\\KEL", ""}));
  } else {
    EXPECT_EQ(next, (std::vector<std::string>{WhiteLine1, WhiteLine2, ""}));
  }
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));

  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == PatchedKel(c.Seen ? ShippedColourSet() : AllWhiteColourSet()));
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
}

INSTANTIATE_TEST_SUITE_P(Answers, ColourAnswerE2eTest,
                         ::testing::Values(ColourCase{"Y", "Y", true}, ColourCase{"LowerY", "y", true},
                                           ColourCase{"Yes", "yes", true}, ColourCase{"YesPlease", "Yes please", true},
                                           ColourCase{"LongerThanEleven", "Yxxxxxxxxxxxxxxxxxxx", true},
                                           ColourCase{"N", "N", false}, ColourCase{"LowerN", "n", false},
                                           ColourCase{"X", "X", false}, ColourCase{"Empty", "", false},
                                           ColourCase{"BlankFirst", " Y", false}, ColourCase{"NoThenYes", "nY", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The installed KEL.EXE, run in a second DOSBox run on the same disk, shows the offset it
// was given, finds that it names its own marker, and draws its colours.
struct ProductCase {
  const char* Name;
  std::string Answer;
  std::string Colours;
  std::string SetName;
};
void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.Name; }

class InstalledKelE2eTest : public PatchE2eTest, public ::testing::WithParamInterface<ProductCase> {};

std::string Hex(uint32_t value, int digits) {
  std::string text;
  for (int i = digits - 1; i >= 0; --i) text += "0123456789ABCDEF"[(value >> (4 * i)) & 15];
  return text;
}

// A second run on the drive that `install` left: the installed KEL.EXE, up to its key.
void PrepareInstalledKel(DosRun& install, DosRun& kel) {
  CarryDrive(install, 'C', kel);
  kel.StartIn('C', "\\KEL");
  kel.Program("KEL.EXE");
  kel.Type("{Enter}");
}

TEST_P(InstalledKelE2eTest, ShowsTheBlockTheInstallerWrote) {
  const ProductCase& c = GetParam();
  auto install = NewRun();
  ASSERT_NO_FATAL_FAILURE(InstallFirst(install, c.Answer));

  auto kel = NewRun();
  PrepareInstalledKel(install, kel);
  const Seen result(kel);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  const DosScreen& screen = result.Screen;

  std::string product;
  for (char ch : Dist().Block().substr(layout::ProductData.Offset, layout::ProductData.Size))
    product += ch >= ' ' && ch <= '~' ? ch : '.';
  while (!product.empty() && product.back() == ' ') product.pop_back();
  const uint32_t offset = MainMarkerOffset();
  EXPECT_EQ(Row(screen, 3), "  Product data   " + product);
  EXPECT_EQ(Row(screen, 4), "  Marker offset  " + std::to_string(offset) + " (" + Hex(offset, 8) + "h)");
  EXPECT_EQ(Row(screen, 5), "  Installed      yes: offset names this file's marker");
  EXPECT_EQ(Row(screen, 6), "  Marker         intact");
  EXPECT_EQ(Row(screen, 8), "  Color set      " + c.SetName);
  for (int i = 0; i < 16; ++i) {
    const int column = i < 8 ? 5 : 43, row = 10 + i % 8;
    const uint8_t colour = uint8_t(c.Colours[i]);
    for (int cell = column + 4; cell < column + 13; ++cell)
      EXPECT_EQ(Attr(screen, cell, row), colour) << "entry " << i << ", column " << cell;
    EXPECT_EQ(At(screen, column + 15, row, 3), Hex(colour, 2) + "h") << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, InstalledKelE2eTest,
                         ::testing::Values(ProductCase{"Seen", "Y", ShippedColourSet(), "shipped"},
                                           ProductCase{"NotSeen", "N", AllWhiteColourSet(), "all white"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A builder's numbered copy (kelbuild copy --serials) with a licensee and a colour set of
// their own installs, and the installed KEL.EXE shows both.
TEST_F(PatchE2eTest, ANumberedCopyCarriesTheBuildersDataAndColoursIntoKelExe) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kelvane-copies.XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  const std::string colours = "1F,2E,3D,4C,5B,6A,79,1E,2D,3C,4B,5A,69,78,0F,70";
  const std::string command = std::string("'") + KELBUILD +
                              "' copy --quiet --product-data 'Kelvane 1.0  Ada Lovelace  No. ###' --colours " +
                              colours + " --serials 41-42 '" + DIST_FILE + "' '" + folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(folder / "042" / "KELSW.EXE", std::ios::binary);
  const std::string copy{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove_all(folder);
  ASSERT_FALSE(copy.empty());

  auto install = NewRun();
  PrepareInstallation(install, copy, {"{Enter}", "Y{Enter}"});
  {
    const Seen installed(install);
    ASSERT_EQ(installed.Ending(), ExitedWith(0));
    EXPECT_TRUE(installed.Screen.Contains("Type KEL to execute the Kelvane system"));
  }
  auto kel = NewRun();
  PrepareInstalledKel(install, kel);
  const Seen result(kel);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(Row(result.Screen, 3), "  Product data   Kelvane 1.0  Ada Lovelace  No. 042");
  EXPECT_EQ(Row(result.Screen, 5), "  Installed      yes: offset names this file's marker");
  EXPECT_EQ(Row(result.Screen, 8), "  Color set      custom");
  for (int i = 0; i < 16; ++i) {
    const int column = i < 8 ? 5 : 43, row = 10 + i % 8;
    const uint8_t colour = uint8_t(std::stoi(colours.substr(size_t(i) * 3, 2), nullptr, 16));
    EXPECT_EQ(Attr(result.Screen, column + 4, row), colour) << "entry " << i;
  }
}

// KELSW.EXE in the master directory without the marker: KEL.EXE is patched, then the
// installer's copy fails the check and is deleted. The program run is C:\OTHER\KELSW.EXE;
// the one in the current directory C:\KEL is the damaged copy, and its payload serves.
struct SelfMarkerCase {
  const char* Name;
  size_t At;  // from the marker's length byte
  char Byte;
};
void PrintTo(const SelfMarkerCase& c, std::ostream* os) { *os << c.Name; }

class SelfMarkerE2eTest : public PatchE2eTest, public ::testing::WithParamInterface<SelfMarkerCase> {};

// The installer started from elsewhere finds this damaged KELSW.EXE in the current
// directory: its self-check refuses it before anything is written, so the patch stage's
// own check of KELSW.EXE (tested on the simulated PC) is never reached this way.
TEST_P(SelfMarkerE2eTest, StopsAtTheSelfCheck) {
  const SelfMarkerCase& c = GetParam();
  std::string damaged = Dist().Bytes;
  damaged[Dist().SelfMarkerOffset - 1 + c.At] = c.Byte;
  auto run = NewRun();
  run.Put('C', "OTHER\\KELSW.EXE", DIST_FILE);
  run.Write('C', "KEL\\KELSW.EXE", damaged);
  run.StartIn('C', "\\KEL");
  run.Program("C:\\OTHER\\KELSW.EXE");
  run.Type("{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_NO_FATAL_FAILURE(ExpectSelfCheckStop(result));
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), std::vector<std::string>{"KELSW.EXE"});
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == damaged);
}

INSTANTIATE_TEST_SUITE_P(Damage, SelfMarkerE2eTest,
                         ::testing::Values(SelfMarkerCase{"LengthByte", 0, '\x05'},
                                           SelfMarkerCase{"FirstCharacter", 1, '+'},
                                           SelfMarkerCase{"LastBlank", 6, '_'}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A directory named KEL.EXE in the master directory cannot be deleted before the extractor
// runs. Kept (N), the patch stage cannot open it; replaced (Y), the extractor cannot create
// the file and stops. KELSW.EXE stays unpatched either way.
struct KelDirectoryCase {
  const char* Name;
  std::string Answer;
  std::string Message;
  std::vector<std::string> Names;  // in C:\KEL afterwards
};
void PrintTo(const KelDirectoryCase& c, std::ostream* os) { *os << c.Name; }

class KelDirectoryE2eTest : public PatchE2eTest, public ::testing::WithParamInterface<KelDirectoryCase> {};

TEST_P(KelDirectoryE2eTest, StopsTheInstallation) {
  const KelDirectoryCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", c.Answer, "{Enter}"});
  fs::create_directories(run.Folder('C') / "KEL" / "KEL.EXE");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 4u);
  const DosScreen& wait = result.Snapshots[3];
  EXPECT_EQ(At(wait, MessageColumn(c.Message), 24, int(c.Message.size())), c.Message);
  const int row = wait.FindRow("KEL.EXE ");
  ASSERT_GE(row, 0);
  EXPECT_EQ(wait.Text(row, 0, 26), "KEL.EXE Overwrite [Y/N] " + c.Answer + " ");
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), Sorted(c.Names));
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == Dist().Bytes);
  for (const std::string& name : c.Names)
    if (name != "KEL.EXE/" && name != "KELSW.EXE") {
      EXPECT_TRUE(run.Read('C', "KEL\\" + name) == Product(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KelDirectoryE2eTest,
                         ::testing::Values(KelDirectoryCase{"Kept",
                                                            "N",
                                                            "Incompatible KEL.EXE file",
                                                            {"DORVENAL.EXE", "KEL.EXE/", "KEL.HLP", "KEL.MNU",
                                                             "KEL.PCK", "KEL.XQT", "KELSW.EXE", "README.KEL"}},
                                           KelDirectoryCase{"Replaced",
                                                            "Y",
                                                            "Unable to unpack files",
                                                            {"DORVENAL.EXE", "KEL.EXE/", "KELSW.EXE", "README.KEL"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
