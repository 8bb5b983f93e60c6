// kellzh x while the disk changes under it and when it is stopped: a folder swapped for
// a link to elsewhere mid-run, Ctrl-C and SIGTERM in the middle of a large member.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;

namespace {

// The level-2 header of a member stored as it is (-lh0-), quick to make by the thousand.
std::vector<uint8_t> StoredHeader(const std::string& name, uint32_t size, uint16_t crc) {
  LzhMemberHeader header;
  header.Method = "-lh0-";
  header.PackedSize = header.UnpackedSize = size;
  header.UnixTime = 660000000;
  header.Crc = crc;
  header.Name = name;
  return WriteLzhLevel2Header(header);
}

std::vector<uint8_t> StoredMember(const std::string& name, const std::string& text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<uint8_t> bytes = StoredHeader(name, uint32_t(text.size()), Crc16Update(0, data, uint32_t(text.size())));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Regular files under `folder`, links not followed.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (fs::symlink_status(entry.path()).type() == fs::file_type::regular) files.push_back(entry.path());
  return files;
}

// Swaps `folder` for a link to `elsewhere` and back as fast as it can, until killed or
// after a minute. Every step may fail (kellzh makes the folder again meanwhile): it goes on.
pid_t StartSwapping(const fs::path& folder, const fs::path& elsewhere) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const std::string away = folder.string() + ".AWAY";
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < end) {
    if (rename(folder.c_str(), away.c_str()) != 0) continue;
    (void)!symlink(elsewhere.c_str(), folder.c_str());
    (void)!unlink(folder.c_str());
    (void)!rename(away.c_str(), folder.c_str());
  }
  _exit(0);
}

}  // namespace

// Members alternate between two folders, so that every one of them walks its way down
// again while A is being swapped for a link to a folder outside the target (which holds
// a B, for writes through the link to land in). Each member is either written inside
// the target (perhaps into A while it stands under its other name) or refused.
TEST(KelLzhWriteSafety, AFolderSwappedForALinkLeadsNoWriteOutside) {
  lzhtest::TempDir dir;
  constexpr int Members = 3000;
  std::vector<uint8_t> archive;
  for (int i = 0; i < Members; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/F%04d.TXT", i % 2 ? "C" : "A/B", i);
    const auto member = StoredMember(name, "member\n");
    archive.insert(archive.end(), member.begin(), member.end());
  }
  archive.push_back(0);
  lzhtest::WriteBytes(dir.Path / "many.lzh", archive);
  const fs::path out = dir.Path / "out", outside = dir.Path / "outside";
  fs::create_directories(out / "A/B");
  fs::create_directories(outside / "B");

  const pid_t swapper = StartSwapping(out / "A", outside);
  ASSERT_GT(swapper, 0);
  const auto r = lzhtest::Run("timeout 120 " + Kellzh + " x -f -q -C " + out.string() + " " +
                              (dir.Path / "many.lzh").string() + " </dev/null");
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);

  EXPECT_TRUE(r.Status == 0 || r.Status == 1) << r.Status << "\n" << r.Output.substr(0, 2000);
  const auto written = FilesUnder(outside);
  EXPECT_TRUE(written.empty()) << written.size() << " files written outside the target, " << written.front();
  EXPECT_TRUE(fs::is_empty(outside / "B"));
  // What was refused was refused for A, caught in the middle of a swap: a link there, or
  // a folder gone (kellzh made A again and the swap put the old one back over it).
  size_t refused = 0;
  std::istringstream lines(r.Output);
  for (std::string line; std::getline(lines, line); ++refused) {
    const bool forA = line.rfind("kellzh: cannot make folder " + (out / "A").string(), 0) == 0 ||
                      line.rfind("kellzh: cannot open folder " + (out / "A").string(), 0) == 0;
    EXPECT_TRUE(forA) << line;
  }
  EXPECT_EQ(FilesUnder(out).size() + refused, size_t(Members)) << refused << " refused";
}

namespace {

// An archive of SMALL.TXT and then BIG.DAT, `bigSize` zeros stored (-lh0-). The file is
// sparse: the zeros take no room on the disk.
void WriteBigArchive(const fs::path& path, uint32_t bigSize) {
  std::vector<uint8_t> bytes = StoredMember("SMALL.TXT", "small\n");
  const auto big = StoredHeader("BIG.DAT", bigSize, 0);  // the CRC-16 of zeros is 0
  bytes.insert(bytes.end(), big.begin(), big.end());
  lzhtest::WriteBytes(path, bytes);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(bytes.size()) + bigSize + 1), 0);  // the data, then the end byte 0
  close(fd);
}

