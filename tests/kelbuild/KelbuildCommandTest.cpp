// kelbuild as its users run it: what it refuses and what it only warns about, verify on
// files that are no distribution, outputs on a full file system and on FAT, and its
// command line.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/kelbuild/KelbuildRun.h"
#include "tests/support/PayloadTesting.h"

namespace {

namespace fs = std::filesystem;
using namespace payloadtest;
using namespace kelbuildtest;

const fs::path RealisticDir = REALISTIC_PRODUCT_DIR;
const fs::path RealisticDist = REALISTIC_DIST_FILE;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each product folder that cannot make a distribution gets its own message, and no file
// appears; what the build goes on without is a warning.
TEST(KelbuildBuild, RefusalsAndWarnings) {
  struct Case {
    const char* Name;
    std::function<fs::path(const fs::path& dir)> Folder;  // prepares it, returns the product folder
    int Status;
    std::vector<std::string> Says;  // on stderr
    bool Warns;                     // a "kelbuild: warning:" line
  } cases[] = {
      {"names in lower case, as an archiver writes them",
       [](const fs::path& d) {
         fs::create_directories(d / "p");
         for (const char* name : ProductMembers) fs::copy_file(ProductDir / name, d / "p" / Lower(name));
         return d / "p";
       },
       0,
       {},
       false},
      {"no such folder", [](const fs::path& d) { return d / "nowhere"; }, 1, {"refusing", "does not exist"}, false},
      {"a file, not a folder", [](const fs::path&) { return ProductDir / "KEL.EXE"; }, 1, {"is not a folder"}, false},
      {"two members missing, both named",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::remove(d / "p" / "KEL.PCK");
         fs::remove(d / "p" / "KEL.XQT");
         return d / "p";
       },
       1,
       {"lacks KEL.PCK, KEL.XQT"},
       false},
      {"a member that cannot be read",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::remove(d / "p" / "KEL.HLP");
         fs::create_directory(d / "p" / "KEL.HLP");
         return d / "p";
       },
       1,
       {"cannot read", "KEL.HLP: it is a directory"},
       false},
      {"a member that never ends",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::remove(d / "p" / "KEL.HLP");
         fs::create_symlink("/dev/zero", d / "p" / "KEL.HLP");
         return d / "p";
       },
       1,
       {"KEL.HLP: it is a character device, not a regular file"},
       false},
      {"a member that is a FIFO, with no writer",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::remove(d / "p" / "KEL.MNU");
         mkfifo((d / "p" / "KEL.MNU").c_str(), 0600);
         return d / "p";
       },
       1,
       {"KEL.MNU: it is a FIFO, not a regular file"},
       false},
      {"a member above the size of any distribution",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::resize_file(d / "p" / "KEL.HLP", (16u << 20) + 1);
         return d / "p";
       },
       1,
       {"KEL.HLP: 16777217 bytes, longer than 16777216 bytes"},
       false},
      {"two names DOS cannot tell apart",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         fs::copy_file(ProductDir / "KEL.EXE", d / "p" / "kel.exe");
         return d / "p";
       },
       1,
       {"KEL.EXE, kel.exe", "cannot tell apart"},
       false},
      {"KEL.EXE without its block",
       [](const fs::path& d) {
         fs::create_directories(d / "p");
         for (const char* name : ProductMembers)
           if (std::string(name) != "KEL.EXE") fs::copy_file(ProductDir / name, d / "p" / name);
         std::ofstream(d / "p" / "KEL.EXE") << std::string(4000, 'K');
         return d / "p";
       },
       1,
       {"KEL.EXE holds no configuration block"},
       false},
      {"files that are not shipped",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         std::ofstream(d / "p" / "NOTES.TXT") << "ours\n";
         fs::create_directory(d / "p" / "old");
         return d / "p";
       },
       0,
       {"not shipped: NOTES.TXT, old"},
       true},
      {"a name that would set the terminal's title, not shipped",
       [](const fs::path& d) {
         CopyProduct(ProductDir, d / "p");
         std::ofstream(d / "p" / "\x1b]0;owned\x07") << "x";
         return d / "p";
       },
       0,
       {"not shipped: \\x1B]0;owned\\x07;"},
       true},
      {"the realistic product, above the peak the installer checks for",
       [](const fs::path&) { return RealisticDir; },
       0,
       {"bytes at its peak; the installer checks for 400,000"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const fs::path product = c.Folder(dir.Path);
    const fs::path output = dir.Path / "out" / "KELSW.EXE";
    const Ran r = Kel(dir, BuildArgs(product, output, dir.Path / "out" / "REPORT.TXT"));
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    for (const std::string& part : c.Says) EXPECT_TRUE(Has(r.Err, part)) << "stderr: " << r.Err;
    EXPECT_EQ(Has(r.Err, "kelbuild: warning: "), c.Warns) << r.Err;
    EXPECT_EQ(fs::exists(output), c.Status == 0);
    if (c.Status != 0) {
      EXPECT_EQ(r.Out, "");
      EXPECT_FALSE(fs::exists(dir.Path / "out" / "REPORT.TXT"));
      continue;
    }
    const std::string report = ReadText(dir.Path / "out" / "REPORT.TXT");
    EXPECT_EQ(r.Out, report);
    if (c.Warns && Has(c.Says[0], "peak")) {
      EXPECT_TRUE(Has(report, "warning: needs ")) << report;
    }
  }
}

