// scripts/demo --no-build against this build's distribution file, in a scratch folder: the
// installation it shows, the listing, the stops it explains, and the invocations it refuses.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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
  // Stays -1 if the command could not be started or was ended by a signal, which no expected
  // status equals.
  int Status = -1;
  std::string Output;  // stdout and stderr
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '' and still counts as
  // an argument.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Compares whole lines, so extra blanks at either end make a line differ. The tests use find
// instead where only part of a line is known.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);)
    if (each == line) return true;
  return false;
}

// Each test works in a new folder that serves the script both as current folder and as TMPDIR.
// Whatever a run leaves behind can then be found by ScratchRunsLeft, and TearDown removes it.
class DemoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "demo-command-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    // The name is copied to scratch_ once the folder exists.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    scratch_ = pattern;
  }
  void TearDown() override { fs::remove_all(scratch_); }

  static void NeedDosBox() {
    if (!fs::exists(fs::path(DEMO_BUILD_DIR) / "demo" / "kelvane-demo"))
      GTEST_SKIP() << "kelvane-demo is not built here (no DOSBox rig in this build)";
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
  }

  // scripts/demo --no-build with BUILD_DIR and TMPDIR set, no display (unless 'env' sets
  // one), no colours asked for.
  Outcome Demo(const std::vector<std::string>& args, const std::string& buildDir = DEMO_BUILD_DIR,
               const std::string& env = "") const {
    // env handles its -u options first and the assignments after them, so a DISPLAY given in 'env'
    // takes effect although the inherited one is dropped. 'env' goes in unquoted and must already
    // be in shell form.
    std::string command = "cd " + Quote(scratch_.string()) +
                          " && env -u DISPLAY -u KEEP_DOS_RUNS -u KEEP_DOSBOX_RUNS -u NO_COLOR" +
                          " BUILD_DIR=" + Quote(buildDir) + " TMPDIR=" + Quote(scratch_.string()) + " " + env +
                          " bash " + Quote(DEMO_SCRIPT) + " --no-build";
    // Quoting keeps the backslashes of DOS paths and hands on an empty answer as an argument of
    // its own.
    for (const auto& a : args) command += " " + Quote(a);
    return Shell(command);
  }

  // The command's stdout, and its stderr too unless told otherwise.
  static Outcome Shell(std::string command, bool withStderr = true) {
    // At the end of an && chain the redirection belongs to the last command, which in Demo is the
    // script.
    if (withStderr) command += " 2>&1";
    Outcome outcome;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.Output.append(buffer, n);
    // pclose waits for the command to end, so the status is final and the run has finished its own
    // cleaning up before a test looks at the folder.
    const int status = pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  // A run folder left in the scratch folder.
  bool ScratchRunsLeft() const {
    // The demo makes its run folders below TMPDIR. The parent folder may remain, so a dos-runs
    // that is empty counts as nothing left.
    const fs::path runs = scratch_ / "dos-runs";
    return fs::exists(runs) && !fs::is_empty(runs);
  }

  fs::path scratch_;
};

