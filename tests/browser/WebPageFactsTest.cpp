// What kelbuild web writes without a browser: the facts the page reads (kelsw.json) and the
// folder, its refusals, and a failure half-way.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"
#include "kelbuild/WebPage.h"
#include "tests/browser/WebPageTesting.h"

namespace {

namespace fs = std::filesystem;

// What a command prints on stdout.
std::string Output(const std::string& command) {
  std::string text;
  // If the pipe cannot be opened the text stays empty, and the command's exit status is dropped. A
  // caller has to judge the text itself.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::string ColourList(const uint8_t* colours) {
  std::string text;
  // The separator goes before each value but the first, so 1, 2, 3 becomes "1, 2, 3". The spacing
  // matters, because the result is looked up as plain text in the JSON.
  for (size_t i = 0; i < ColourCount; ++i) text += (i ? ", " : "") + std::to_string(colours[i]);
  return "[" + text + "]";
}

// The facts are searched as text, not parsed, so the spaces and commas in the expected strings are
// part of what is checked.
TEST(WebPageFacts, NameTheMembersInOrderAndWhereTheColoursSitInKelExe) {
  const Bytes dist = Read(DIST_FILE);
  const std::string facts = WebPageFacts(dist, "KELSW.EXE");
  // An empty string is how WebPageFacts reports a file it cannot use; the searches below would
  // then fail without telling why.
  ASSERT_FALSE(facts.empty());
  // The comma after the number closes it: without it, a size of 123 would also match 1234.
  EXPECT_NE(facts.find("\"size\": " + std::to_string(dist.size()) + ","), std::string::npos) << facts;

  size_t at = 0;
  for (const LzhEntry& entry : ListLzhArchive(dist).Entries) {
    const std::string member = std::string("{\"name\": \"") + entry.Header.Name +
                               "\", \"date\": " + std::to_string(entry.Header.Date) +
                               ", \"time\": " + std::to_string(entry.Header.Time) + "}";
    // The search starts where the previous member was found, not at the beginning. A member listed
    // before its predecessor is therefore not found, which is what makes this a check of the
    // order.
    at = facts.find(member, at);
    ASSERT_NE(at, std::string::npos) << member << " (in archive order) in\n" << facts;
  }

  // In the product's KEL.EXE the colour set stands behind the marker, the product data and
  // the marker offset.
  const Bytes kel = Read(fs::path(PRODUCT_DIR) / "KEL.EXE");
  // Six characters follow the leading 6. That first byte is part of the search pattern, but
  // mainMarkerOffset points past it, at the '*'.
  const uint8_t marker[] = {6, '*', '#', '~', ' ', ' ', ' '};
  const auto found = std::search(kel.begin(), kel.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(found, kel.end());
  // The marker is 7 bytes long. Found at 1000, it gives mainMarkerOffset 1001, kelMarkerOffsetAt
  // 1007 + ProductDataSize and colourOffset four bytes after that.
  const size_t markerOffset = size_t(found - kel.begin()) + sizeof marker + ProductDataSize;
  // Matches key and value up to the comma, so a longer number with the same first digits does not
  // pass.
  const auto has = [&facts](const std::string& key, size_t value) {
    return facts.find("\"" + key + "\": " + std::to_string(value) + ",") != std::string::npos;
  };
  EXPECT_TRUE(has("mainMarkerOffset", size_t(found - kel.begin()) + 1)) << facts;
  EXPECT_TRUE(has("kelMarkerOffsetAt", markerOffset)) << facts;
  EXPECT_TRUE(has("colourOffset", markerOffset + 4)) << facts;
  // The installer's own block is the first marker in the distribution file.
  const auto self = std::search(dist.begin(), dist.end(), std::begin(marker), std::end(marker));
  // The same sum as for KEL.EXE, but counted from the start of the distribution file.
  EXPECT_TRUE(has("selfMarkerOffsetAt", size_t(self - dist.begin()) + sizeof marker + ProductDataSize)) << facts;
  EXPECT_NE(facts.find("\"shippedColours\": " + ColourList(ShippedColourTable) + ","), std::string::npos) << facts;
  // The download's SHA-256 as sha256sum gives it.
  const std::string sum = Output("sha256sum '" DIST_FILE "'").substr(0, 64);
  // sha256sum prints the 64 hex digits first and the file name after them. If the tool did not
  // run, the text is shorter, and the test stops here instead of looking for an empty sum.
  ASSERT_EQ(sum.size(), 64u);
  EXPECT_NE(facts.find("\"sha256\": \"" + sum + "\","), std::string::npos) << facts;
}

TEST_F(WebPageFolder, HoldsThePageTheFilesAndAManifestAndIsWrittenAgainOverItself) {
  // An empty message means success. Comparing the text, not a flag, puts the reason into the
  // failure report.
  ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
  for (const char* file : {"index.html", "kelvane.js", "kelsw.json", "KELSW.EXE", "CTRLBRK.COM",
                           "emulators/emulators.js", "emulators/wdosbox.js", "emulators/wdosbox.wasm", WebPageManifest})
    EXPECT_TRUE(fs::is_regular_file(out_ / file)) << file;
  EXPECT_EQ(Read(out_ / "KELSW.EXE"), Read(DIST_FILE));
  EXPECT_EQ(Read(out_ / "CTRLBRK.COM"), Read(HELPER));
  const Bytes json = Read(out_ / "kelsw.json");
  // The page reports one size for the emulator, the script and the wasm file added together.
  const uintmax_t emulator =
      fs::file_size(out_ / "emulators/wdosbox.js") + fs::file_size(out_ / "emulators/wdosbox.wasm");
  // The written JSON must equal what WebPageFacts returns for the same inputs, byte for byte.
  EXPECT_EQ(std::string(json.begin(), json.end()),
            WebPageFacts(Read(DIST_FILE), "KELSW.EXE", fs::file_size(HELPER), emulator));
  // The manifest lists every other file with its SHA-256, as sha256sum checks it.
  EXPECT_EQ(std::system(("cd '" + out_.string() + "' && sha256sum --quiet -c " + WebPageManifest).c_str()), 0);
  const Bytes manifest = Read(out_ / WebPageManifest);
  // sha256sum -c checks the listed files but does not complain about one that is not listed. The
  // line count closes that gap: one line per file, less the manifest, which does not list itself.
  EXPECT_EQ(size_t(std::count(manifest.begin(), manifest.end(), '\n')), Tree(out_).size() - 1);

  // Its own page is replaced without a word, and nothing is left beside it.
  const auto before = Tree(out_);
  ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
  EXPECT_EQ(Tree(out_), before);
  // The listing of the parent folder would show a temporary folder left behind by either run.
  EXPECT_EQ(Beside(), std::vector<std::string>{"site"});
}

TEST_F(WebPageFolder, RefusesAFolderWithFilesItDidNotWriteUnlessForced) {
  struct {
    const char* Case;
    bool OnItsPage;  // made over a page kelbuild web wrote
    void (*Make)(const fs::path& out);
    const char* Says;
  } const cases[] = {
      {"a maintainer's own page", false,
       [](const fs::path& out) {
         fs::create_directories(out);
         std::ofstream(out / "index.html") << "mine";
       },
       "holds files kelbuild web did not write (index.html)"},
      {"a file added to the page", true, [](const fs::path& out) { std::ofstream(out / "notes.txt") << "mine"; },
       "(notes.txt)"},
      {"a page file edited", true,
       [](const fs::path& out) { std::ofstream(out / "kelvane.js", std::ios::app) << "// mine"; }, "(kelvane.js)"},
      {"a file, not a folder", false, [](const fs::path& out) { std::ofstream(out) << "mine"; },
       "exists and is not a folder"},
      {"an empty folder of one's own", true,
       [](const fs::path& out) { fs::create_directories(out / "emulators" / "mine"); }, "(emulators/mine/)"},
      {"a link in the page", true, [](const fs::path& out) { fs::create_symlink("/etc/passwd", out / "passwd"); },
       "(passwd)"},
      {"a name that would drive the terminal", true,
       [](const fs::path& out) { std::ofstream(out / "\x1B]0;owned\x07\x1B[2J") << "mine"; },
       "(\\x1B]0;owned\\x07\\x1B[2J)"},
  };
  for (const auto& c : cases) {
    // Cases build on nothing left by the one before: the folder goes, then a page is written if
    // the case needs one, and Make adds what should cause the refusal.
    fs::remove_all(out_);
    if (c.OnItsPage) {
      ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
    }
    c.Make(out_);
    // Everything walks a folder and cannot be used on a plain file, so the case with a file in the
    // folder's place gets an empty map here and relies on Snapshot.
    const auto before = fs::is_directory(out_) ? Everything(out_) : std::map<std::string, std::string>{};
    const auto beforeFile = Snapshot(out_);
    const std::string error = WriteWebPage(DIST_FILE, out_, Sources).Message();
    EXPECT_NE(error.find("refusing to write the page: " + out_.string()), std::string::npos) << c.Case << ": " << error;
    EXPECT_NE(error.find(c.Says), std::string::npos) << c.Case << ": " << error;
    // The escape character in the last case's file name must reach the message as the text \x1B,
    // not as the byte itself.
    EXPECT_EQ(error.find('\x1B'), std::string::npos) << c.Case << ": names are shown escaped";
    EXPECT_EQ(Snapshot(out_), beforeFile) << c.Case;
    if (fs::is_directory(out_)) {
      // Snapshot records files alone. This comparison also covers empty folders and where links
      // lead, which two of the cases depend on.
      EXPECT_EQ(Everything(out_), before) << c.Case;
    }
    // --force: the page, and only the page.
    ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources, true).Message(), "") << c.Case;
    // The first case put its own index.html there, so equal content shows that the forced run
    // replaced it.
    EXPECT_EQ(Read(out_ / "index.html"), Read(fs::path(PAGE_DIR) / "index.html")) << c.Case;
    EXPECT_FALSE(fs::exists(out_ / "notes.txt")) << c.Case;
    EXPECT_EQ(Beside(), std::vector<std::string>{"site"}) << c.Case;
  }
  // An empty folder is no one's page.
  fs::remove_all(out_);
  fs::create_directories(out_);
  EXPECT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
}