// The lower-case folder builds the very file that the upper-case one does.
TEST(KelbuildBuild, LowerCaseNamesBuildTheSameFile) {
  TempDir dir;
  fs::create_directories(dir.Path / "p");
  for (const char* name : ProductMembers) fs::copy_file(ProductDir / name, dir.Path / "p" / Lower(name));
  const Ran r = Kel(dir, BuildArgs(dir.Path / "p", dir.Path / "KELSW.EXE"));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(ReadBytes(dir.Path / "KELSW.EXE") == ReadBytes(DistFile));
}

TEST(KelbuildBuild, OutputFolderThatCannotBeMade) {
  TempDir dir;
  std::ofstream(dir.Path / "plain") << "a file\n";
  const Ran r = Kel(dir, BuildArgs(ProductDir, dir.Path / "plain" / "sub" / "KELSW.EXE"));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "kelbuild: cannot make the folder " + (dir.Path / "plain" / "sub").string() + ": ")) << r.Err;
  EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
}

// Build and verify hold distribution files to one limit: a member that fits the limit on
// its own but packs (as -lh1- always does) past it makes no file, rather than a file that
// verify would then refuse.
TEST(KelbuildBuild, NoFileLargerThanVerifyReads) {
  TempDir dir;
  CopyProduct(ProductDir, dir.Path / "p");
  Bytes noise(DistributionSizeLimit - 4096);
  uint32_t state = 12345;
  for (uint8_t& b : noise) b = uint8_t((state = state * 1103515245u + 12345u) >> 23);
  std::ofstream(dir.Path / "p" / "KEL.HLP", std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
  const Ran r = Kel(dir, BuildArgs(dir.Path / "p", dir.Path / "KELSW.EXE"));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "bytes, above the 16,777,216 that kelbuild verify reads; ship smaller members")) << r.Err;
  EXPECT_FALSE(fs::exists(dir.Path / "KELSW.EXE"));
}

// On a file system too small for the output, the build fails with the system's reason,
// and whatever stood under the output's name before is left as it was: no half-written
// file, no temporary one.
TEST(KelbuildBuild, FullFileSystemLeavesNoHalfWrittenOutput) {
  TempDir dir;
  const fs::path disk = dir.Path / "small";
  fs::create_directory(disk);
  if (::mount("kelbuild-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
  struct Unmount {
    fs::path At;
    ~Unmount() { ::umount2(At.c_str(), MNT_DETACH); }
  } unmount{disk};

  std::ofstream(disk / "KELSW.EXE") << "the file of the last build\n";
  std::ofstream(disk / "REPORT.TXT") << "the report of the last build\n";
  const Ran r = Kel(dir, BuildArgs(RealisticDir, disk / "KELSW.EXE", disk / "REPORT.TXT"));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Err, "kelbuild: cannot write " + (disk / "KELSW.EXE").string() + ": No space left on device"))
      << r.Err;
  EXPECT_EQ(r.Out, "");
  // The earlier pair stays as it was, and no temporary file is left beside it.
  EXPECT_EQ(ReadText(disk / "KELSW.EXE"), "the file of the last build\n");
  EXPECT_EQ(ReadText(disk / "REPORT.TXT"), "the report of the last build\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KELSW.EXE", "REPORT.TXT"}));

  // With room again the same command writes both.
  fs::remove(disk / "KELSW.EXE");
  const Ran again = Kel(dir, BuildArgs(ProductDir, disk / "KELSW.EXE", disk / "REPORT.TXT"));
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_TRUE(ReadBytes(disk / "KELSW.EXE") == ReadBytes(DistFile));
  EXPECT_EQ(ReadText(disk / "REPORT.TXT"), again.Out);
}