// The listing line of a file: the name in DIR's columns, then its size.
std::string Columns(const std::string& name, uintmax_t size) {
  const size_t dot = name.find('.');
  char line[64];
  // KEL.EXE with 12345 bytes gives "KEL", padded to 8 columns, "EXE", and the size right-aligned
  // in 9, with one blank between the columns. A name without a dot goes whole into the first
  // column. %ju fits the uintmax_t size.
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
  // The output goes into a pipe here, not to a terminal, so no escape sequence may appear.
  EXPECT_EQ(run.Output.find('\x1b'), std::string::npos) << "colours into a pipe";

  std::ifstream in(DIST_FILE, std::ios::binary);
  const std::vector<uint8_t> dist(std::istreambuf_iterator<char>(in), {});
  const LzhListing archive = ListLzhArchive(dist);
  // Seven members and the copy of KELSW.EXE itself make the eight files the listing counts further
  // down.
  ASSERT_EQ(archive.Entries.size(), 7u);
  // The newline in front ties the name to the start of a line, and the blank behind ends the size.
  // The date is left open here, because it is that of the build's own file.
  EXPECT_NE(run.Output.find("\n" + Columns("KELSW.EXE", dist.size()) + " "), std::string::npos);
  for (const LzhEntry& member : archive.Entries)
    EXPECT_NE(run.Output.find("\n" + Columns(member.Header.Name, member.Header.UnpackedSize) + " 12-05-90  12:00p\n"),
              std::string::npos)
        << member.Header.Name;
  EXPECT_NE(run.Output.find("        8 file(s)"), std::string::npos);
  // The banner scrolled off the DOS screen; the demo shows it above the final screen.
  EXPECT_TRUE(HasLine(run.Output, " Kelvane installation utility  - (Ctrl-break to exit)"));
  EXPECT_NE(run.Output.find("above the dotted line scrolled off its top"), std::string::npos);
  EXPECT_TRUE(HasLine(run.Output, "Color set in C:\\KEL\\KEL.EXE: the shipped color set"));
  EXPECT_TRUE(HasLine(run.Output, "   0  2Fh  white on green                8  4Fh  white on red"));
  EXPECT_NE(run.Output.find(" bytes: 7 members, "), std::string::npos);
  // The size comes from the file just read, so the figures shown must belong to this distribution
  // file and not to fixed text.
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
  // The first case answers with a relative name, which ends up below C:\DOWNLOAD, the second with
  // a full path. Between them they also cover both spellings of the colour option.
  for (const auto& c : cases) {
    const Outcome run = Demo(c.Args);
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(HasLine(run.Output, c.Directory));
    EXPECT_TRUE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
    // Comparing two booleans checks both ways: the line must be there for all white and must be
    // absent for the shipped colours.
    EXPECT_EQ(HasLine(run.Output, "    Switching to all-white color set."), c.AllWhite);
    EXPECT_NE(run.Output.find(c.AllWhite ? "KEL.EXE: all white\n" : "KEL.EXE: the shipped color set\n"),
              std::string::npos);
  }
}

// DOSBox drops the stamps the installer sets; the listing shows them as DOS would have them.
TEST_F(DemoCommandTest, KelswExeCarriesTheDateOfTheFileTheUserStarted) {
  NeedDosBox();
  const fs::path copy = scratch_ / "OLD.EXE";
  // A copy, so that setting the time below does not touch the build's file. It is called OLD.EXE,
  // yet the listing must show it as KELSW.EXE.
  fs::copy_file(DIST_FILE, copy);
  // The first entry is the access time and the second the modification time.
  const timespec times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  // The listing has no seconds, so 04:05:06 shows as 4:05a, and the year has two digits.
  const std::string line = Columns("KELSW.EXE", fs::file_size(copy)) + " 02-03-01   4:05a";
  // C:\DOWNLOAD is where the started file stands, so in the second round the installation goes
  // into its own folder.
  for (const char* dir : {"", "C:\\DOWNLOAD"}) {  // a copy, and the started file itself (patched)
    const Outcome run = Demo({"--dist", copy.string(), "--dir", dir});
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(HasLine(run.Output, line)) << line;
  }
}

// A stop ends the installer; a message after which it asks again leaves it waiting for
// an answer the demo does not have.
TEST_F(DemoCommandTest, AStopOrAQuestionAskedAgainShowsTheMessageAndFails) {
  NeedDosBox();
  struct {
    const char* Dir;
    const char* Says;
  } const cases[] = {
      {"C:\\NO\\SUCH", "demo: the installer stopped with \"Can`t create C:\\NO\\SUCH\""},
      {"D:\\KEL",
       "demo: the installer asked for the directory again after: \"400k free disk space required on "
       "drive D\"; the demo had no more answers"},
  };
  for (const auto& c : cases) {
    const Outcome run = Demo({"--dir", c.Dir});
    SCOPED_TRACE(run.Output);
    // Both ways of failing give status 1; the message tells them apart.
    EXPECT_EQ(run.Status, 1);
    // The whole line must match, quotes and directory included, so a message cut short or wrapped
    // would fail.
    EXPECT_TRUE(HasLine(run.Output, c.Says)) << c.Says;
    EXPECT_NE(run.Output.find("Hit any key to continue..."), std::string::npos) << "the screen with the message";
    // A run that failed must not show the text of a finished installation as well.
    EXPECT_FALSE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
    EXPECT_FALSE(ScratchRunsLeft());
  }
}

