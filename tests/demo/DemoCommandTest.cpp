// scripts/demo --no-build against this build's distribution file, in a scratch folder: the
// installation it shows, the listing, the stops it explains, and the invocations it refuses.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lzh/LzhArchive.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int Status = -1;
  std::string Output;  // stdout and stderr
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);)
    if (each == line) return true;
  return false;
}

class DemoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "demo-command-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    scratch_ = pattern;
  }
  void TearDown() override { fs::remove_all(scratch_); }

  static void NeedDosBox() {
    if (!fs::exists(fs::path(DEMO_BUILD_DIR) / "demo" / "kelvane-demo"))
      GTEST_SKIP() << "kelvane-demo is not built here (no DOSBox rig in this build)";
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
  }

  // scripts/demo --no-build with BUILD_DIR and TMPDIR set, no display, no colours asked for.
  Outcome Demo(const std::vector<std::string>& args, const std::string& buildDir = DEMO_BUILD_DIR) const {
    std::string command = "cd " + Quote(scratch_.string()) + " && env -u DISPLAY -u KEEP_DOSBOX_RUNS -u NO_COLOR" +
                          " BUILD_DIR=" + Quote(buildDir) + " TMPDIR=" + Quote(scratch_.string()) + " bash " +
                          Quote(DEMO_SCRIPT) + " --no-build";
    for (const auto& a : args) command += " " + Quote(a);
    command += " 2>&1";
    Outcome outcome;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.Output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  // A DOSBox run folder left in the scratch folder.
  bool ScratchRunsLeft() const {
    const fs::path runs = scratch_ / "dosbox-runs";
    return fs::exists(runs) && !fs::is_empty(runs);
  }

  fs::path scratch_;
};

// The listing line of a file: the name in DIR's columns, then its size.
std::string Columns(const std::string& name, uintmax_t size) {
  const size_t dot = name.find('.');
  char line[64];
  std::snprintf(line, sizeof line, "%-8s %-3s %9ju", name.substr(0, dot).c_str(),
                dot == std::string::npos ? "" : name.substr(dot + 1).c_str(), size);
  return line;
}

TEST_F(DemoCommandTest, DefaultAnswersShowTheScreenTheEightFilesAndTheFigures) {
  NeedDosBox();
  const Outcome run = Demo({});
  SCOPED_TRACE(run.Output);
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(HasLine(run.Output, "Installation complete, You are back in DOS..."));
  EXPECT_TRUE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
  EXPECT_TRUE(HasLine(run.Output, " Directory of C:\\KEL"));
  EXPECT_EQ(run.Output.find('\x1b'), std::string::npos) << "colours into a pipe";

  std::ifstream in(DIST_FILE, std::ios::binary);
  const std::vector<uint8_t> dist(std::istreambuf_iterator<char>(in), {});
  const LzhListing archive = ListLzhArchive(dist);
  ASSERT_EQ(archive.Entries.size(), 7u);
  EXPECT_NE(run.Output.find("\n" + Columns("KELSW.EXE", dist.size()) + " "), std::string::npos);
  for (const LzhEntry& member : archive.Entries)
    EXPECT_NE(run.Output.find("\n" + Columns(member.Header.Name, member.Header.UnpackedSize) + " 12-05-90  12:00p\n"),
              std::string::npos)
        << member.Header.Name;
  EXPECT_NE(run.Output.find("        8 file(s)"), std::string::npos);
  EXPECT_NE(run.Output.find("(the shipped colour set)"), std::string::npos);
  EXPECT_NE(run.Output.find(std::to_string(dist.size()) + " bytes, checked by kelbuild verify"), std::string::npos);
  EXPECT_FALSE(ScratchRunsLeft());
}

