// kellzh with folders, damaged and cut archives, and what c and a take and refuse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;

namespace {

// Builds one level-2 member. The DOS time and date stay 0 because the last value, Unix seconds,
// carries the stamp at this level.
std::vector<uint8_t> Level2(const std::string& name, const std::string& text) {
  return WriteLzhMember(LzhMemberInput{name, lzhtest::Bytes(text), 0, 0, 0x20, true, 2, 660000000});
}

// Joins ready-made members in the given order and adds the zero byte that ends an archive.
std::vector<uint8_t> ArchiveOf(const std::vector<std::vector<uint8_t>>& members) {
  std::vector<uint8_t> archive;
  for (const auto& m : members) archive.insert(archive.end(), m.begin(), m.end());
  archive.push_back(0);
  return archive;
}

}  // namespace

// Extracts one-member archives whose names try to leave the target folder or cannot be created in
// it. A refused member must change nothing, either outside the target or within it.
TEST(KelLzhFolders, StayInsideTheTarget) {
  std::string tooLong;
  while (tooLong.size() < 4100) tooLong += "a/";
  // 2050 times "a/" makes 4100 characters and f.txt brings it to 4105, so the name is over the
  // 4095 limit even before the target folder is put in front.
  tooLong += "f.txt";
  const struct {
    std::string Name;
    const char* Refused;  // nullptr: extracted to out/Name
  } cases[] = {
      {"sub/deeper/f.txt", nullptr},
      {"sub/f.txt", nullptr},
      {"../f.txt", "a path through .."},
      {"sub/../../f.txt", "a path through .."},
      {"/tmp/f.txt", "an absolute path"},
      {"c:/f.txt", "a drive in the path"},
      {"sub/CON/f.txt", "not a plain DOS file name"},
      {"sub/link/f.txt", "a symbolic link stands there"},
      {"sub/" + tooLong, "the system takes at most 4095"},
  };
  for (const auto& c : cases) {
    lzhtest::TempDir dir;
    fs::create_directories(dir.Path / "out/sub");
    fs::create_directories(dir.Path / "elsewhere");
    // A link inside the target that leads out of it. Following it for sub/link/f.txt would drop
    // the file in elsewhere, which is checked to stay empty.
    fs::create_directory_symlink(dir.Path / "elsewhere", dir.Path / "out/sub/link");
    lzhtest::WriteBytes(dir.Path / "a.lzh", ArchiveOf({Level2(c.Name, "data\n")}));
    auto r = lzhtest::Run(Kellzh + " x -C " + (dir.Path / "out").string() + " " + (dir.Path / "a.lzh").string());
    if (!c.Refused) {
      EXPECT_EQ(r.Status, 0) << c.Name << "\n" << r.Output;
      EXPECT_EQ(Text(dir.Path / "out" / c.Name), "data\n") << c.Name;
      continue;
    }
    EXPECT_EQ(r.Status, 1) << c.Name;
    EXPECT_NE(r.Output.find(c.Refused), std::string::npos) << c.Name << "\n" << r.Output;
    EXPECT_TRUE(fs::is_empty(dir.Path / "elsewhere")) << c.Name;
    // Where both ../f.txt and sub/../../f.txt would land when resolved from out.
    EXPECT_FALSE(fs::exists(dir.Path / "f.txt")) << c.Name;
    // Nothing made for a refused member: the target holds what it held.
    std::vector<std::string> made;
    // The iterator does not enter linked folders by default, so link shows up as a single entry.
    // Folders made on the way to a refused member, such as sub/CON, would show up here too.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path / "out"))
      made.push_back(entry.path().lexically_relative(dir.Path / "out").string());
    // Directory order is unspecified, and the comparison needs a fixed one.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"sub", "sub/link"})) << c.Name;
  }
}