TEST_F(DemoCommandTest, KeepLeavesTheScratchDriveWithTheInstallationNamedOnce) {
  NeedDosBox();
  const Outcome run = Demo({"--keep"});
  SCOPED_TRACE(run.Output);
  ASSERT_EQ(run.Status, 0);
  // The path is cut out between this label and " (kept)". Its folder name is made up at run time,
  // so the test has to learn it from the output. The blanks in the label must match the demo's
  // columns exactly.
  const std::string marker = "  scratch drive C:   ";
  const size_t at = run.Output.find(marker);
  ASSERT_NE(at, std::string::npos);
  const size_t end = run.Output.find(" (kept)\n", at);
  ASSERT_NE(end, std::string::npos);
  const fs::path drive = run.Output.substr(at + marker.size(), end - at - marker.size());
  // The drive is one folder inside the run's folder; the result file read below stands in another,
  // "rig", beside it.
  const fs::path folder = drive.parent_path();
  EXPECT_EQ(folder.parent_path(), scratch_ / "dos-runs");
  // The search begins one character into the path just read, so that mention cannot match again
  // and any hit is a second one.
  EXPECT_EQ(run.Output.find(folder.string(), at + marker.size() + 1), std::string::npos) << "named more than once";
  EXPECT_NE(run.Output.find("\nKept: the scratch drive above"), std::string::npos);
  // The exit of the demo must not have removed these: the installed program and the file the
  // installer was started from.
  EXPECT_TRUE(fs::is_regular_file(drive / "KEL" / "KEL.EXE"));
  EXPECT_TRUE(fs::is_regular_file(drive / "DOWNLOAD" / "KELSW.EXE"));

  // dosscreen shows the kept result: plain into a pipe, the final screen or a snapshot.
  const std::string result = Quote((folder / "rig" / "RIG.OUT").string());
  const std::string dosscreen = Quote(DOSSCREEN);
  // Snapshots count from 0, so with two of them 1 is the last and 2 is refused. Status 1 stands
  // for a file that cannot give what was asked, 2 for a wrong command line.
  const struct {
    std::string Args;
    int Status;
    const char* Says;
  } cases[] = {
      {result, 0, "Type KEL to execute the Kelvane system\n"},
      {result + " --snapshot 1", 0, "(XXXX) <--- Can you see 4 X`s? (Y/N)\n"},
      {result + " --snapshot 2", 1, "holds 2 snapshots (0 to 1)"},
      {result + " --snapshot x", 2, "--snapshot needs a number"},
      {"", 2, "usage: dosscreen RESULTFILE"},
      {Quote(DEMO_SCRIPT), 1, "is not a rig result file"},
  };
  for (const auto& c : cases) {
    // With TERM=xterm the terminal type would allow colours, so their absence is due to the pipe.
    const Outcome screen = Shell("TERM=xterm " + dosscreen + " " + c.Args);
    EXPECT_EQ(screen.Status, c.Status) << c.Args;
    EXPECT_NE(screen.Output.find(c.Says), std::string::npos) << c.Args << "\n" << screen.Output;
    EXPECT_EQ(screen.Output.find('\x1b'), std::string::npos) << "colours into a pipe";
  }
}

