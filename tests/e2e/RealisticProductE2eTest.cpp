// The realistic product (the real product's sizes: KEL.EXE of 149,792 bytes with its
// marker at 137,410, members and a payload above 64 KB) installed in DOSBox: a first
// installation, a second one over it, and a drive that fills up inside KEL.EXE. Offsets
// and counts above 65,535 meet the 16-bit code here: the patch at MainMarkerOffset, the
// extractor's sizes and CRCs, the installer's copies. Built once per DOS that can show it
// (RIG_DOS): DOSBox, and the DOSes on QEMU (tests/qemu), where the diskettes are images
// in A: and B:.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

using namespace e2e;

namespace {

constexpr uint32_t RealMarkerAt = 137410;  // KEL.EXE's marker length byte
constexpr uint32_t MinFreeBytes = 400000;  // what the installer asks of the drive
constexpr uint32_t Cluster = 512;          // of the 1.44 MB floppy image

uint32_t OnDisk(size_t bytes) { return uint32_t((bytes + Cluster - 1) / Cluster * Cluster); }

class RealisticProductE2eTest : public DosTest {};
constexpr bool OnQemu = std::is_same_v<TheRun, QemuRun>;
// The 1.44 MB diskette image that fills up: diskettes are in A: and B: only on QEMU.
constexpr char SmallDrive = OnQemu ? 'B' : 'D';
// A diskette in the drive, nothing on it: an image on QEMU, a folder mount on DOSBox.
template <class Run>
void AddDiskette(Run& run, char letter) {
  if constexpr (std::is_same_v<Run, QemuRun>)
    run.FloppyImage(letter);
  else
    run.Floppy(letter, 0);
}

void Measured(const char* what, double seconds) {
  std::printf("[ measured ] %s: %.1f s in %s\n", what, seconds, DosName(TheDos));
  ::testing::Test::RecordProperty(what, std::to_string(seconds));
}

#ifdef RIG_DOS_IS_DosBox  // once, not per DOS
// What the fixture has to be for the tests below to mean anything.
TEST(RealisticProduct, HasTheRealSizesAndAMarkerPast64K) {
  EXPECT_EQ(Product("KEL.EXE").size(), 149792u);
  EXPECT_EQ(Product("KEL.HLP").size(), 71188u);
  EXPECT_EQ(MainMarkerOffset(), RealMarkerAt + 1);
  EXPECT_EQ(Product("KEL.EXE").find(Marker, RealMarkerAt + 1), 144654u) << "the second marker";
  EXPECT_LT(Dist().PayloadOffset, 65536u);
  EXPECT_GT(Dist().Bytes.size() - Dist().PayloadOffset, 65535u) << "KEL_INST.EXE above 64 KB";
}
#endif

TEST_F(RealisticProductE2eTest, FirstInstallation) {
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(result.KeysRead, 3);  // no overwrite question
  Measured("first installation", result.Seconds);
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));
  for (const char* name : Members) EXPECT_EQ(RowWith(result.Screen, std::string(name) + " "), MemberLine(name));

  EXPECT_EQ(Names(run.HostPath('C', "KEL")), InstalledNames());
  const std::optional<std::string> kel = run.Read('C', "KEL\\KEL.EXE");
  ASSERT_TRUE(kel);
  EXPECT_TRUE(*kel == PatchedKel(ShippedColourSet())) << "KEL.EXE is not the product with its block patched";
  // The 57 bytes behind the marker at 137,410: MarkerOffset reads 137,411 (C3 18 02 00).
  EXPECT_EQ(kel->substr(RealMarkerAt, 7), Marker);
  const size_t block = layout::ConfigBlockAt(RealMarkerAt);
  EXPECT_EQ(kel->substr(block + layout::ProductData.Offset, layout::ProductData.Size),
            Dist().Block().substr(layout::ProductData.Offset, layout::ProductData.Size));
  EXPECT_EQ(kel->substr(block + layout::MarkerOffset.Offset, layout::MarkerOffset.Size),
            std::string("\xC3\x18\x02\x00", 4));
  EXPECT_EQ(kel->substr(block + layout::ColourTable.Offset, layout::ColourTable.Size), ShippedColourSet());
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  for (const char* name : Members)
    if (std::string(name) != "KEL.EXE") {
      EXPECT_TRUE(run.Read('C', std::string("KEL\\") + name) == Product(name)) << name;
    }
  EXPECT_TRUE(run.Read('C', "DOWNLOAD\\KELSW.EXE") == Dist().Bytes);
}

