// Installations of the distribution file on a real kernel, its FAT code and a real BIOS
// on QEMU, built once per DOS (FreeDOS, MS-DOS 4.00; both show the same): fresh ones
// answered Y and N, a second one over the first, one started from the diskette in A:, and
// read-only files set with mattrib. The stamps are
// read back from the disk image with mtools.

#include <string>
#include <vector>

#include "tests/qemu/QemuSupport.h"

using namespace e2e;
using namespace qemutest;

namespace {

class InstallQemuTest : public DosTest {};

struct FreshCase {
  const char* Name;
  const char* Answer;
  std::string Colours;
};
void PrintTo(const FreshCase& c, std::ostream* os) { *os << c.Name; }

class FreshQemuTest : public InstallQemuTest, public ::testing::WithParamInterface<FreshCase> {};

TEST_P(FreshQemuTest, InstallsCompletely) {
  const FreshCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run);
  SetStamp(run.HostPath('C', "DOWNLOAD\\KELSW.EXE"), "1995-06-15 08:30:42");
  run.Type("{Enter}");
  run.Type(std::string(c.Answer) + "{Enter}");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_EQ(r.EmulatorStatus, 1) << "QEMU was not ended by QUIT.COM";
  EXPECT_EQ(r.VectorsChanged, 0);
  EXPECT_EQ(DosPromptShown(r), "");
  EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  for (const char* name : Members)
    EXPECT_EQ(Stamp(run.HostPath('C', std::string("KEL\\") + name)), MemberStamp) << name;
  EXPECT_EQ(Stamp(run.HostPath('C', "KEL\\KELSW.EXE")), "1995-06-15 08:30:42");
  ExpectInstalled(run, 'C', "KEL", c.Colours);
}

INSTANTIATE_TEST_SUITE_P(Answers, FreshQemuTest,
                         ::testing::Values(FreshCase{"ColoursSeen", "Y", ShippedColourSet()},
                                           FreshCase{"ColoursNotSeen", "N", AllWhiteColourSet()}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A second installation over the first: KEL.MNU and KEL.XQT kept (N), KEL.PCK replaced (Y).
TEST_F(InstallQemuTest, SecondInstallationOverTheFirst) {
  auto first = NewRun();
  auto second = NewRun();
  CheckTwoStampedInstallations(first, second);
}

// Started from the diskette as from the prompt: A: current, "KELSW" given to FreeCOM,
// which finds KELSW.EXE; the default C:\KEL.
TEST_F(InstallQemuTest, StartedFromTheDisketteInA) {
  auto run = NewRun();
  run.FloppyImage('A');
  run.Put('A', "KELSW.EXE", DIST_FILE);
  run.HardDiskImage('C');
  run.StartIn('A', "\\");
  run.Program("A:\\COMMAND.COM", "/C KELSW");
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
  EXPECT_TRUE(run.Read('A', "KELSW.EXE") == Dist().Bytes);
}

// ---- Read-only files (mattrib +r on the image): FreeDOS refuses to write, truncate or
// delete them with error 5 ----

class ReadOnlyQemuTest : public InstallQemuTest {};

TEST_F(ReadOnlyQemuTest, ReadOnlyKelInstExeStopsBeforeAnyProductFileIsDeleted) {
  auto run = NewRun();
  PrepareInstallation(run);
  CheckReadOnlyKelInstExeStops(run);
}

struct ReadOnlyCase {
  const char* Name;
  const char* File;
  const char* Answer;
  bool Installed;  // else: "Write Error" after the file's question, the stop
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.Name; }

class ReadOnlyMemberQemuTest : public ReadOnlyQemuTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A read-only member the extractor asks for: kept with N; with Y it cannot be replaced.
TEST_P(ReadOnlyMemberQemuTest, IsAskedFor) {
  const ReadOnlyCase& c = GetParam();
  const std::string path = std::string("KEL\\") + c.File;
  auto run = NewRun();
  PrepareInstallation(run);
  run.Write('C', path, "the user's file\r\n");
  run.ReadOnly('C', path);
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  run.Type(c.Answer);
  if (!c.Installed) run.Type("{Enter}");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_EQ(DosPromptShown(r), "");
  const DosScreen& end = c.Installed ? r.Screen : r.Snapshots.back();
  EXPECT_EQ(r.Screen.Contains("Type KEL to execute the Kelvane system"), c.Installed);
  EXPECT_EQ(RowWith(end, std::string(c.File) + " "),
            std::string(c.File) + " Overwrite [Y/N] " + char(std::toupper(uint8_t(*c.Answer))));
  EXPECT_EQ(end.Contains("Write Error"), !c.Installed);
  EXPECT_EQ(end.Contains("Unable to unpack files"), !c.Installed);
  EXPECT_EQ(run.Read('C', path), "the user's file\r\n");
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOnlyMemberQemuTest,
                         ::testing::Values(ReadOnlyCase{"KelMnuKeptWithN", "KEL.MNU", "N", true},
                                           ReadOnlyCase{"KelMnuWriteErrorWithY", "KEL.MNU", "y", false},
                                           ReadOnlyCase{"KelExeWriteErrorWithY", "KEL.EXE", "y", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