// Ctrl-C while DOSBox runs: the run ends, the scratch folder goes, the status says why.
TEST_F(DemoCommandTest, CtrlCDuringTheRunRemovesTheScratchFolder) {
  NeedDosBox();
  // popen does not give out the process number, and the test needs it to send the signal. Hence
  // the pipe, fork and exec by hand instead of Demo.
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves through exec or _exit. Returning would run the rest of the test a second
  // time, with TearDown removing the folder under the parent. 126 and 127 follow the shell's
  // statuses for a command that could not be run.
  if (pid == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(output[0]);
    if (chdir(scratch_.c_str()) != 0) _exit(126);
    // The same surroundings as Demo sets up, as far as this run needs them: no display, nothing
    // kept, and the scratch folder as TMPDIR.
    unsetenv("DISPLAY");
    unsetenv("KEEP_DOS_RUNS");
    unsetenv("KEEP_DOSBOX_RUNS");
    setenv("BUILD_DIR", DEMO_BUILD_DIR, 1);
    setenv("TMPDIR", scratch_.c_str(), 1);
    execlp("bash", "bash", DEMO_SCRIPT, "--no-build", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent has to give up its own writing end, or read would never report the end of the
  // output and the loop below would hang.
  close(output[1]);
  std::string text;
  char buffer[4096];
  bool signalled = false;
  // Reading goes on after the signal, to collect the closing message. It ends when the last
  // process holding the writing end has closed it.
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
    // The line waited for may arrive in pieces, so the search runs over all the text so far and
    // not over the latest block.
    text.append(buffer, size_t(n));
    // The program (bash has exec'd it) says so just before DOSBox starts.
    if (!signalled && text.find("C:\\DOWNLOAD> KELSW  in headless DOSBox") != std::string::npos) {
      // The signal goes to this one process and not to a whole group, as a terminal's Ctrl-C
      // would. The flag keeps it to a single signal, however much output follows.
      kill(pid, SIGINT);
      signalled = true;
    }
  }
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  SCOPED_TRACE(text);
  // Without this, a run that ended before the awaited line appeared would be judged as if it had
  // been interrupted.
  ASSERT_TRUE(signalled);
  // 130 is 128 plus 2, the number of SIGINT. WIFEXITED requires that the program caught the signal
  // and left by itself, which it must do to clean up.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_NE(text.find("demo: interrupted by Ctrl-C (SIGINT); the scratch folder is removed"), std::string::npos);
  EXPECT_FALSE(ScratchRunsLeft());
}

// The build's KELVANE_DIST_DIR (absolute, or relative to the build folder) is where the
// demo takes the distribution file from: a build folder whose cache says so.
TEST_F(DemoCommandTest, TheDistributionFolderComesFromTheBuild) {
  NeedDosBox();
  // The relative round puts the files in out/here below the build folder, the absolute one in a
  // folder outside it.
  for (const bool relative : {false, true}) {
    const fs::path build = scratch_ / (relative ? "build-relative" : "build-absolute");
    const fs::path dist = relative ? build / "out" / "here" : scratch_ / "shipping";
    fs::create_directories(build / "demo");
    fs::create_directories(dist);
    // The link gives the made-up build folder a working program without building one there.
    fs::create_symlink(fs::path(DEMO_BUILD_DIR) / "demo" / "kelvane-demo", build / "demo" / "kelvane-demo");
    fs::copy_file(DIST_FILE, dist / "KELSW.EXE", fs::copy_options::overwrite_existing);
    // The first entry begins much like the one wanted and points nowhere, so a reader that takes
    // the wrong cache line fails.
    std::ofstream(build / "CMakeCache.txt")
        << "KELVANE_DEMO_OTHER:PATH=/nowhere\n"
        << "KELVANE_DIST_DIR:PATH=" << (relative ? "out/here/" : dist.string()) << "\n";
    const Outcome run = Demo({"--plain"}, build.string());
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 0);
    // The path is shown relative to the scratch folder, where the script runs: shipping/KELSW.EXE
    // in one round, build-relative/out/here/KELSW.EXE in the other. The cache entry's trailing
    // slash must not show up as a double one.
    EXPECT_NE(run.Output.find("  distribution file  " + fs::relative(dist, scratch_).string() + "/KELSW.EXE ("),
              std::string::npos);
    EXPECT_TRUE(HasLine(run.Output, "Type KEL to execute the Kelvane system"));
  }
}

