// Real installations of dist/KELSW.EXE in DOSBox: the screen the user sees, the files
// left in the master directory, and the exit code.
//
// DOSBox cannot show time stamps (5701h is ignored), read-only files or critical errors;
// those paths are covered on the simulated PC.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/dosbox/DosBoxTest.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const char* const Members[] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",
                               "KEL.MNU",      "KEL.PCK",    "KEL.XQT"};

class InstallE2eTest : public DosBoxTest {
 protected:
  // C: holds C:\DOWNLOAD\KELSW.EXE and is the starting directory.
  static void Prepare(DosBoxRun& run) {
    run.HardDisk('C');
    run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
};

TEST_F(InstallE2eTest, DefaultAnswersInstallEverythingIntoCKel) {
  DosBoxRun run = NewRun();
  Prepare(run);
  run.Type("{Enter}");
  run.Type("Y{Enter}");
  const RunResult& result = run.Run();
  SCOPED_TRACE(result.Describe());
  ASSERT_EQ(result.Outcome, RunOutcome::Exited);
  EXPECT_EQ(result.ExitCode(), 0);
  EXPECT_NE(result.Screen.FindRow("Installation complete, You are back in DOS..."), -1);
  EXPECT_NE(result.Screen.FindRow("Type KEL to execute the Kelvane system"), -1);

  EXPECT_EQ(run.Read('C', "KEL\\KELSW.EXE").value_or("").size(), fs::file_size(DIST_FILE));
  for (const char* name : Members) {
    const auto installed = run.Read('C', std::string("KEL\\") + name);
    ASSERT_TRUE(installed) << name;
    if (std::string(name) != "KEL.EXE") EXPECT_TRUE(*installed == ReadHost(fs::path(PRODUCT_DIR) / name)) << name;
  }
  EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
}

}  // namespace