TEST_F(DemoCommandTest, AnswersReachTheInstaller) {
  NeedDosBox();
  struct {
    std::vector<std::string> Args;
    const char* Directory;
    bool AllWhite;
  } const cases[] = {
      {{"--dir", "kv", "--colour", "N", "--plain"}, " Directory of C:\\DOWNLOAD\\KV", true},
      {{"--dir", "C:\\TOOLS", "--color", "yes"}, " Directory of C:\\TOOLS", false},
  };
  for (const auto& c : cases) {
    const Outcome run = Demo(c.Args);
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(HasLine(run.Output, c.Directory));
    EXPECT_TRUE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
    EXPECT_EQ(HasLine(run.Output, "    Switching to all-white color set."), c.AllWhite);
    EXPECT_NE(run.Output.find(c.AllWhite ? "(all white)" : "(the shipped colour set)"), std::string::npos);
  }
}

// DOSBox drops the stamps the installer sets; the listing shows them as DOS would have them.
TEST_F(DemoCommandTest, KelswExeCarriesTheDateOfTheFileTheUserStarted) {
  NeedDosBox();
  const fs::path copy = scratch_ / "OLD.EXE";
  fs::copy_file(DIST_FILE, copy);
  const timespec times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  const std::string line = Columns("KELSW.EXE", fs::file_size(copy)) + " 02-03-01   4:05a";
  for (const char* dir : {"", "C:\\DOWNLOAD"}) {  // a copy, and the started file itself (patched)
    const Outcome run = Demo({"--dist", copy.string(), "--dir", dir});
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(HasLine(run.Output, line)) << line;
  }
}

TEST_F(DemoCommandTest, AStopShowsTheMessageAndFails) {
  NeedDosBox();
  struct {
    const char* Dir;
    const char* Message;
  } const cases[] = {
      {"C:\\NO\\SUCH", "Can`t create C:\\NO\\SUCH"},
      {"D:\\KEL", "400k free disk space required on drive D"},
  };
  for (const auto& c : cases) {
    const Outcome run = Demo({"--dir", c.Dir});
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Output.find(std::string("demo: the installer stopped with \"") + c.Message + "\""), std::string::npos);
    EXPECT_NE(run.Output.find("Hit any key to continue..."), std::string::npos) << "the screen at the stop";
    EXPECT_FALSE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
    EXPECT_FALSE(ScratchRunsLeft());
  }
}

TEST_F(DemoCommandTest, KeepLeavesTheScratchDriveWithTheInstallation) {
  NeedDosBox();
  const Outcome run = Demo({"--keep"});
  SCOPED_TRACE(run.Output);
  ASSERT_EQ(run.Status, 0);
  const std::string marker = "The scratch drive stays in ";
  const size_t at = run.Output.find(marker);
  ASSERT_NE(at, std::string::npos);
  const size_t end = run.Output.find(';', at);
  const fs::path drive = run.Output.substr(at + marker.size(), end - at - marker.size());
  EXPECT_EQ(drive.parent_path().parent_path(), scratch_ / "dosbox-runs");
  EXPECT_TRUE(fs::is_regular_file(drive / "KEL" / "KEL.EXE"));
  EXPECT_TRUE(fs::is_regular_file(drive / "DOWNLOAD" / "KELSW.EXE"));
}

TEST_F(DemoCommandTest, RefusedInvocationsSayWhyBeforeAnyWork) {
  struct {
    std::vector<std::string> Args;
    bool EmptyBuild;
    int Status;
    const char* Says;
  } const cases[] = {
      {{"--play"}, false, 1, "demo: play mode needs a display, and $DISPLAY is not set"},
      {{"--bogus"}, false, 2, "demo: unknown option: --bogus"},
      {{"--colour"}, false, 2, "demo: --colour needs a value"},
      {{}, true, 1, "is not built"},
  };
  for (const auto& c : cases) {
    const Outcome run = Demo(c.Args, c.EmptyBuild ? (scratch_ / "empty-build").string() : DEMO_BUILD_DIR);
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_NE(run.Output.find(c.Says), std::string::npos);
    EXPECT_EQ(run.Output.find("Kelvane installation in DOSBox"), std::string::npos);
  }
}

}  // namespace