// A file from elsewhere is checked, and the message says what is wrong with it.
TEST_F(DemoCommandTest, AFileThatIsNoDistributionFileIsRefusedForWhatItIs) {
  NeedDosBox();
  std::ifstream in(DIST_FILE, std::ios::binary);
  const std::string dist(std::istreambuf_iterator<char>(in), {});
  // The cases fail at different depths: no MZ at the start (4B 65 6C 76 is "Kelv"), a good start
  // with half the content gone, and no byte at all. The message has to name the one that applies.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Says;
  } cases[] = {
      {"notes.txt", "Kelvane notes\n", "notes.txt is not a DOS program: it starts with 4B 65 6C 76, not with \"MZ\""},
      {"HALF.EXE", dist.substr(0, dist.size() / 2),
       "HALF.EXE is a DOS program but not a sound Kelvane distribution file:"},
      {"EMPTY.EXE", "", "EMPTY.EXE is empty"},
      // A name that would set the terminal's colours reaches it escaped.
      {"RED\x1b[31m.EXE", "Kelvane notes\n", "RED\\x1B[31m.EXE is not a DOS program"},
  };
  for (const auto& c : cases) {
    std::ofstream(scratch_ / c.Name, std::ios::binary) << c.Bytes;
    const Outcome run = Demo({"--dist", (scratch_ / c.Name).string()});
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Output.find(std::string("demo: ") + c.Says), std::string::npos) << c.Says;
    // Advice to rebuild fits the build's own file, not one named with --dist.
    EXPECT_EQ(run.Output.find("rebuild"), std::string::npos) << "not the build's file";
    // This heading belongs to an installation that takes place; its absence shows that the file
    // was refused beforehand.
    EXPECT_EQ(run.Output.find("Kelvane installation in DOSBox"), std::string::npos);
    EXPECT_EQ(run.Output.find('\x1b'), std::string::npos);
  }
  // No regular file: refused for what it is, at once, before a byte is read.
  const fs::path fifo = scratch_ / "FIFO.EXE";
  // Opening a FIFO for reading waits until someone opens it for writing, which nobody does here,
  // and /dev/zero has no end. Reading either to find out what it is would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string File;
    std::string Says;
  } special[] = {
      {"/dev/zero", "demo: cannot read /dev/zero: it is a character device, not a regular file"},
      {fifo.string(), "FIFO.EXE: it is a FIFO, not a regular file"},
  };
  for (const auto& c : special) {
    const Outcome run = Demo({"--dist", c.File});
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Says;
  }
}

// An X server that accepts the connection and never answers: what made play mode hang.
class SilentServer {
 public:
  SilentServer() {
    // The address below stays zeroed apart from family and host, so the port is 0 and the system
    // picks a free one.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0 && ntohs(address.sin_port) >= 6000)
      display_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
  }
  ~SilentServer() { close(fd_); }
  const std::string& Display() const { return display_; }

 private:
  int fd_ = -1;
  // Stays empty if any step of the constructor failed, which the test checks before using it.
  std::string display_;
};

