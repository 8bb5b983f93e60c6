// Installations of the distribution file on FreeDOS (a real kernel and BIOS on QEMU).

#include <filesystem>
#include <string>

#include "tests/support/FreeDosTest.h"
#include "tests/e2e/E2eSupport.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

class InstallFreeDosTest : public FreeDosTest {};

TEST_F(InstallFreeDosTest, Fresh) {
  DosBoxRun run = NewRun();
  run.HardDiskImage('C');
  run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("KELSW.EXE");
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  const RunResult& r = run.Run();
  SCOPED_TRACE(r.Describe());
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_TRUE(r.Screen.Contains("Type KEL to execute the Kelvane system"));
}

}  // namespace
