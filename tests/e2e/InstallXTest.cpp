// Installations of the distribution file on DOSBox-X, for what DOSBox 0.74-3 cannot show:
// the time stamps the installer and the extractor set (on a FAT16 hard-disk image, read
// back with mtools), and read-only files (on DOSBox-X's folder drive, which refuses to
// write, create, truncate or (through our runner, as MS-DOS) delete them with 5).

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/DosTest.h"
#include "tests/e2e/E2eSupport.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

class InstallXTest : public DosBoxXTest {
 protected:
  static void Start(DosRun& run) {
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
};

// The first installation on a FAT16 disk, then a second one over it with the user's
// KEL.MNU and KEL.XQT kept (N) and KEL.PCK replaced (Y).
TEST_F(InstallXTest, StampsOfAFirstAndASecondInstallation) {
  auto first = NewRun();
  auto second = NewRun();
  CheckTwoStampedInstallations(first, second);
}

// ---- Read-only files on DOSBox-X's folder drive ----

class ReadOnlyXTest : public InstallXTest {};

TEST_F(ReadOnlyXTest, ReadOnlyKelInstExeStopsBeforeAnyProductFileIsDeleted) {
  auto run = NewRun();
  PrepareInstallation(run);
  CheckReadOnlyKelInstExeStops(run);
}

// The installer cannot delete the old KEL.EXE; the extractor asks, cannot create it, and
// ends with exit code 1; the installer stops on that.
TEST_F(ReadOnlyXTest, ReadOnlyKelExeIsAskedForThenWriteErrorThenTheStop) {
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", "y", "{Enter}"});
  run.Write('C', "KEL\\KEL.EXE", Product("KEL.EXE"));
  run.ReadOnly('C', "KEL\\KEL.EXE");
  const Seen r(run);
  ASSERT_EQ(r.Ending(), ExitedWith(0));
  ASSERT_EQ(r.Snapshots.size(), 4u);
  const DosScreen& stop = r.Snapshots[3];
  EXPECT_EQ(RowWith(stop, "KEL.EXE "), "KEL.EXE Overwrite [Y/N] Y");
  EXPECT_NE(stop.FindRow("Write Error"), -1);
  EXPECT_EQ(RowWith(stop, "Write Error"), "Write Error");
  const std::string message = "Unable to unpack files";
  EXPECT_EQ(Row(stop, 24), std::string(MessageColumn(message) - 1, ' ') + message);
  // The extractor stopped at KEL.EXE: the members behind it are not there.
  EXPECT_EQ(Names(run.HostPath('C', "KEL")),
            (std::vector<std::string>{"DORVENAL.EXE", "KEL.EXE", "KELSW.EXE", "README.KEL"}));
  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == Product("KEL.EXE"));
}

struct MenuCase {
  const char* Name;
  const char* Answer;
  bool Installed;  // else: "Write Error", the members behind KEL.MNU missing, the stop
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.Name; }

class ReadOnlyMenuXTest : public ReadOnlyXTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ReadOnlyMenuXTest, ReadOnlyKelMnu) {
  const MenuCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", c.Answer});
  run.Write('C', "KEL\\KEL.MNU", "the user's menu\r\n");
  run.ReadOnly('C', "KEL\\KEL.MNU");
  if (!c.Installed) run.Type("{Enter}");
  const Seen r(run);
  ASSERT_EQ(r.Ending(), ExitedWith(0));
  const DosScreen& end = c.Installed ? r.Screen : r.Snapshots.back();
  EXPECT_EQ(r.Screen.Contains("Type KEL to execute the Kelvane system"), c.Installed);
  EXPECT_EQ(RowWith(end, "KEL.MNU "), std::string("KEL.MNU Overwrite [Y/N] ") + char(std::toupper(*c.Answer)));
  EXPECT_EQ(end.Contains("Write Error"), !c.Installed);
  EXPECT_EQ(end.Contains("Unable to unpack files"), !c.Installed);
  EXPECT_EQ(run.Read('C', "KEL\\KEL.MNU"), "the user's menu\r\n");
  EXPECT_EQ(run.Read('C', "KEL\\KEL.PCK").has_value(), c.Installed);
  EXPECT_EQ(run.Read('C', "KEL\\KEL.XQT").has_value(), c.Installed);
  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == (c.Installed ? PatchedKel(ShippedColourSet()) : Product("KEL.EXE")));
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOnlyMenuXTest,
                         ::testing::Values(MenuCase{"KeptWithN", "N", true}, MenuCase{"WriteErrorWithY", "y", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