TEST_F(DemoCommandTest, RefusedInvocationsSayWhyBeforeAnyWork) {
  // Lives until the end of the test, so the port stays open while the cases run.
  const SilentServer silent;
  ASSERT_FALSE(silent.Display().empty());
  struct {
    std::vector<std::string> Args;
    bool EmptyBuild;
    std::string Env;
    int Status;
    std::string Says;
  } const cases[] = {
      {{"--play"}, false, "", 1, "demo: play mode needs a display, and $DISPLAY is not set"},
      {{"--play"},
       false,
       "DISPLAY=:59533",
       1,
       "demo: play mode needs a display, and no X server answers at $DISPLAY=:59533: nothing listens on "
       "/tmp/.X11-unix/X59533"},
      {{"--play"},
       false,
       "DISPLAY=" + silent.Display(),
       1,
       "no X server answers at $DISPLAY=" + silent.Display() +
           ": the connection is accepted but nothing answers within 3.0 s"},
      {{"--bogus"}, false, "", 2, "demo: unknown option: --bogus"},
      {{"--colour"}, false, "", 2, "demo: --colour needs a value"},
      {{}, true, "", 1, "is not built"},
  };
  for (const auto& c : cases) {
    // A steady clock is not moved by changes to the system time, so the measured span is real.
    const auto started = std::chrono::steady_clock::now();
    // Nothing creates "empty-build", so the script finds no program there.
    const Outcome run = Demo(c.Args, c.EmptyBuild ? (scratch_ / "empty-build").string() : DEMO_BUILD_DIR, c.Env);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    SCOPED_TRACE(run.Output);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Says;
    EXPECT_EQ(run.Output.find("Kelvane installation in DOSBox"), std::string::npos);
    // Leaves room for the 3.0 s the demo itself waits for a silent X server, but not for a run
    // that hangs.
    EXPECT_LT(seconds, 10) << "a refusal comes at once";
  }
}

// A build folder that cannot be written is said to be that before any step runs: not
// blamed on the packages, and no log of an earlier run shown as this one's.
TEST_F(DemoCommandTest, AnUnwritableBuildFolderIsRefusedForWhatItIs) {
  // A plain file in the folder's place fails for root as well, whereas a folder without write
  // permission would not stop root.
  const fs::path file = scratch_ / "not-a-folder";
  std::ofstream(file) << "a file where the build folder should be\n";
  // Goes around Demo because that adds --no-build, and this check concerns the run that would
  // build.
  const Outcome run = Shell("cd " + Quote(scratch_.string()) + " && env -u DISPLAY BUILD_DIR=" + Quote(file.string()) +
                            " bash " + Quote(DEMO_SCRIPT));
  SCOPED_TRACE(run.Output);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("demo: the build folder " + file.string() + "/ cannot be written"), std::string::npos);
  // Both spellings are looked for, since the word could open a step's heading or stand inside a
  // message.
  EXPECT_EQ(run.Output.find("Packages"), std::string::npos);
  EXPECT_EQ(run.Output.find("packages"), std::string::npos);
}

// The program behind the script has the usual command line of the host tools.
TEST_F(DemoCommandTest, TheDemoProgramsCommandLine) {
  NeedDosBox();
  const std::string program = Quote((fs::path(DEMO_BUILD_DIR) / "demo" / "kelvane-demo").string());
  const struct {
    const char* Args;
    int Status;
    const char* Says;
  } cases[] = {
      {"--help", 0, "usage: kelvane-demo [--dir ANSWER]"},
      {"--version", 0, "kelvane-demo (Kelvane installer tools) "},
      {"--bogus", 2, "kelvane-demo: unknown option --bogus"},
      {"--dir", 2, "kelvane-demo: option --dir needs a value"},
      {"surplus", 2, "kelvane-demo: unexpected operand: surplus"},
  };
  // The redirections are part of the command, so Shell is told not to add its own: a final 2>&1
  // would undo them. In "2>&1 >/dev/null" the order counts: stderr takes over the pipe first, then
  // stdout is thrown away, leaving stderr alone to read.
  for (const auto& c : cases) {
    // Help and version on stdout, a wrong command line on stderr alone.
    const Outcome run = Shell(program + " " + c.Args + (c.Status == 0 ? " 2>/dev/null" : " 2>&1 >/dev/null"), false);
    EXPECT_EQ(run.Status, c.Status) << c.Args;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Args << "\n" << run.Output;
  }
}

}  // namespace