// A FAT file system has no hard links: a second build onto one replaces the earlier pair
// all the same (the earlier files renamed aside while the new ones go in), and leaves
// nothing beside it. The kernel here may have no FAT driver; the FUSE one serves a real
// FAT image made by mkfs.vfat.
TEST(KelbuildBuild, BuildsAgainOntoAFatFileSystem) {
  TempDir dir;
  const fs::path image = dir.Path / "fat.img", disk = dir.Path / "fat";
  fs::create_directory(disk);
  const std::string made =
      "command -v fusefat >/dev/null && command -v fusermount >/dev/null && "
      "truncate -s 4M " +
      Quote(image) + " && mkfs.vfat " + Quote(image) +
      " >/dev/null && "
      "fusefat -o rw+ " +
      Quote(image) + " " + Quote(disk) + " >/dev/null 2>&1";
  if (std::system(made.c_str()) != 0)
    GTEST_SKIP() << "cannot mount a FAT image with fusefat here (needs fusefat, dosfstools and /dev/fuse)";
  struct Unmount {
    fs::path At;
    ~Unmount() { (void)std::system(("fusermount -u " + Quote(At)).c_str()); }
  } unmount{disk};
  std::ofstream(disk / "PROBE") << "probe";
  EXPECT_NE(::link((disk / "PROBE").c_str(), (disk / "PROBE2").c_str()), 0) << "this FAT file system has hard links";
  fs::remove(disk / "PROBE");

  const Ran first = Kel(dir, BuildArgs(RealisticDir, disk / "KELSW.EXE", disk / "REPORT.TXT"));
  ASSERT_EQ(first.Status, 0) << first.Err;
  const Ran second = Kel(dir, BuildArgs(ProductDir, disk / "KELSW.EXE", disk / "REPORT.TXT"));
  ASSERT_EQ(second.Status, 0) << second.Err;
  EXPECT_TRUE(ReadBytes(disk / "KELSW.EXE") == ReadBytes(DistFile));
  EXPECT_EQ(ReadText(disk / "REPORT.TXT"), second.Out);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KELSW.EXE", "REPORT.TXT"}));
}

// Outputs that are no regular file, and an output or report that is one of the build's
// own files (or each other), are refused before anything is written: a device stays a
// device, an input keeps its bytes.
TEST(KelbuildBuild, OutputsMustBeRegularFilesApartFromEveryInput) {
  struct Case {
    const char* Name;
    // Prepares the folder; returns the output and the report paths.
    std::function<std::pair<fs::path, fs::path>(const fs::path& dir, const fs::path& product)> Paths;
    std::string Says;
  } cases[] = {
      {"the output is a character device",
       [](const fs::path& d, const fs::path&) {
         return std::pair{fs::path("/dev/null"), d / "R.TXT"};
       },
       "cannot write /dev/null: it is a character device, not a regular file"},
      {"the report is a FIFO",
       [](const fs::path& d, const fs::path&) {
         mkfifo((d / "R.TXT").c_str(), 0600);
         return std::pair{d / "KELSW.EXE", d / "R.TXT"};
       },
       "R.TXT: it is a FIFO, not a regular file"},
      {"the output is a folder",
       [](const fs::path& d, const fs::path&) {
         fs::create_directory(d / "KELSW.EXE");
         return std::pair{d / "KELSW.EXE", d / "R.TXT"};
       },
       "KELSW.EXE: it is a directory, not a regular file"},
      {"the report is the output",
       [](const fs::path& d, const fs::path&) {
         return std::pair{d / "KELSW.EXE", d / "." / "KELSW.EXE"};
       },
       "/./KELSW.EXE is the same file as the output "},
      {"the output is the product's own KEL.EXE",
       [](const fs::path& d, const fs::path& p) {
         return std::pair{p / "KEL.EXE", d / "R.TXT"};
       },
       "/p/KEL.EXE is the same file as the product's KEL.EXE"},
      {"the report is a second name of the product's README.KEL",
       [](const fs::path& d, const fs::path& p) {
         fs::create_hard_link(p / "README.KEL", d / "R.TXT");
         return std::pair{d / "KELSW.EXE", d / "R.TXT"};
       },
       "R.TXT is the same file as the product's README.KEL"},
      {"the output is a link to the installer image",
       [](const fs::path& d, const fs::path&) {
         fs::create_symlink(INSTALLER_IMAGE, d / "KELSW.EXE");
         return std::pair{d / "KELSW.EXE", d / "R.TXT"};
       },
       "KELSW.EXE is the same file as the installer image"},
      // On a disk that tells case apart these are new files, and the next build would find
      // two KEL.HLP in the folder.
      {"the report is kel.hlp in the product folder",
       [](const fs::path& d, const fs::path& p) {
         return std::pair{d / "KELSW.EXE", p / "kel.hlp"};
       },
       "/p/kel.hlp would stand in the product folder beside "},
      {"the output is Kel.Exe in the product folder, named from inside it",
       [](const fs::path&, const fs::path& p) {
         return std::pair{p / "." / "Kel.Exe", fs::path()};
       },
       "/p/./Kel.Exe would stand in the product folder beside "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    CopyProduct(ProductDir, dir.Path / "p");
    const auto [output, report] = c.Paths(dir.Path, dir.Path / "p");
    const Bytes kelExe = ReadBytes(dir.Path / "p" / "KEL.EXE"), installer = ReadBytes(INSTALLER_IMAGE);
    const Ran r = Kel(dir, BuildArgs(dir.Path / "p", output, report));
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Says)) << r.Err;
    EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(ReadBytes(dir.Path / "p" / "KEL.EXE") == kelExe);
    size_t inProduct = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path / "p")) ++inProduct;
    EXPECT_EQ(inProduct, 7u) << "the product folder holds its seven files only";
    EXPECT_TRUE(ReadBytes(INSTALLER_IMAGE) == installer);
    struct stat info {};
    EXPECT_TRUE(stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode)) << "/dev/null is still a device";
  }
}