// Damages one good three-member archive in several ways and runs both t and x on each result.
// Members that are still whole must be handled, the message must give the offset, and the status
// must be non-zero even though some members came out.
TEST(KelLzhDamage, ReportedWithWhereAndEndsNonZero) {
  lzhtest::TempDir dir;
  const std::vector<uint8_t> plain =
      WriteLzhArchive(std::vector<LzhMemberInput>{{"A.TXT", lzhtest::TextBytes(3000, 1), 0x6000, 0x1585, 0x20},
                                                  {"B.TXT", lzhtest::TextBytes(4000, 2), 0x6000, 0x1585, 0x20},
                                                  {"C.TXT", lzhtest::TextBytes(5000, 3), 0x6000, 0x1585, 0x20}});
  const LzhListing listing = ListLzhArchive(plain);
  ASSERT_EQ(listing.Entries.size(), 3u);
  // The offset of B.TXT's header, which is also the full length of the first member. The cuts
  // below and the expected messages are computed from it.
  const size_t second = listing.Entries[1].Offset;
  auto checksum = plain;
  // Byte 1 of a level-0 header is its checksum. With it wrong, A.TXT is lost and reading resumes
  // at B.TXT, so the damage reported is exactly `second` bytes from offset 0 and two members
  // remain.
  checksum[1] ^= 0xFF;  // the first header's checksum
  auto cut = plain;
  cut.resize(second + 100);  // inside B.TXT's data
  auto cutFirst = plain;
  cutFirst.resize(second - 10);  // inside the first and only member the file still has
  auto headerCut = plain;
  // Ten bytes are too few for any level-0 header, so the file ends within B.TXT's header, before a
  // name can be read. That is why the message gives the header's offset instead of a member name.
  headerCut.resize(second + 10);
  std::vector<uint8_t> program(700, 0x90);
  // Starts like a DOS program, as a self-extracting archive does. The members then lie 700 bytes
  // further on and must be found without a damage report.
  program[0] = 'M', program[1] = 'Z';
  program.insert(program.end(), plain.begin(), plain.end());
  std::vector<uint8_t> junk(37, 'j');
  junk.insert(junk.end(), plain.begin(), plain.end());
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
    int Status;
    std::string Said;
    int Tested;  // members that test ok
  } cases[] = {
      {"first header damaged", checksum, 1,
       "damage before the first member header: " + std::to_string(second) + " bytes at offset 0", 2},
      // Bytes that do not begin like a header are a program of any kind, not damage.
      {"bytes before a plain archive", junk, 0, "", 3},
      {"cut in the second member", cut, 1, "cut short at offset " + std::to_string(cut.size()) + " in B.TXT", 1},
      {"cut in the only member", cutFirst, 1, "cut short at offset " + std::to_string(cutFirst.size()) + " in A.TXT",
       0},
      {"cut in the second header", headerCut, 1,
       "cut short at offset " + std::to_string(headerCut.size()) + " in the header at offset " + std::to_string(second),
       1},
      {"behind a program: no damage", program, 0, "", 3},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.Path / "d.lzh";
    lzhtest::WriteBytes(file, c.Bytes);
    for (const char* command : {" t ", " x -f -C "}) {
      const fs::path out = dir.Path / "out";
      // The folder is not made again, so x has to create the one named by -C.
      fs::remove_all(out);
      const std::string where = std::string(command) == " t " ? "" : out.string() + " ";
      auto r = lzhtest::Run(Kellzh + command + where + file.string());
      EXPECT_EQ(r.Status, c.Status) << c.What << command << "\n" << r.Output;
      if (!c.Said.empty()) {
        EXPECT_NE(r.Output.find(c.Said), std::string::npos) << c.What << command << "\n" << r.Output;
      }
      // Holds for the damaged cases too, even the one where no member is whole: a damaged archive
      // must not be mistaken for a file of another kind.
      EXPECT_EQ(r.Output.find("not an LZH archive"), std::string::npos) << c.What << "\n" << r.Output;
      const char* done = std::string(command) == " t " ? " ok\n" : " extracted\n";
      size_t count = 0;
      // Counts the lines that end in the success word for this command. For the cut in the second
      // member that is 1: A.TXT succeeds although the run as a whole fails.
      for (size_t at = r.Output.find(done); at != std::string::npos; at = r.Output.find(done, at + 1)) ++count;
      EXPECT_EQ(count, size_t(c.Tested)) << c.What << command << "\n" << r.Output;
    }
  }
}

