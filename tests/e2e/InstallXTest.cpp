// Installations of the distribution file on DOSBox-X, for what DOSBox 0.74-3 cannot show:
// the time stamps the installer and the extractor set (on a FAT16 hard-disk image, read
// back with mtools), and read-only files (on DOSBox-X's folder drive, which refuses to
// write, create, truncate or (through our runner, as MS-DOS) delete them with 5).

#include <time.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/DosBoxXTest.h"
#include "tests/e2e/E2eSupport.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string MemberStamp = "1990-12-05 12:00:00";

// A host file's modification time in UTC (the rig's mtools and DOSBox-X run in UTC).
std::string Stamp(const fs::path& file) {
  std::error_code ec;
  const auto when = fs::last_write_time(file, ec);
  if (ec) return "(no file " + file.string() + ")";
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void SetStamp(const fs::path& file, const char* when) {
  std::tm tm{};
  strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
  const auto sys = std::chrono::system_clock::from_time_t(timegm(&tm));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

// A FAT16 hard disk C: holding what 'from' left on its C:, stamps included.
void CarryImage(const DosBoxRun& from, DosBoxRun& to) {
  const fs::path folder = to.HardDiskImage('C');
  const fs::path source = from.Folder('C');
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path target = folder / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
      fs::last_write_time(target, entry.last_write_time());
    }
  }
}

class InstallXTest : public DosBoxXTest {
 protected:
  static void Start(DosBoxRun& run) {
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
};

// The first installation on a FAT16 disk, then a second one over it with the user's
// KEL.MNU and KEL.XQT kept (N) and KEL.PCK replaced (Y).
TEST_F(InstallXTest, StampsOfAFirstAndASecondInstallation) {
  DosBoxRun first = NewRun();
  first.HardDiskImage('C');
  first.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  SetStamp(first.HostPath('C', "DOWNLOAD\\KELSW.EXE"), "1995-06-15 08:30:42");
  Start(first);
  first.Type("{Enter}");
  first.Type("Y{Enter}");
  {
    const Seen r(first);
    ASSERT_EQ(r.Ending(), ExitedWith(0));
    EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  }
  for (const char* name : Members) EXPECT_EQ(Stamp(first.HostPath('C', std::string("KEL\\") + name)), MemberStamp) << name;
  EXPECT_EQ(Stamp(first.HostPath('C', "KEL\\KELSW.EXE")), "1995-06-15 08:30:42");
  EXPECT_EQ(Stamp(first.HostPath('C', "DOWNLOAD\\KELSW.EXE")), "1995-06-15 08:30:42");
  // Patched in place, stamps kept.
  EXPECT_TRUE(first.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
  EXPECT_TRUE(first.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());

  DosBoxRun second = NewRun();
  CarryImage(first, second);
  second.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  SetStamp(second.HostPath('C', "DOWNLOAD\\KELSW.EXE"), "1996-07-08 09:10:12");
  for (const char* name : {"KEL.MNU", "KEL.PCK", "KEL.XQT"}) {
    second.Write('C', std::string("KEL\\") + name, std::string("the user's ") + name + "\r\n");
    SetStamp(second.HostPath('C', std::string("KEL\\") + name), "2001-02-03 04:05:06");
  }
  Start(second);
  second.Type("{Enter}");
  second.Type("Y{Enter}");
  second.Type("n");
  second.Type("y");
  second.Type("N");
  const Seen r(second);
  ASSERT_EQ(r.Ending(), ExitedWith(0));
  EXPECT_EQ(r.BurstsReleased, 5);
  EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
  for (const char* name : {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.PCK"})
    EXPECT_EQ(Stamp(second.HostPath('C', std::string("KEL\\") + name)), MemberStamp) << name;
  for (const char* name : {"KEL.MNU", "KEL.XQT"}) {
    EXPECT_EQ(Stamp(second.HostPath('C', std::string("KEL\\") + name)), "2001-02-03 04:05:06") << name;
    EXPECT_EQ(second.Read('C', std::string("KEL\\") + name), std::string("the user's ") + name + "\r\n");
  }
  EXPECT_EQ(Stamp(second.HostPath('C', "KEL\\KELSW.EXE")), "1996-07-08 09:10:12");
  EXPECT_TRUE(second.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
  EXPECT_TRUE(second.Read('C', "KEL\\KELSW.EXE") == PatchedSelf());
  EXPECT_FALSE(second.Read('C', "KEL\\KEL_INST.EXE"));
}

// ---- Read-only files on DOSBox-X's folder drive ----

class ReadOnlyXTest : public InstallXTest {};

TEST_F(ReadOnlyXTest, ReadOnlyKelInstExeStopsBeforeAnyProductFileIsDeleted) {
  DosBoxRun run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", "{Enter}"});
  run.Write('C', "KEL\\KEL_INST.EXE", std::string(1000, 'J'));
  run.ReadOnly('C', "KEL\\KEL_INST.EXE");
  for (const char* name : Replaced) run.Write('C', std::string("KEL\\") + name, std::string("old ") + name);
  const Seen r(run);
  ASSERT_EQ(r.Ending(), ExitedWith(0));
  ASSERT_EQ(r.Snapshots.size(), 3u);
  const std::string message = "Unable to begin unpacking";
  EXPECT_EQ(Row(r.Snapshots[2], 24), std::string(MessageColumn(message) - 1, ' ') + message);
  EXPECT_NE(r.Snapshots[2].FindRow(HitAnyKey), -1);
  EXPECT_EQ(run.Read('C', "KEL\\KEL_INST.EXE"), std::string(1000, 'J'));
  for (const char* name : Replaced) EXPECT_EQ(run.Read('C', std::string("KEL\\") + name), std::string("old ") + name);
}

// The installer cannot delete the old KEL.EXE; the extractor asks, cannot create it, and
// ends with exit code 1; the installer stops on that.
TEST_F(ReadOnlyXTest, ReadOnlyKelExeIsAskedForThenWriteErrorThenTheStop) {
  DosBoxRun run = NewRun();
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
  DosBoxRun run = NewRun();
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
