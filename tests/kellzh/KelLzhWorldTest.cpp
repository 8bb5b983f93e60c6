// kellzh on archives as other archivers write them: comments behind the name, folders as
// empty stored members, header levels 1 to 3 with their extensions, OS-9/68k's short
// level-2 size, cut archives, and archives behind programs of any kind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/lzh/CraftedMembers.h"
#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;
using crafted::Bytes;
using crafted::Member;

namespace {

// Builds archives byte by byte, runs kellzh on them and compares the listing, the extracted files
// and their times with a table. Members start out here with just a name and data; a case then sets
// the fields it is about, which has to happen before crafted::Level01 or Level23 turns the member
// into bytes. Joined strings those bytes into an archive, and Program supplies what may stand in
// front of it. A second test compares v with l on a member that has a comment.
Member Stored(const std::string& nameField, const Bytes& data) {
  Member m;
  m.NameField = nameField;
  m.Data = data;
  return m;
}

// The end byte is left off for the cut archive, so that the bytes removed from its end are all
// member data.
Bytes Joined(const std::vector<Bytes>& parts, bool endByte = true) {
  Bytes all;
  for (const Bytes& p : parts) crafted::Append(all, p);
  if (endByte) all.push_back(0);
  return all;
}

// A program before the archive: `start` its first bytes, then filler.
Bytes Program(const Bytes& start, size_t size) {
  // The filler runs from 0x4E to 0x54 and so never holds a '-', which means it can't form a method
  // name such as -lh0- by chance. The result is exactly size bytes long unless start is already
  // longer, and the offsets expected below rely on that.
  Bytes program = start;
  while (program.size() < size) program.push_back(uint8_t(0x4E + program.size() % 7));
  return program;
}

std::time_t ModifiedAt(const fs::path& path) {
  // A file that can't be read gives -1, which never equals an expected time, since only times from
  // 0 up are compared.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

}  // namespace

TEST(KelLzhWorld, HeaderKindsListedAndExtracted) {
  const Bytes hello = crafted::Of("hello\n");
  // The count 20 is 6 letters, the NUL and 13 characters of comment; without it the string would
  // stop at the NUL.
  Member comment = Stored(std::string("README\0read me first", 20), hello);
  Member unixArea = Stored("UNIX.TXT", hello);
  unixArea.Level0Area = {'U', 0, 0, 0, 0, 0, 0x81, 0x80, 0xE8, 0x03, 0xE8, 0x03};
  // Writes the time over bytes 2 to 5, low byte first: 700000000 is 0x29B92700, stored as 00 27 B9
  // 29.
  for (int i = 0; i < 4; ++i) unixArea.Level0Area[2 + i] = uint8_t(700000000u >> 8 * i);
  Member level1 = Stored(std::string("NOTES\0from the Amiga", 20), hello);
  level1.Extensions = {crafted::ExtensionUnixTime(700000000)};
  // The name ends in a backslash and has no data behind it, which marks a folder; kellzh lists it
  // as SUB/.
  Member folder = Stored("SUB\\", Bytes()), inFolder = Stored("SUB\\IN.TXT", hello);
  Member os9 = Stored("", hello);
  os9.Os = 'K';
  // The name field is empty, so the name has to come from the extension.
  os9.Extensions = {crafted::NameExtension("OS9.TXT"), crafted::ExtensionUnixTime(700000000)};
  Member level3 = Stored("", hello);
  // Here the time is in the header itself, with no time extension, and the extracted file must
  // still carry it.
  level3.UnixTime = 700000000;
  level3.Extensions = {crafted::NameExtension("LEVEL3.TXT"), {0x40, {0x20, 0}}};
  Member cutA = Stored("A.TXT", hello), cutB = Stored("B.TXT", crafted::Of("the data of b, cut short\n"));
  Bytes cut = Joined({crafted::Level01(cutA, 0), crafted::Level01(cutB, 0)}, false);
  // Takes 10 of the 25 bytes of B's text and leaves its header whole, so B.TXT is still listed
  // while only A.TXT can be extracted.
  cut.erase(cut.end() - 10, cut.end());

  // Runs inside a program that look like headers and are not taken: a sum one off, a
  // method the format lacks, sizes that run past the end of the file.
  Member badSum = Stored("FAKE1", hello), badMethod = Stored("FAKE2", hello), pastEnd = Stored("FAKE3", hello);
  badSum.BadSum = true;
  badMethod.Method = "-lhZ-";
  pastEnd.PackedSize = 1u << 30;
  pastEnd.WithData = false;
  const Bytes plain = Joined({crafted::Level01(Stored("IN.TXT", hello), 0)});
  Bytes amiga = Program({0x00, 0x00, 0x03, 0xF3}, 300);
  // Filler follows each fake, so the search has to reject it and carry on to find the real header
  // further along.
  for (const Member* fake : {&badSum, &badMethod, &pastEnd}) {
    crafted::Append(amiga, crafted::Level01(*fake, 0));
    crafted::Append(amiga, Program({0x4E, 0x75}, 40));
  }
  // Taken after the fakes and before the real archive, this is the offset the listing must report.
  const size_t amigaStub = amiga.size();
  crafted::Append(amiga, plain);
  Bytes com = Program({0xE9, 0x10, 0x01}, 2000);  // a DOS .COM: a jump, then code
  crafted::Append(com, plain);
  Bytes tos = Program({0x60, 0x1A}, 1500);  // an Atari program's branch
  crafted::Append(tos, plain);

  const struct {
    const char* Kind;
    Bytes Archive;
    std::vector<std::string> Listed;  // the names l shows, in order
    std::string Said;                 // in l's output as well
    int ListStatus;
    std::vector<std::pair<std::string, std::string>> Extracted;  // file, content
    int ExtractStatus;
    std::time_t Stamp = -1;  // of the first file extracted, when the archive gives one
  } cases[] = {
      {"level 0, a comment behind the name",
       Joined({crafted::Level01(comment, 0)}),
       {"README"},
       "",
       0,
       {{"README", "hello\n"}},
       0},
      {"level 0, a Unix area with the time",
       Joined({crafted::Level01(unixArea, 0)}),
       {"UNIX.TXT"},
       "",
       0,
       {{"UNIX.TXT", "hello\n"}},
       0,
       700000000},
      {"level 1, a comment and a time extension",
       Joined({crafted::Level01(level1, 1)}),
       {"NOTES"},
       "",
       0,
       {{"NOTES", "hello\n"}},
       0,
       700000000},
      {"level 0, a folder as an empty stored member",
       Joined({crafted::Level01(folder, 0), crafted::Level01(inFolder, 0)}),
       {"SUB/", "SUB/IN.TXT"},
       "",
       0,
       {{"SUB/IN.TXT", "hello\n"}},
       0},
      {"level 2 from OS-9/68k, two bytes short",
       Joined({crafted::Level23(os9, 2)}),
       {"OS9.TXT"},
       "",
       0,
       {{"OS9.TXT", "hello\n"}},
       0,
       700000000},
      {"level 3",
       Joined({crafted::Level23(level3, 3)}),
       {"LEVEL3.TXT"},
       "",
       0,
       {{"LEVEL3.TXT", "hello\n"}},
       0,
       700000000},
      {"cut in the second member's data",
       cut,
       {"A.TXT", "B.TXT"},
       "cut short at offset " + std::to_string(cut.size()) + " in B.TXT",
       1,
       {{"A.TXT", "hello\n"}},
       1},
      {"behind an Amiga program with header-like runs",
       amiga,
       {"IN.TXT"},
       "archive at offset " + std::to_string(amigaStub),
       0,
       {{"IN.TXT", "hello\n"}},
       0},
      {"behind a DOS .COM program", com, {"IN.TXT"}, "archive at offset 2000", 0, {{"IN.TXT", "hello\n"}}, 0},
      {"behind an Atari program", tos, {"IN.TXT"}, "archive at offset 1500", 0, {{"IN.TXT", "hello\n"}}, 0},
  };
  for (const auto& c : cases) {
    lzhtest::TempDir dir;
    const std::string archive = (dir.Path / "w.lzh").string();
    lzhtest::WriteBytes(archive, c.Archive);
    auto l = lzhtest::Run(Kellzh + " l " + archive);
    EXPECT_EQ(l.Status, c.ListStatus) << c.Kind << "\n" << l.Output;
    size_t at = 0;
    for (const std::string& name : c.Listed) {
      // Searching on from the last match checks the order as well. The newline keeps SUB/ from
      // matching SUB/IN.TXT. After a miss, at is npos and the names that follow fail too.
      at = l.Output.find(" " + name + "\n", at);
      EXPECT_NE(at, std::string::npos) << c.Kind << ": " << name << "\n" << l.Output;
    }
    // This holds for the cut archive as well, which must be called cut short and not damaged.
    EXPECT_EQ(l.Output.find("damage"), std::string::npos) << c.Kind << "\n" << l.Output;
    EXPECT_EQ(l.Output.find("FAKE"), std::string::npos) << c.Kind << "\n" << l.Output;
    if (!c.Said.empty()) {
      EXPECT_NE(l.Output.find(c.Said), std::string::npos) << c.Kind << "\n" << l.Output;
    }
    // The out folder doesn't exist yet, so x has to create it.
    auto x = lzhtest::Run(Kellzh + " x -C " + (dir.Path / "out").string() + " " + archive);
    EXPECT_EQ(x.Status, c.ExtractStatus) << c.Kind << "\n" << x.Output;
    size_t files = 0;
    // The iterator throws on a missing folder; with the guard, the count stays 0 and the
    // comparison below reports it.
    if (fs::exists(dir.Path / "out"))
      for (const auto& entry : fs::recursive_directory_iterator(dir.Path / "out")) files += entry.is_regular_file();
    // Catches files nobody expected, such as a partly written B.TXT from the cut archive. Folders
    // are not counted.
    EXPECT_EQ(files, c.Extracted.size()) << c.Kind << "\n" << x.Output;
    for (const auto& [file, content] : c.Extracted)
      EXPECT_EQ(Text(dir.Path / "out" / file), content) << c.Kind << ": " << file;
    if (c.Stamp >= 0) {
      // A row with a Stamp needs at least one extracted file, because the first one is read here
      // unchecked.
      EXPECT_EQ(ModifiedAt(dir.Path / "out" / c.Extracted[0].first), c.Stamp) << c.Kind;
    }
  }
}

TEST(KelLzhWorld, CommentsShownByVerboseListingOnly) {
  lzhtest::TempDir dir;
  Member m = Stored(std::string("README\0read me first", 20), crafted::Of("hello\n"));
  lzhtest::WriteBytes(dir.Path / "c.lzh", Joined({crafted::Level01(m, 0)}));
  auto v = lzhtest::Run(Kellzh + " v " + (dir.Path / "c.lzh").string());
  // The comment must stand on a line of its own directly under its member, so the match spans both
  // lines.
  EXPECT_NE(v.Output.find(" README\n           : read me first\n"), std::string::npos) << v.Output;
  auto l = lzhtest::Run(Kellzh + " l " + (dir.Path / "c.lzh").string());
  EXPECT_EQ(l.Output.find("read me"), std::string::npos) << l.Output;
}