// First the command lines that must be refused, then paths kept with --paths, then what c, cf and
// a do to a file that already exists. The later steps build on the files left by the earlier ones,
// so their order matters.
TEST(KelLzhCreate, NamesPathsAndWhatItReplaces) {
  lzhtest::TempDir dir;
  const std::string cd = "cd " + dir.Path.string() + " && " + Kellzh;
  fs::create_directories(dir.Path / "sub");
  Put(dir.Path / "sub/inner.txt", "inner\n");
  Put(dir.Path / "top.txt", "top\n");
  Put(dir.Path / "caf\xc3\xa9.txt", "utf-8\n");
  Put(dir.Path / "notes.txt", "not an archive\n");
  const struct {
    std::string Line;
    int Status;
    const char* Said;
  } cases[] = {
      {" c n.lzh sub/inner.txt", 1, "sub/inner.txt: a level-0 member holds no folder"},
      {" c n.lzh caf\xc3\xa9.txt", 1, "caf\\xC3\\xA9.txt: the name holds bytes outside ASCII, which DOS cannot show"},
      {" c notes.txt top.txt", 1, "notes.txt exists and is not an LZH archive: kept (-f replaces it)"},
      {" c --paths p.lzh ../top.txt", 1, "relative paths inside the current folder only"},
      {" c n.lzh sub", 1, "not a regular file"},
  };
  for (const auto& c : cases) {
    auto r = lzhtest::Run(cd + c.Line);
    EXPECT_EQ(r.Status, c.Status) << c.Line << "\n" << r.Output;
    EXPECT_NE(r.Output.find(c.Said), std::string::npos) << c.Line << "\n" << r.Output;
  }
  // Three of the refused lines named n.lzh; none may leave even an empty archive behind.
  EXPECT_FALSE(fs::exists(dir.Path / "n.lzh"));
  EXPECT_EQ(Text(dir.Path / "notes.txt"), "not an archive\n");

  // Paths kept when asked: level 2, and back into their folder.
  ASSERT_EQ(lzhtest::Run(cd + " c --paths p.lzh top.txt ./sub/inner.txt").Status, 0);
  const auto packed = lzhtest::ReadBytes(dir.Path / "p.lzh");
  const LzhListing listing = ListLzhArchive(packed);
  ASSERT_EQ(listing.Entries.size(), 2u);
  EXPECT_EQ(listing.Entries[1].Name, "sub/inner.txt");
  EXPECT_EQ(listing.Entries[1].Level, 2);
  // Here the target folder is given as w=back, attached to the command letter, rather than with
  // -C.
  auto x = lzhtest::Run(cd + " xw=back p.lzh");
  EXPECT_EQ(x.Status, 0) << x.Output;
  EXPECT_EQ(Text(dir.Path / "back/sub/inner.txt"), "inner\n");
  if (lzhtest::HaveTool("lhasa")) {
    EXPECT_EQ(lzhtest::Run("cd " + dir.Path.string() + " && lhasa t p.lzh").Status, 0);
  }

  // -f replaces a file that is no archive; c replaces an archive; a adds and replaces.
  EXPECT_EQ(lzhtest::Run(cd + " cf notes.txt top.txt").Status, 0);
  EXPECT_EQ(ListLzhArchive(lzhtest::ReadBytes(dir.Path / "notes.txt")).Entries.size(), 1u);
  EXPECT_EQ(lzhtest::Run(cd + " c notes.txt top.txt").Status, 0);
  Put(dir.Path / "more.txt", "more\n");
  // Changed after it was archived, so the output at the end shows whether a took the new content
  // or kept the old member.
  Put(dir.Path / "top.txt", "top, again\n");
  auto a = lzhtest::Run(cd + " a notes.txt more.txt top.txt");
  EXPECT_EQ(a.Status, 0) << a.Output;
  auto p = lzhtest::Run(cd + " p notes.txt");
  // TOP.TXT was in the archive first, yet comes out after the newly added member: a replaced
  // member does not hold its old place.
  EXPECT_EQ(p.Output, "more\ntop, again\n");
}

