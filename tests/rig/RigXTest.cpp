// The rig on DOSBox-X, with the probes of tests/rig/probes: key bursts and snapshots, the
// time limit, and what the runner carries back from the emulator's file system.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rig/RigProbes.h"
#include "tests/support/DosTest.h"

namespace fs = std::filesystem;

namespace {

using RigXTest = DosBoxXTest;

TEST_F(RigXTest, BurstIsTypedAheadAndTheNextComesAtTheWaitWithASnapshot) {
  auto run = NewRun();
  PrepareKeys(run);
  const Seen r(run);
  ASSERT_EQ(r.Ending(), ExitedWith(5));
  EXPECT_EQ(Rows(r.Screen, 6), KeysShown);
  ASSERT_EQ(r.Snapshots.size(), 3u);
  EXPECT_EQ(Rows(r.Snapshots[1], 3), (std::vector<std::string>{"w=0 k=1E61 b=0", "w=1 k=3062 b=0", "w=0"}));
}

TEST_F(RigXTest, HangingProgramTimesOut) {
  auto run = NewRun();
  run.Put('C', "HANG.COM", Probe("HANG.COM"));
  run.Program("C:\\HANG.COM");
  run.Timeout(3);
  const Seen r(run);
  EXPECT_EQ(r.Outcome, RunOutcome::TimedOut);
  EXPECT_EQ(r.EmulatorStatus, 124);  // the runner ended itself
  EXPECT_LT(r.Seconds, 8);
}

// A file the program left alone keeps its host time exactly and its missing write
// permission; a new file comes back; so do the files written on an image.
TEST_F(RigXTest, FilesComeBackAsDosLeftThem) {
  auto run = NewRun();
  run.Put('C', "FILL.COM", Probe("FILL.COM"));
  run.Write('C', "OLD\\KEEP.TXT", "kept");
  run.ReadOnly('C', "OLD\\KEEP.TXT");
  const fs::path keep = run.HostPath('C', "OLD\\KEEP.TXT");
  const auto when = fs::file_time_type(std::chrono::seconds(1234567891) + std::chrono::nanoseconds(123456789));
  fs::last_write_time(keep, when);
  run.FloppyImage('A');
  run.Write('A', "SUB\\KEEP.TXT", "kept");
  run.Program("C:\\FILL.COM", "A:\\SUB\\NEW.DAT");
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(fs::last_write_time(keep), when);
  EXPECT_EQ(fs::status(keep).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(run.Read('C', "OLD\\KEEP.TXT"), "kept");
  EXPECT_EQ(run.Read('A', "sub\\keep.txt").value_or("missing"), "kept");
  EXPECT_EQ(run.Read('A', "SUB\\NEW.DAT").value_or("").size(), 720000u);
}

}  // namespace