// verify on a file that is no distribution: one line on stderr saying why, no report.
TEST(KelbuildVerify, ForeignFilesGetOneLineAndNoReport) {
  TempDir dir;
  const Bytes installer = ReadBytes(INSTALLER_IMAGE);
  struct Case {
    const char* Name;
    std::function<fs::path()> File;
    std::string Says;
  } cases[] = {
      {"empty",
       [&] {
         std::ofstream(dir.Path / "EMPTY");
         return dir.Path / "EMPTY";
       },
       "no MZ header"},
      {"text",
       [&] {
         std::ofstream(dir.Path / "T.TXT") << "MZ is not enough\n";
         return dir.Path / "T.TXT";
       },
       "a broken MZ header"},
      {"a host program", [] { return fs::path(MZWRAP); }, "no MZ header"},
      {"a DOS program without the marker", [] { return fs::path(EXTRACTOR_IMAGE); },
       "without the installer's block marker"},
      {"the installer alone", [] { return fs::path(INSTALLER_IMAGE); }, "nothing behind its image"},
      {"the installer and junk",
       [&] {
         Bytes b = installer;
         b.insert(b.end(), 5000, 0xE5);
         std::ofstream(dir.Path / "JUNK.EXE", std::ios::binary)
             .write(reinterpret_cast<const char*>(b.data()), long(b.size()));
         return dir.Path / "JUNK.EXE";
       },
       "no extractor behind the installer's image"},
      {"the installer and the extractor alone",
       [&] {
         Bytes b = installer;
         const Bytes extractor = ReadBytes(EXTRACTOR_IMAGE);
         b.insert(b.end(), extractor.begin(), extractor.end());
         std::ofstream(dir.Path / "NOARC.EXE", std::ios::binary)
             .write(reinterpret_cast<const char*>(b.data()), long(b.size()));
         return dir.Path / "NOARC.EXE";
       },
       "no archive behind the installer's image"},
      {"a folder", [&] { return dir.Path; }, "it is a directory"},
      {"missing", [&] { return dir.Path / "NONE.EXE"; }, "No such file or directory"},
      {"a stream that never ends", [] { return fs::path("/dev/zero"); },
       "it is a character device, not a regular file"},
      {"a FIFO with no writer",
       [&] {
         mkfifo((dir.Path / "FIFO").c_str(), 0600);
         return dir.Path / "FIFO";
       },
       "it is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = c.File();
    const Ran r = Kel(dir, "verify " + Quote(file));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Says)) << r.Err;
    EXPECT_TRUE(Has(r.Err, file.string())) << r.Err;
  }
}

// The realistic distribution verifies sound; its report sets each figure beside its limit
// and carries the peak disk warning.
TEST(KelbuildVerify, ReportShowsFiguresBesideTheirLimits) {
  TempDir dir;
  const Ran r = Kel(dir, "verify " + Quote(RealisticDist));
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, RealisticDist.string() + ": sound\n"));
  for (const char* part :
       {"below 65,536", "at most 49,216", "at most 34,000", "at most 32,768", "the installer checks for 400,000",
        "MainMarkerOffset       137411", "KEL.EXE        149792 ->", "warning: needs "})
    EXPECT_TRUE(Has(r.Out, part)) << part << " in\n" << r.Out;
  EXPECT_EQ(r.Err, "") << "verify states the warning in the report only";
}

