// Which folder kelbuild web replaces: the one its name leads to, resolved once through
// every link, and never the folder it runs in, one of the page's sources or a product
// folder, whatever --force says.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/browser/WebPageTesting.h"

namespace {

// The shell's quoting of one argument.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct WebRun {
  int Status = -1;
  std::string Output;  // stdout and stderr
};

// kelbuild web run in the folder `in`.
WebRun KelbuildWeb(const fs::path& in, const std::string& dist, const std::string& target, bool force) {
  const std::string command = "cd " + Quoted(in.string()) + " && " + Quoted(KELBUILD) + " web " +
                              (force ? "--force " : "") + Quoted(dist) + " " + Quoted(target) + " 2>&1";
  WebRun run;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

bool HasControlBytes(const std::string& text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || static_cast<unsigned char>(c) >= 0x7F) return true;
  return false;
}

void CopyProductInto(const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(PRODUCT_DIR))
    fs::copy_file(entry.path(), folder / entry.path().filename());
}

// The folder it runs in holds the user's files, a link to a folder elsewhere whose folder
// above holds only an empty folder, a link to itself, a copy of the distribution file and
// a product folder. No name of these may cost a file: each is refused with a reason and
// everything stays as it was.
TEST_F(WebPageFolder, NoNameLeadsItToReplaceTheFolderItRunsInOrWhatItIsMadeFrom) {
  const fs::path work = top_ / "work";
  fs::create_directories(work / "sub");
  std::ofstream(work / "precious.txt") << "the user's own";
  std::ofstream(work / "sub" / "notes") << "also the user's";
  fs::create_directories(top_ / "far" / "inner");
  fs::create_directory_symlink("../far/inner", work / "link");
  fs::create_directory_symlink(".", work / "self");
  fs::create_directories(work / "dist");
  fs::copy_file(DIST_FILE, work / "dist" / "KELSW.EXE");
  CopyProductInto(work / "shelf" / "product");

  struct {
    std::string Target;
    bool Force;
    std::string Dist, Says;
  } const cases[] = {
      // The folder the report found deleted: without its "/.." the name is the folder it
      // runs in; the system's "link/.." is far, which holds only an empty folder.
      {"link/..", false, DIST_FILE, "link/.. ends in .., which names another folder than its own"},
      {".", true, DIST_FILE, ". ends in ., which names another folder than its own"},
      {"..", true, DIST_FILE, ".. ends in .."},
      {"sub/..", true, DIST_FILE, "sub/.. ends in .."},
      {"link/../", true, DIST_FILE, "link/../ ends in .."},
      {"", true, DIST_FILE, "no folder is named for the page"},
      {work.string(), true, DIST_FILE, work.string() + " is the folder kelbuild web runs in"},
      {"self", true, DIST_FILE, "self (" + work.string() + ") is the folder kelbuild web runs in"},
      {top_.string(), true, DIST_FILE, top_.string() + " holds " + work.string() + ", the folder kelbuild web runs in"},
      {"/", true, DIST_FILE, "/ holds " + work.string() + ", the folder kelbuild web runs in"},
      {"dist", true, "dist/KELSW.EXE", "dist holds dist/KELSW.EXE, which the page is made from"},
      {"shelf", true, DIST_FILE, "shelf holds the product folder " + (work / "shelf" / "product").string()},
      {"shelf/product", true, DIST_FILE,
       "shelf/product holds the product folder " + (work / "shelf" / "product").string()},
  };
  const auto before = Everything(top_);
  for (const auto& c : cases) {
    SCOPED_TRACE("kelbuild web " + std::string(c.Force ? "--force " : "") + c.Dist + " '" + c.Target + "'");
    const WebRun run = KelbuildWeb(work, c.Dist, c.Target, c.Force);
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("kelbuild: refusing to write the page: " + c.Says), std::string::npos) << run.Output;
    EXPECT_FALSE(HasControlBytes(run.Output)) << run.Output;
    EXPECT_EQ(Everything(top_), before);
  }
  // A name through the link is the folder the system finds, for the check and for the
  // swap alike: "link/../inner" is far/inner (empty, so no one's page), never work/inner.
  fs::create_directories(work / "inner");
  std::ofstream(work / "inner" / "mine") << "the user's own";
  const auto beforeInner = Everything(top_);
  const WebRun through = KelbuildWeb(work, DIST_FILE, "link/../inner", false);
  ASSERT_EQ(through.Status, 0) << through.Output;
  EXPECT_EQ(Read(top_ / "far" / "inner" / "KELSW.EXE"), Read(DIST_FILE));
  const auto now = Everything(top_);
  for (const auto& [path, what] : beforeInner)
    if (path.rfind("far/", 0) != 0) {
      EXPECT_EQ(now.at(path), what) << path;
    }
}