TEST_F(WebPageFolder, RefusesWhatItCannotServeAndWritesNothing) {
  const fs::path broken = top_ / "broken.exe";
  Bytes bytes = Read(DIST_FILE);
  // Cutting the last 100 bytes leaves a file that can be read but is no longer whole, which
  // separates the first case from the unreadable one after it.
  bytes.resize(bytes.size() - 100);
  std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_TRUE(WebPageFacts(bytes, "KELSW.EXE").empty());

  struct {
    fs::path Dist, Emulators, Helper;
    const char* Says;
  } const cases[] = {
      {broken, EMULATORS_DIR, HELPER, "is not a sound distribution file"},
      {top_ / "none.exe", EMULATORS_DIR, HELPER, "cannot read"},
      {DIST_FILE, top_ / "no-npm", HELPER, "(the npm packages: run scripts/setup demo)"},
      {DIST_FILE, EMULATORS_DIR, top_ / "CTRLBRK.COM", "(it is built from web/CtrlBreak.asm with nasm)"},
  };
  // Each case spoils one of the three inputs and keeps the other two good, so the message can be
  // tied to that input.
  for (const auto& c : cases) {
    const std::string error = WriteWebPage(c.Dist, out_, {PAGE_DIR, c.Emulators, c.Helper}).Message();
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    // Not even an empty folder may be left, since the inputs are refused before the page's folder
    // appears.
    EXPECT_FALSE(fs::exists(out_)) << c.Says;
  }
}