// The command line: --help and --version on stdout with status 0, bad usage on stderr
// with status 2 and the synopsis.
// What a run printed on each stream: nothing at all where the case expects nothing, else
// at least the part it names.
void ExpectPrinted(const Ran& r, const std::string& out, const std::string& err) {
  if (out.empty()) {
    EXPECT_EQ(r.Out, "");
  } else {
    EXPECT_TRUE(Has(r.Out, out)) << r.Out;
  }
  if (err.empty()) {
    EXPECT_EQ(r.Err, "");
  } else {
    EXPECT_TRUE(Has(r.Err, err)) << r.Err;
  }
}

TEST(KelbuildCommandLine, HelpVersionAndBadUsage) {
  TempDir dir;
  struct Case {
    std::string Args;
    int Status;
    std::string Out, Err;  // a part of each; empty: nothing at all
  } cases[] = {
      {"--help", 0,
       "usage: kelbuild build [--quiet] [--date DATE] [--product-data TEXT] [--colours LIST] [INSTALLER.EXE "
       "EXTRACTOR.EXE] PRODUCT-DIR OUTPUT [REPORT]\n       kelbuild copy ",
       ""},
      {"-h", 0, "       kelbuild verify FILE", ""},
      {"--version", 0, "kelbuild (Kelvane installer tools) ", ""},
      {"", 2, "", "kelbuild: no subcommand given"},
      {"publish x", 2, "", "kelbuild: unknown subcommand publish"},
      {"verify", 2, "", "kelbuild: verify: wrong number of operands"},
      {"verify a b", 2, "", "wrong number of operands"},
      {"build a", 2, "", "kelbuild: build: wrong number of operands"},
      {"build --date 1990-13-01 p o", 2, "", "kelbuild: bad value for --date: 1990-13-01"},
      {"copy a b", 2, "", "kelbuild: copy: give --product-data or --colours"},
      {"copy --product-data 'Serial ##' --serials 5-1 a b", 2, "", "--serials: 5-1 is not FIRST-LAST"},
      {"copy --product-data 'Serial ##' --serials 1-100 a b", 2, "", "the number 100 has more digits than the 2 #"},
      {"copy --product-data Serial --serials 1-2 a b", 2, "", "need a run of # in the product data"},
      {"--shade verify x", 2, "", "kelbuild: unknown option --shade"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args);
    const Ran r = Kel(dir, c.Args);
    EXPECT_EQ(r.Status, c.Status);
    ExpectPrinted(r, c.Out, c.Err);
    if (!c.Err.empty()) {
      EXPECT_TRUE(Has(r.Err, "usage: kelbuild build")) << r.Err;
    }
  }
}

// The other build tools share the command line: help and version on stdout, bad usage
// on stderr with status 2, and a missing input named with the system's reason.
TEST(BuildToolsCommandLine, HelpVersionBadUsageAndMissingInput) {
  TempDir dir;
  struct Case {
    fs::path Program;
    std::string Args;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {MZWRAP, "--help", 0, "usage: mzwrap IN.elf OUT.EXE --stack BYTES", ""},
      {MZWRAP, "--version", 0, "mzwrap (Kelvane installer tools) ", ""},
      {MZWRAP, "in.elf", 2, "", "mzwrap: an input and an output file are needed"},
      {MZWRAP, "in.elf out.exe", 2, "", "mzwrap: --stack is needed"},
      {MZWRAP, "in.elf out.exe --stack", 2, "", "mzwrap: option --stack needs a value"},
      {MZWRAP, Quote(dir.Path / "none.elf") + " out.exe --stack 512", 1, "",
       "cannot read " + (dir.Path / "none.elf").string() + ": No such file"},
      {REALISTIC_PRODUCT, "--help", 0, "usage: realistic-product --from STAND-IN-DIR OUTPUT-DIR", ""},
      {REALISTIC_PRODUCT, "--version", 0, "realistic-product (Kelvane installer tools) ", ""},
      {REALISTIC_PRODUCT, "out", 2, "", "realistic-product: --from is needed"},
      {REALISTIC_PRODUCT, "--from " + Quote(dir.Path / "none") + " " + Quote(dir.Path / "out"), 1, "",
       "cannot read " + (dir.Path / "none" / "DORVENAL.EXE").string() + ": No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program.filename().string() + " " + c.Args);
    const Ran r = Start(c.Program, dir, c.Args);
    EXPECT_EQ(r.Status, c.Status);
    ExpectPrinted(r, c.Out, c.Err);
  }
}

}  // namespace