// As README.KEL tells the user: the diskette in A:, "A:" then "KELSW". The installer
// copies itself from the diskette to the hard disk.
TEST_F(RealisticProductE2eTest, InstallsFromADisketteStartedAsTheReadmeSays) {
  auto run = NewRun();
  AddDiskette(run, 'A');
  run.Put('A', "KELSW.EXE", DIST_FILE);
  run.HardDisk('C');
  run.StartIn('A', "\\");
  run.Program("KELSW.EXE");
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_TRUE(result.Screen.Contains("Copying files to C:\\KEL"));
  EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), InstalledNames());
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
}

// Over the first installation, with the all-white colour set this time: the four program
// and text files are replaced without a question, and the answers N, Y, N keep the user's
// KEL.MNU, replace KEL.PCK and keep KEL.XQT.
TEST_F(RealisticProductE2eTest, SecondInstallationOverTheFirst) {
  auto first = NewRun();
  ASSERT_NO_FATAL_FAILURE(InstallFirst(first));

  auto second = NewRun();
  CarryDrive(first, 'C', second);
  WriteUsersFiles(second);
  second.StartIn('C', "\\DOWNLOAD");
  second.Program("KELSW.EXE");
  second.Type("{Enter}");
  second.Type("N{Enter}");
  second.Type("N");
  second.Type("y");
  second.Type("n");
  const Seen result(second);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  Measured("second installation", result.Seconds);
  ExpectSecondInstallation(second, result, AllWhiteColourSet());
}

// A drive with the 400,000 bytes free that the installer asks for: the realistic product
// needs more at its peak (the build warns), and the disk fills while the extractor writes
// KEL.EXE. The extractor drops the part it wrote and stops; the installer stops with
// "Unable to unpack files"; what was unpacked before stays, and the disk is sound.
TEST_F(RealisticProductE2eTest, DriveFillsUpInsideKelExe) {
  // Before KEL.EXE: the directory, the installer's copy, KEL_INST.EXE and two members.
  const uint32_t before = Cluster + OnDisk(Dist().Bytes.size()) + OnDisk(Dist().Payload().size()) +
                          OnDisk(Product("DORVENAL.EXE").size()) + OnDisk(Product("README.KEL").size());
  ASSERT_GT(MinFreeBytes, before + 4096) << "the disk would fill before KEL.EXE";
  ASSERT_LT(MinFreeBytes + Cluster, before + Product("KEL.EXE").size() - 4096) << "KEL.EXE would fit";

  auto run = NewRun();
  PrepareInstallation(run, {std::string(1, char(SmallDrive | 0x20)) + ":\\kel{Enter}", "Y{Enter}", "{Enter}"});
  run.FloppyImage(SmallDrive, 1440, MinFreeBytes);
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  const DosScreen& wait = result.Snapshots[2];
  EXPECT_EQ(Row(wait, 24), std::string(26, ' ') + "Unable to unpack files");
  EXPECT_EQ(Row(wait, 25), std::string(26, ' ') + HitAnyKey);
  const int kelRow = wait.FindRow("KEL.EXE .");
  ASSERT_GE(kelRow, 0);
  const std::string dots = wait.Row(kelRow).substr(8);
  EXPECT_GT(dots.size(), 1u);
  EXPECT_LT(dots.size(), MemberLine("KEL.EXE").size() - 8) << "KEL.EXE was written whole";
  EXPECT_EQ(wait.FindRow("Write Error"), kelRow + 1);
  EXPECT_EQ(wait.FindRow("KEL.HLP"), -1);

  EXPECT_EQ(Names(run.HostPath(SmallDrive, "KEL")), Sorted({"DORVENAL.EXE", "KELSW.EXE", "README.KEL"}));
  EXPECT_TRUE(run.Read(SmallDrive, "KEL\\KELSW.EXE") == Dist().Bytes);
  for (const char* name : {"DORVENAL.EXE", "README.KEL"})
    EXPECT_TRUE(run.Read(SmallDrive, std::string("KEL\\") + name) == Product(name)) << name;

  // The file system on the image holds no lost or cross-linked clusters.
  const std::string check = "fsck.fat -n '" + run.ImageFile(SmallDrive).string() + "' >'" +
                            (run.Directory() / "fsck.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadHost(run.Directory() / "fsck.log");
}

}  // namespace