// A full disk half-way through: the earlier page stays whole, and nothing else is left.
TEST_F(WebPageFolder, AFullDiskLeavesTheEarlierPageWhole) {
  const fs::path disk = top_ / "small";
  fs::create_directories(disk);
  // Room for one page (about 1.8 MB) and not for a second one beside it.
  if (::mount("webpage-test", disk.c_str(), "tmpfs", 0, "size=2600k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
  // The destructor unmounts on each way out of the test, a failed ASSERT included, and so before
  // TearDown removes the scratch folder. MNT_DETACH lets it succeed even while something there is
  // still open.
  struct Unmount {
    fs::path At;
    ~Unmount() { ::umount2(At.c_str(), MNT_DETACH); }
  } unmount{disk};
  // From here on Beside lists the small disk, because it looks at the parent of out_.
  out_ = disk / "site";
  ASSERT_EQ(WriteWebPage(DIST_FILE, out_, Sources).Message(), "");
  const auto before = Tree(out_);

  // The new page is built beside the old one, so both need room at once: about 3.6 MB where 2600k
  // are available.
  const std::string error = WriteWebPage(DIST_FILE, out_, Sources).Message();
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(Tree(out_), before);
  EXPECT_EQ(Beside(), std::vector<std::string>{"site"});
}

}  // namespace