// kellzh x -f of big.lzh into dir/out (made empty, with an earlier BIG.DAT when asked),
// run straight (no shell between), its output in dir/said.txt.
class BigExtraction {
 public:
  BigExtraction(const fs::path& dir, bool existing) : out_(dir / "out"), said_(dir / "said.txt") {
    fs::remove_all(out_);
    fs::create_directory(out_);
    if (existing) Put(out_ / "BIG.DAT", "old\n");
    watch_ = inotify_init1(IN_CLOEXEC);
    if (watch_ >= 0) inotify_add_watch(watch_, out_.c_str(), IN_CREATE);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(said_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(Kellzh.c_str(), "kellzh", "x", "-f", "-C", out_.c_str(), (dir / "big.lzh").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BigExtraction() {
    if (watch_ >= 0) close(watch_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The name of the first file made for BIG.DAT (BIG.DAT itself only comes by a rename:
  // this is its temporary file) once it holds `size` bytes; empty after a minute.
  std::string Written(off_t size) {
    std::string made;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (made.empty() && watch_ >= 0 && std::chrono::steady_clock::now() < end) {
      pollfd ready{watch_, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      alignas(inotify_event) char events[4096];
      const ssize_t got = read(watch_, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (made.empty() && event->len && std::string(event->name).find("BIG.DAT") != std::string::npos)
          made = event->name;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    for (struct stat info{}; !made.empty() && std::chrono::steady_clock::now() < end; usleep(200))
      if (stat((out_ / made).c_str(), &info) == 0 && info.st_size >= size) return made;
    return {};
  }

  void Signal(int number) const { kill(pid_, number); }

  // The wait status.
  int End() {
    int status = -1;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }

  std::string Said() const { return Text(said_); }
  const fs::path& Out() const { return out_; }
  // The names in out, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path out_, said_;
  int watch_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace

// A real signal while BIG.DAT is being written (16 MiB of its 1 GiB are): the temporary
// file goes, nothing stands under BIG.DAT (or the file that stood there is unchanged),
// SMALL.TXT before it is whole, and kellzh ends with 128 + the signal.
TEST(KelLzhWriteSafety, CtrlCAndSigtermLeaveNoMemberCutShort) {
  lzhtest::TempDir dir;
  WriteBigArchive(dir.Path / "big.lzh", 1u << 30);
  const struct {
    int Signal;
    int Status;
    const char* Said;
    bool Existing;  // an earlier BIG.DAT, replaced with -f
  } cases[] = {
      {SIGINT, 130, "kellzh: interrupted by Ctrl-C (SIGINT); the member being written is not kept", false},
      {SIGTERM, 143, "kellzh: interrupted by SIGTERM; the member being written is not kept", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Said);
    BigExtraction x(dir.Path, c.Existing);
    const std::string made = x.Written(16 << 20);
    ASSERT_FALSE(made.empty()) << "no 16 MiB written to a file for BIG.DAT within a minute";
    x.Signal(c.Signal);
    const int status = x.End();
    const std::string output = x.Said();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.Status) << status << "\n" << output;
    EXPECT_NE(output.find(c.Said), std::string::npos) << output;
    EXPECT_NE(output.find("SMALL.TXT extracted\n"), std::string::npos) << output;
    EXPECT_EQ(Text(x.Out() / "SMALL.TXT"), "small\n");
    const std::vector<std::string> expected =
        c.Existing ? std::vector<std::string>{"BIG.DAT", "SMALL.TXT"} : std::vector<std::string>{"SMALL.TXT"};
    EXPECT_EQ(x.Names(), expected) << "no temporary file left, no BIG.DAT cut short";
    if (c.Existing) {
      EXPECT_EQ(Text(x.Out() / "BIG.DAT"), "old\n");
    }
  }
}

// The file BIG.DAT replaces is swapped for a FIFO while BIG.DAT (256 MiB) is written
// (kellzh stopped meanwhile): the FIFO stays, refused as it would have been at the start.
TEST(KelLzhWriteSafety, AFifoPutWhereAMemberGoesIsNotReplaced) {
  lzhtest::TempDir dir;
  WriteBigArchive(dir.Path / "big.lzh", 256u << 20);
  BigExtraction x(dir.Path, true);
  ASSERT_FALSE(x.Written(1).empty()) << "no file made for BIG.DAT within a minute";
  x.Signal(SIGSTOP);
  ASSERT_EQ(unlink((x.Out() / "BIG.DAT").c_str()), 0);
  ASSERT_EQ(mkfifo((x.Out() / "BIG.DAT").c_str(), 0600), 0);
  x.Signal(SIGCONT);
  const int status = x.End();
  const std::string output = x.Said();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
  EXPECT_NE(output.find("BIG.DAT: it is a FIFO, not a regular file; only a regular file is replaced"),
            std::string::npos)
      << output;
  struct stat info {};
  ASSERT_EQ(lstat((x.Out() / "BIG.DAT").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(x.Names(), (std::vector<std::string>{"BIG.DAT", "SMALL.TXT"})) << "no temporary file left";
}
