// kellzh x, p and c as a user meets them: existing files, links, names, stamps, stored
// members, other tools' level-1 and level-2 archives.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <optional>

#include "tests/lzh/LzhTestSupport.h"
#include "lzh/Crc16.h"
#include "lzh/LzhArchive.h"

namespace {

namespace fs = std::filesystem;
// KELLZH_PATH is set by the build. The value is pasted unquoted into shell lines throughout these
// tests, as are the scratch paths, so neither may hold a space or a shell character.
const std::string Kellzh = KELLZH_PATH;

// Runs the command with a terminal as its standard input and output; types `input`.
lzhtest::CommandResult RunOnTerminal(const std::string& command, const std::string& input) {
  // forkpty gives the child a new terminal as stdin, stdout and stderr, and the parent the master
  // end. What the child prints and the terminal's echo of the typed input therefore arrive in one
  // stream, Output.
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell cannot be started. _exit leaves without running the test program's
    // exit handlers or flushing its copied buffers in the child; 127 is the shell's own status for
    // a command not found.
    _exit(127);
  }
  lzhtest::CommandResult result{-1, {}};
  // With no child there is nothing to read or wait for, so the caller sees status -1, which no
  // normal exit can give.
  if (pid < 0) return result;
  // Typed before the child may have asked anything: the terminal holds the line until it is read.
  // Each answer needs its newline, since a terminal in its default mode hands over whole lines.
  if (!input.empty()) (void)!write(master, input.data(), input.size());
  char buffer[4096];
  // Drain the output before waiting. A child that fills the terminal's buffer blocks until someone
  // reads, so calling waitpid first could hang both sides.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    result.Output.append(buffer, size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // A child ended by a signal has no exit code and is reported as -1, so it matches none of the
  // expected statuses.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Text(const fs::path& path) {
  auto bytes = lzhtest::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void Put(const fs::path& path, const std::string& text) { lzhtest::WriteBytes(path, lzhtest::Bytes(text)); }

// 1990-12-05 12:00:00 local, the stamp the test members carry (DOS 6000h, 1585h).
std::time_t MemberStamp() {
  // tm_year counts from 1900 and tm_mon from 0, so 90 and 11 mean December 1990. The DOS words
  // agree: 1585h splits into year 10 (from 1980), month 12, day 5, and 6000h into hour 12, minute
  // 0, second 0.
  std::tm t{};
  t.tm_year = 90;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 12;
  // Lets mktime work out whether summer time applied on that day. A fixed value could shift the
  // result by an hour in some time zones.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

// Runs a table of extractions from one archive, each into a fresh folder prepared with old files
// or links, then checks status, message and what stands in the folder. The inputs have lower-case
// names and the members upper-case ones, so A.TXT in the table comes from a.txt.
TEST(KelLzhExtract, ExistingFilesLinksNamesStamps) {
  lzhtest::TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.dat"}) Put(dir.Path / name, std::string("new ") + name);
  const std::string archive = (dir.Path / "m.lzh").string();
  // --time and --date take hexadecimal DOS words. They pin the stamp to what MemberStamp()
  // returns, so the check does not depend on when the inputs were written.
  ASSERT_EQ(lzhtest::Run(Kellzh + " c -i --time 6000 --date 1585 " + archive + " " + (dir.Path / "a.txt").string() +
                         " " + (dir.Path / "b.txt").string() + " " + (dir.Path / "c.dat").string())
                .Status,
            0);
  // The target of the link cases. It lies beside the extraction folder, so writing through the
  // link would change this text.
  Put(dir.Path / "outside", "outside");

  struct Case {
    const char* What;
    std::vector<std::string> Existing;  // files holding "old" before; "@A.TXT" a link to ../outside
    std::string Args;                   // after "x -C DIR"; the archive comes first
    // No value and an empty answer differ: without a value the command gets /dev/null as input,
    // while "\n" is a real Enter at a terminal. In the All and Skip cases one typed letter has to
    // settle both existing files.
    std::optional<std::string> Typed;   // answers on a terminal; none: no terminal
    int Status;
    std::map<std::string, std::string> After;  // file -> content ("" absent)
    // Left empty, the output is not checked.
    std::string Message;
  } cases[] = {
      {"fresh folder",
       {},
       "",
       std::nullopt,
       0,
       {{"A.TXT", "new a.txt"}, {"B.TXT", "new b.txt"}, {"C.DAT", "new c.dat"}},
       "A.TXT extracted"},
      {"existing file, no terminal: kept",
       {"A.TXT"},
       "",
       std::nullopt,
       1,
       {{"A.TXT", "old"}, {"B.TXT", "new b.txt"}},
       "exists: kept"},
      {"existing file, -f", {"A.TXT"}, "-f", std::nullopt, 0, {{"A.TXT", "new a.txt"}}, ""},
      {"answer Yes", {"A.TXT"}, "", "y\n", 0, {{"A.TXT", "new a.txt"}, {"B.TXT", "new b.txt"}}, "Replace?"},
      {"answer No", {"A.TXT"}, "", "n\n", 0, {{"A.TXT", "old"}, {"B.TXT", "new b.txt"}}, "Replace?"},
      {"answer Enter is No", {"A.TXT"}, "", "\n", 0, {{"A.TXT", "old"}}, "[No]"},
      {"answer All", {"A.TXT", "B.TXT"}, "", "a\n", 0, {{"A.TXT", "new a.txt"}, {"B.TXT", "new b.txt"}}, ""},
      {"answer Skip",
       {"A.TXT", "B.TXT"},
       "",
       "s\n",
       0,
       {{"A.TXT", "old"}, {"B.TXT", "old"}, {"C.DAT", "new c.dat"}},
       ""},
      {"link in the folder, -f: the link is replaced",
       {"@A.TXT"},
       "-f",
       std::nullopt,
       0,
       {{"A.TXT", "new a.txt"}, {"../outside", "outside"}},
       ""},
      {"link in the folder, no terminal: kept",
       {"@A.TXT"},
       "",
       std::nullopt,
       1,
       {{"../outside", "outside"}},
       "exists: kept"},
      {"one member by name, any case", {}, "b.TXT", std::nullopt, 0, {{"B.TXT", "new b.txt"}, {"A.TXT", ""}}, ""},
      {"members by wildcard",
       {},
       "'*.txt'",
       std::nullopt,
       0,
       {{"A.TXT", "new a.txt"}, {"B.TXT", "new b.txt"}, {"C.DAT", ""}},
       ""},
      {"a name that is no member", {}, "NOPE.TXT", std::nullopt, 1, {{"A.TXT", ""}}, "NOPE.TXT: no such member"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir.Path / "out";
    // Removes a link itself and not what it points to, so "outside" lives on from case to case.
    fs::remove_all(out);
    fs::create_directory(out);
    for (const std::string& name : c.Existing) {
      if (name[0] == '@') {
        // A link's relative target is resolved from the folder holding the link, so ../outside
        // leads from out/A.TXT to the file next to out.
        fs::create_symlink("../outside", out / name.substr(1));
      } else {
        Put(out / name, "old");
      }
    }
    std::string args = c.Args;
    // rfind with position 0 tests for a prefix. A leading -f is cut from Args and put before -C,
    // because Args otherwise goes behind the archive as member names: "-f" gives "x -f -C out
    // m.lzh", "b.TXT" gives "x -C out m.lzh b.TXT".
    const bool force = args.rfind("-f", 0) == 0;
    if (force) args = args.substr(2);
    const std::string command =
        Kellzh + " x " + (force ? "-f " : "") + "-C " + out.string() + " " + archive + " " + args;
    const auto r = c.Typed ? RunOnTerminal(command, *c.Typed) : lzhtest::Run(command + " < /dev/null");
    EXPECT_EQ(r.Status, c.Status) << c.What << "\n" << r.Output;
    if (!c.Message.empty()) {
      EXPECT_NE(r.Output.find(c.Message), std::string::npos) << c.What << "\n" << r.Output;
    }
    for (const auto& [name, content] : c.After) {
      const fs::path path = out / name;
      if (content.empty()) {
        // symlink_status looks at the name itself. Plain exists() follows links and would call a
        // dangling link absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.What << ": " << name;
        continue;
      }
      EXPECT_EQ(Text(path), content) << c.What << ": " << name;
      // Text() above follows links, so right content alone does not prove that a link was
      // replaced. lstat describes the entry itself, and a link left in place fails the S_ISREG
      // check.
      struct stat info {};
      ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.What << ": " << name;
      // Only content that came out of the archive must carry the member's stamp; "old" and
      // "outside" were written by the test just now.
      if (content.rfind("new", 0) == 0) {
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.What << ": " << name << " is no plain file";
        EXPECT_EQ(info.st_mtime, MemberStamp()) << c.What << ": " << name << " keeps no stamp";
      }
    }
  }
}

TEST(KelLzhExtract, PrintWritesMembersToStandardOutput) {
  lzhtest::TempDir dir;
  Put(dir.Path / "a.txt", "first\n");
  Put(dir.Path / "b.txt", "second\n");
  const std::string archive = (dir.Path / "m.lzh").string();
  ASSERT_EQ(lzhtest::Run(Kellzh + " c -i " + archive + " " + (dir.Path / "a.txt").string() + " " +
                         (dir.Path / "b.txt").string())
                .Status,
            0);
  auto one = lzhtest::Run(Kellzh + " p " + archive + " B.TXT");
  EXPECT_EQ(one.Status, 0);
  // Compared whole, not searched: p may add no heading or file name to the members' bytes. Without
  // names it writes the members in archive order.
  EXPECT_EQ(one.Output, "second\n");
  auto all = lzhtest::Run(Kellzh + " p " + archive);
  EXPECT_EQ(all.Output, "first\nsecond\n");
}

// The two files differ in folder and letter case, yet both would be stored as F.TXT. The clash has
// to be found before an archive is left behind, hence the last check.
TEST(KelLzhCreate, RefusesTwoMembersOfOneName) {
  lzhtest::TempDir dir;
  fs::create_directories(dir.Path / "a");
  fs::create_directories(dir.Path / "b");
  Put(dir.Path / "a/f.txt", "one");
  Put(dir.Path / "b/F.TXT", "two");
  const fs::path archive = dir.Path / "dup.lzh";
  auto r = lzhtest::Run(Kellzh + " c -i " + archive.string() + " " + (dir.Path / "a/f.txt").string() + " " +
                        (dir.Path / "b/F.TXT").string());
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Output.find("both be member F.TXT"), std::string::npos) << r.Output;
  EXPECT_FALSE(fs::exists(archive));
}

// Covers both sides of the choice between -lh1- and -lh0-: text shrinks and is packed, random
// bytes and a single byte do not and are stored. An empty file is a tie, and a tie goes to
// storing.
TEST(KelLzhCreate, StoresWhatPackingWouldNotShrink) {
  lzhtest::TempDir dir;
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
    LzhMethod Method;
  } cases[] = {
      {"RANDOM.BIN", lzhtest::RandomBytes(8759, 3), LzhMethod::Lh0},
      {"TEXT.TXT", lzhtest::TextBytes(9000, 4), LzhMethod::Lh1},
      {"ONE", {0x41}, LzhMethod::Lh0},
      {"EMPTY", {}, LzhMethod::Lh0},  // -lh1- is no smaller either
  };
  std::string command = Kellzh + " c -i " + (dir.Path / "s.lzh").string();
  for (const Case& c : cases) {
    lzhtest::WriteBytes(dir.Path / c.Name, c.Data);
    command += " " + (dir.Path / c.Name).string();
  }
  ASSERT_EQ(lzhtest::Run(command).Status, 0);
  const auto file = lzhtest::ReadBytes(dir.Path / "s.lzh");
  const LzhListing listing = ListLzhArchive(file);
  // Must stop the test on a mismatch, since the loop below pairs entries and cases by index. That
  // pairing also relies on members keeping the order of the command line.
  ASSERT_EQ(listing.Entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LzhEntry& e = listing.Entries[i];
    EXPECT_EQ(e.Header.Method, cases[i].Method) << cases[i].Name;
    EXPECT_LE(e.Header.PackedSize, cases[i].Data.size()) << cases[i].Name;
    std::vector<uint8_t> data;
    EXPECT_EQ(ExtractLzhEntry(file, e, data), LzhStatus::Ok);
    EXPECT_TRUE(data == cases[i].Data) << cases[i].Name;
  }
  // A second opinion from an independent reader, taken only where it is installed.
  if (lzhtest::HaveTool("lhasa")) {
    auto t = lzhtest::Run("lhasa t " + (dir.Path / "s.lzh").string());
    EXPECT_EQ(t.Status, 0) << t.Output;
  }
}

namespace {

// A level-2 header as current archivers write it, for a member already packed.
std::vector<uint8_t> Level2Member(const std::string& method, const std::string& name,
                                  const std::vector<uint8_t>& packed, const std::vector<uint8_t>& data,
                                  uint32_t unixTime) {
  // Header numbers are little-endian whatever the host: 0x1234 goes in as 34h, 12h. put32 writes
  // its low half first by the same rule.
  auto put16 = [](std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
  };
  std::vector<uint8_t> h;
  put16(h, 0);  // total size, set below
  h.insert(h.end(), method.begin(), method.end());
  put32(h, uint32_t(packed.size()));
  put32(h, uint32_t(data.size()));
  put32(h, unixTime);
  h.push_back(0x20);
  h.push_back(2);
  put16(h, Crc16Update(0, data.data(), uint32_t(data.size())));
  h.push_back('U');
  // An extension's size counts its type byte, its data and the two-byte size of the next
  // extension: 1 + 2 + 2 = 5 here, and 1 + name + 2 for the name below.
  put16(h, 5);  // header CRC extension
  h.push_back(0x00);
  const size_t crcAt = h.size();
  put16(h, 0);
  put16(h, uint16_t(3 + name.size()));
  h.push_back(0x01);
  h.insert(h.end(), name.begin(), name.end());
  // A next size of zero ends the chain of extensions.
  put16(h, 0);
  // The total covers the whole header including these two bytes, but not the packed data: 34 bytes
  // plus the name, so 42 for "text.txt".
  h[0] = uint8_t(h.size());
  h[1] = uint8_t(h.size() >> 8);
  // Taken over the finished header while its own CRC field still holds zeros, so the total size
  // must be in place first and the result is written in last.
  const uint16_t crc = Crc16Update(0, h.data(), uint32_t(h.size()));
  h[crcAt] = uint8_t(crc);
  h[crcAt + 1] = uint8_t(crc >> 8);
  h.insert(h.end(), packed.begin(), packed.end());
  return h;
}

}  // namespace

TEST(KelLzhLevels, ReadsLevel2Lh1AndFindsTheOuterArchive) {
  lzhtest::TempDir dir;
  const auto text = lzhtest::TextBytes(20000, 6);
  // Our -lh1- packing of the text, rewrapped behind a level-2 header.
  const auto level0 = WriteLzhArchive(std::vector<LzhMemberInput>{{"T.TXT", text, 0, 0, 0x20}});
  const LzhListing l0 = ListLzhArchive(level0);
  ASSERT_EQ(l0.Entries.size(), 1u);
  // Cuts out the bare packed bytes, without the level-0 header before them or the end byte after
  // them.
  const std::vector<uint8_t> packed(level0.begin() + long(l0.Entries[0].DataOffset),
                                    level0.begin() + long(l0.Entries[0].DataOffset + l0.Entries[0].Header.PackedSize));
  // A stored inner archive as the second member: listing must not wander into it.
  auto file = Level2Member("-lh1-", "text.txt", packed, text, 660000000);
  const auto inner = Level2Member("-lh0-", "inner.lzh", level0, level0, 660000000);
  file.insert(file.end(), inner.begin(), inner.end());
  // The end-of-archive byte; it is taken off again further down.
  file.push_back(0);
  lzhtest::WriteBytes(dir.Path / "l2.lzh", file);
  const std::string archive = (dir.Path / "l2.lzh").string();

  auto v = lzhtest::Run(Kellzh + " v " + archive);
  EXPECT_EQ(v.Status, 0) << v.Output;
  EXPECT_NE(v.Output.find("text.txt"), std::string::npos) << v.Output;
  EXPECT_NE(v.Output.find("inner.lzh"), std::string::npos) << v.Output;
  // The inner archive is stored, so its T.TXT header stands readable within the file's bytes. A
  // listing that scanned for headers instead of stepping over member data would show it. The
  // search is case-sensitive, so text.txt does not match.
  EXPECT_EQ(v.Output.find("T.TXT"), std::string::npos) << v.Output;
  EXPECT_NE(v.Output.find("Total 2 files"), std::string::npos) << v.Output;
  auto x = lzhtest::Run(Kellzh + " x -C " + dir.Path.string() + " " + archive + " text.txt");
  EXPECT_EQ(x.Status, 0) << x.Output;
  EXPECT_TRUE(lzhtest::ReadBytes(dir.Path / "text.txt") == text);
  struct stat info {};
  ASSERT_EQ(stat((dir.Path / "text.txt").c_str(), &info), 0);
  // Level 2 holds Unix seconds, so the stamp is compared directly, with no local time in between
  // as for DOS stamps.
  EXPECT_EQ(info.st_mtime, 660000000);

  // Without its end byte: a warning, and the members still read.
  file.pop_back();
  lzhtest::WriteBytes(dir.Path / "noend.lzh", file);
  auto t = lzhtest::Run(Kellzh + " t " + (dir.Path / "noend.lzh").string());
  EXPECT_EQ(t.Status, 0) << t.Output;
  EXPECT_NE(t.Output.find("no end-of-archive byte"), std::string::npos) << t.Output;
}

TEST(KelLzhLevels, ReadsArchivesOfAnotherArchiver) {
  // jlha's lha writes level-2 headers by default, level 1 on request; z stores (-lh0-).
  if (!lzhtest::HaveTool("lha") || !lzhtest::HaveTool("java")) GTEST_SKIP() << "jlha's lha not installed";
  lzhtest::TempDir dir;
  const auto text = lzhtest::TextBytes(6000, 8);
  lzhtest::WriteBytes(dir.Path / "a.txt", text);
  lzhtest::WriteBytes(dir.Path / "b.bin", lzhtest::RandomBytes(3000, 9));
  const std::string cd = "cd " + dir.Path.string() + " && ";
  struct Case {
    const char* What;
    const char* Command;  // lha's
    const char* Archive;
    // Also steers the case: a status other than 0 means the method cannot be unpacked, so the
    // refusal message is checked and extraction is left out.
    int TestStatus;
    const char* Method;
  } cases[] = {
      {"level 2, stored", "lha cqz l2z.lzh a.txt b.bin", "l2z.lzh", 0, "-lh0-"},
      {"level 1, stored", "lha cq1z l1z.lzh a.txt b.bin", "l1z.lzh", 0, "-lh0-"},
      {"level 2, -lh5-: listed, not unpacked", "lha cq l2.lzh a.txt", "l2.lzh", 1, "-lh5-"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(lzhtest::Run(cd + c.Command).Status, 0) << c.What;
    const std::string archive = (dir.Path / c.Archive).string();
    auto v = lzhtest::Run(Kellzh + " v " + archive);
    // Listing needs the headers alone, so v must succeed even for the -lh5- archive that t
    // refuses.
    EXPECT_EQ(v.Status, 0) << c.What << "\n" << v.Output;
    EXPECT_NE(v.Output.find(c.Method), std::string::npos) << c.What << "\n" << v.Output;
    EXPECT_NE(v.Output.find("a.txt"), std::string::npos) << c.What << "\n" << v.Output;
    auto t = lzhtest::Run(Kellzh + " t " + archive);
    EXPECT_EQ(t.Status, c.TestStatus) << c.What << "\n" << t.Output;
    if (c.TestStatus != 0) {
      EXPECT_NE(t.Output.find("is not supported"), std::string::npos) << c.What << "\n" << t.Output;
      continue;
    }
    const fs::path out = dir.Path / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    auto x = lzhtest::Run(Kellzh + " x -C " + out.string() + " " + archive + " a.txt");
    EXPECT_EQ(x.Status, 0) << c.What << "\n" << x.Output;
    EXPECT_TRUE(lzhtest::ReadBytes(out / "a.txt") == text) << c.What;
  }
}