// A link standing for the page's folder: the folder it leads to takes the page, the link
// stays.
TEST_F(WebPageFolder, ALinkToThePageIsFollowedAndKept) {
  const fs::path real = top_ / "real";
  ASSERT_EQ(WriteWebPage(DIST_FILE, real, Sources).Message(), "");
  fs::create_directory_symlink("real", out_);
  ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
  EXPECT_TRUE(fs::is_symlink(out_));
  EXPECT_EQ(Read(real / "KELSW.EXE"), Read(DIST_FILE));
  EXPECT_EQ(Beside(), (std::vector<std::string>{"real", "site"}));

  // A link that leads nowhere is no folder.
  fs::remove(out_);
  fs::create_directory_symlink("nowhere", out_);
  EXPECT_NE(WriteWebPage(DIST_FILE, out_, Sources).Message().find("exists and is not a folder"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(out_));
}

// The page's sources in a folder of their own: neither that folder nor one above it is
// replaced by the page made from them.
TEST_F(WebPageFolder, NeverReplacesItsOwnSources) {
  const fs::path kit = top_ / "kit" / "share";
  fs::create_directories(kit / "web");
  fs::create_directories(kit / "emulators");
  for (const char* file : {"index.html", "kelvane.js"}) fs::copy_file(fs::path(PAGE_DIR) / file, kit / "web" / file);
  for (const char* file : {"emulators.js", "wdosbox.js", "wdosbox.wasm"})
    fs::copy_file(fs::path(EMULATORS_DIR) / file, kit / "emulators" / file);
  fs::copy_file(HELPER, kit / "CTRLBRK.COM");
  const WebPageSources from = {kit / "web", kit / "emulators", kit / "CTRLBRK.COM"};
  const auto before = Everything(top_);
  for (const fs::path& target : {kit / "web", kit, top_ / "kit"}) {
    const std::string error = WriteWebPage(DIST_FILE, target, from, true).Message();
    EXPECT_NE(
        error.find("refusing to write the page: " + target.string() + (target == kit / "web" ? " is " : " holds ")),
        std::string::npos)
        << error;
    EXPECT_NE(error.find(", which the page is made from"), std::string::npos) << error;
    EXPECT_EQ(Everything(top_), before) << target;
  }
  EXPECT_EQ(WriteWebPage(DIST_FILE, out_, from).Message(), "");
}

// A folder it may not write is named as the user named it, not by the page's temporary
// folder beside it.
TEST_F(WebPageFolder, AFolderItCannotWriteIsNamedAsGiven) {
  const fs::path locked = top_ / "locked";
  fs::create_directories(locked);
  if (::mount("webpage-test", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root): " << std::strerror(errno);
  struct Unmount {
    fs::path At;
    ~Unmount() { ::umount2(At.c_str(), MNT_DETACH); }
  } unmount{locked};
  const std::string error = WriteWebPage(DIST_FILE, locked / "page", Sources).Message();
  EXPECT_EQ(error, "cannot write the page into " + (locked / "page").string() + " (it is made in " + locked.string() +
                       " first): Read-only file system");
}

}  // namespace