TEST(KelLzhDamage, AFailedMemberLeavesNoFile) {
  // A new file is written in its place: when the member fails it must go again, and a
  // file that stood there before must stay as it was.
  lzhtest::TempDir dir;
  auto archive =
      WriteLzhArchive(std::vector<LzhMemberInput>{{"A.TXT", lzhtest::TextBytes(9000, 5), 0x6000, 0x1585, 0x20}});
  // The archive's last byte is its end marker, so the data ends one byte earlier. The header stays
  // intact, and the fault shows only when the unpacked bytes are checked against their CRC.
  archive[archive.size() - 2] ^= 0x55;  // the data's last byte
  lzhtest::WriteBytes(dir.Path / "crc.lzh", archive);
  for (const bool existing : {false, true}) {
    const fs::path out = dir.Path / (existing ? "old" : "new");
    fs::create_directories(out);
    if (existing) Put(out / "A.TXT", "before\n");
    auto r = lzhtest::Run(Kellzh + " xf -C " + out.string() + " " + (dir.Path / "crc.lzh").string());
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_NE(r.Output.find("A.TXT: CRC error"), std::string::npos) << r.Output;
    if (existing) {
      EXPECT_EQ(Text(out / "A.TXT"), "before\n");
    } else {
      EXPECT_FALSE(fs::exists(out / "A.TXT"));
    }
    // Counts every entry in the folder, so a temporary file left behind under another name fails
    // the test as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), existing ? 1 : 0);
  }
}

TEST(KelLzhCreate, StreamedMembersAreTheBytesOfWholeOnes) {
  // c packs each file as it reads it: the archive is the one made from the whole inputs.
  lzhtest::TempDir dir;
  const std::vector<uint8_t> text = lzhtest::TextBytes(1500000, 6);    // two of the encoder's blocks
  const std::vector<uint8_t> noise = lzhtest::RandomBytes(200000, 8);  // stored: packing does not pay
  fs::create_directories(dir.Path / "sub");
  lzhtest::WriteBytes(dir.Path / "text.txt", text);
  lzhtest::WriteBytes(dir.Path / "sub/noise.bin", noise);
  lzhtest::WriteBytes(dir.Path / "empty", {});
  const std::string cd = "cd " + dir.Path.string() + " && " + Kellzh;
  // With -i a file in a folder is accepted and stored under its bare name, NOISE.BIN; without it
  // such a path is refused at level 0. The fixed time and date make the result comparable byte for
  // byte.
  auto c = lzhtest::Run(cd + " c --time 6000 --date 1585 -i a.lzh text.txt sub/noise.bin empty");
  ASSERT_EQ(c.Status, 0) << c.Output;
  const std::vector<LzhMemberInput> whole = {{"TEXT.TXT", text, 0x6000, 0x1585, 0x20, true},
                                             {"NOISE.BIN", noise, 0x6000, 0x1585, 0x20, true},
                                             {"EMPTY", {}, 0x6000, 0x1585, 0x20, true}};
  EXPECT_TRUE(lzhtest::ReadBytes(dir.Path / "a.lzh") == WriteLzhArchive(whole));
  const LzhListing listing = ListLzhArchive(lzhtest::ReadBytes(dir.Path / "a.lzh"));
  ASSERT_EQ(listing.Entries.size(), 3u);
  // Random bytes do not shrink, so the member must end up stored; the byte comparison above would
  // not say which method was used.
  EXPECT_EQ(listing.Entries[1].Method, "-lh0-");
  // Level 2 with the path kept, and its Unix time.
  auto p = lzhtest::Run(cd + " c --paths b.lzh sub/noise.bin");
  ASSERT_EQ(p.Status, 0) << p.Output;
  const auto stamp = fs::last_write_time(dir.Path / "sub/noise.bin");
  // The file clock's epoch is up to the library, so the time goes through the system clock to
  // become Unix seconds. Fractions are cut off, since the header holds whole seconds.
  const int64_t unixTime =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
          .count();
  LzhMemberInput level2{"sub/noise.bin", noise, 0, 0, 0x20, true, 2, unixTime};
  EXPECT_TRUE(lzhtest::ReadBytes(dir.Path / "b.lzh") == WriteLzhArchive(std::vector<LzhMemberInput>{level2}));
  // text.txt, empty, sub, a.lzh and b.lzh. The iterator does not descend, so sub counts once; a
  // working file left beside the archives would make it six.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()),
            5);  // the inputs, sub and the two archives: nothing else
}
