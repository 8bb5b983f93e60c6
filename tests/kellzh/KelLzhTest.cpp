// The kellzh command as the build and a person use it.

#include <gtest/gtest.h>

#include "tests/lzh/LzhTestSupport.h"
#include "lzh/LzhArchive.h"

namespace {

// Runs the built kellzh through a shell and holds it against the LZH library: archives the command
// packs are read back with ListLzhArchive, and archives for the error, escaping and empty-member
// tests come from WriteLzhArchive or from bytes changed by hand. Each test works in its own
// TempDir, where later steps use files that earlier ones wrote. The path is kept as a std::string
// so that arguments can be appended with +.
const std::string Kellzh = KELLZH_PATH;

}  // namespace

TEST(KelLzh, CreateListTestExtract) {
  lzhtest::TempDir dir;
  auto text = lzhtest::TextBytes(12000, 8);
  auto binary = lzhtest::RandomBytes(3000, 8);
  lzhtest::WriteBytes(dir.Path / "readme.kel", text);
  lzhtest::WriteBytes(dir.Path / "Kel.Exe", binary);
  std::string archive = (dir.Path / "out.lzh").string();

  // The values are hexadecimal: 6000 is checked below as 0x6000. Fixing them makes the listed date
  // predictable, and -i keeps the folders of the full paths out of the member names.
  auto c = lzhtest::Run(Kellzh + " c -i " + archive + " --time 6000 --date 1585 --attr 20 " +
                        (dir.Path / "readme.kel").string() + " " + (dir.Path / "Kel.Exe").string());
  ASSERT_EQ(c.Status, 0) << c.Output;
  auto file = lzhtest::ReadBytes(archive);
  LzhListing listing = ListLzhArchive(file);
  // Must stop the test on failure, because the next lines index both entries.
  ASSERT_EQ(listing.Entries.size(), 2u);
  // Members keep the order of the command line, and their names are stored in capitals.
  EXPECT_STREQ(listing.Entries[0].Header.Name, "README.KEL");
  EXPECT_STREQ(listing.Entries[1].Header.Name, "KEL.EXE");
  for (const LzhEntry& e : listing.Entries) {
    EXPECT_EQ(e.Header.Time, 0x6000);
    EXPECT_EQ(e.Header.Date, 0x1585);
    EXPECT_EQ(e.Header.Attribute, 0x20);
  }

  auto l = lzhtest::Run(Kellzh + " l " + archive);
  EXPECT_EQ(l.Status, 0) << l.Output;
  EXPECT_NE(l.Output.find("README.KEL"), std::string::npos) << l.Output;
  // 0x1585 is a DOS date: the top seven bits give 10 years after 1980, the next four give month 12
  // and the low five give day 5.
  EXPECT_NE(l.Output.find("Dec  5  1990 README.KEL"), std::string::npos) << l.Output;

  auto t = lzhtest::Run(Kellzh + " t " + archive);
  EXPECT_EQ(t.Status, 0) << t.Output;

  auto out = dir.Path / "x";
  std::filesystem::create_directory(out);
  auto x = lzhtest::Run(Kellzh + " x -C " + out.string() + " " + archive);
  EXPECT_EQ(x.Status, 0) << x.Output;
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print thousands of bytes.
  EXPECT_TRUE(lzhtest::ReadBytes(out / "README.KEL") == text);
  EXPECT_TRUE(lzhtest::ReadBytes(out / "KEL.EXE") == binary);
}

TEST(KelLzh, FailsWithMessage) {
  lzhtest::TempDir dir;
  lzhtest::WriteBytes(dir.Path / "toolongname.txt", lzhtest::Bytes("x"));
  lzhtest::WriteBytes(dir.Path / "A.TXT", lzhtest::Bytes("aaaa"));
  std::string archive = (dir.Path / "a.lzh").string();
  ASSERT_EQ(lzhtest::Run(Kellzh + " c -i " + archive + " " + (dir.Path / "A.TXT").string()).Status, 0);
  auto bytes = lzhtest::ReadBytes(archive);
  // Both copies are taken before bytes is changed, so each damaged archive carries only its own
  // fault.
  auto wrapped = bytes;
  auto crc = bytes;
  // The archive's very last byte is the zero that ends it, hence the 2. The header stays intact,
  // so only the data's CRC can fail.
  crc[crc.size() - 2] ^= 1;  // the member's last byte
  lzhtest::WriteBytes(dir.Path / "crc.lzh", crc);
  // Byte 1 holds the header checksum, so flipping a bit makes it disagree with a sound header.
  bytes[1] ^= 1;
  lzhtest::WriteBytes(dir.Path / "bad.lzh", bytes);
  // A packed size that brings the next header back onto the first.
  const uint32_t wrap = 0u - uint32_t(wrapped[0] + 2);
  // The packed size sits at offsets 7 to 10, low byte first. If byte 0 is 27, the header takes 29
  // bytes and wrap is 0xFFFFFFE3; the two add up to zero in 32 bits, and a reader adding them that
  // way would meet the same header forever.
  for (int i = 0; i < 4; ++i) wrapped[7 + i] = uint8_t(wrap >> 8 * i);
  uint8_t sum = 0;
  // The checksum covers the bytes after the first two, modulo 256. It has to be redone after the
  // size changes, or the row would end at "bad header checksum" and never reach the size.
  for (size_t i = 2; i < wrapped[0] + 2u; ++i) sum = uint8_t(sum + wrapped[i]);
  wrapped[1] = sum;
  lzhtest::WriteBytes(dir.Path / "wrap.lzh", wrapped);
  // A member named *.* (written by another tool): listed, but never extracted.
  std::vector<LzhMemberInput> stars = {{"*.*", lzhtest::Bytes("star"), 0x6000, 0x1585, 0x20}};
  lzhtest::WriteBytes(dir.Path / "stars.lzh", WriteLzhArchive(stars));
  lzhtest::WriteBytes(dir.Path / "A B.TXT", lzhtest::Bytes("blank"));

  struct Case {
    std::string Args;
    std::string Message;
  } cases[] = {
      {"c -i " + archive + " " + (dir.Path / "missing").string(), "cannot read"},
      {"c -i " + archive + " " + (dir.Path / "toolongname.txt").string(), "not a DOS 8.3 file name"},
      {"c -i " + archive + " --time 1G2 " + (dir.Path / "A.TXT").string(), "bad value for --time"},
      {"t " + (dir.Path / "bad.lzh").string(), "bad header checksum"},
      {"x -C " + dir.Path.string() + " " + (dir.Path / "bad.lzh").string(), "bad header checksum"},
      {"l " + (dir.Path / "nothing.lzh").string(), "cannot read"},
      {"t " + (dir.Path / "wrap.lzh").string(), "cut short at offset"},
      // A failing member is named with its archive.
      {"t " + (dir.Path / "crc.lzh").string(), (dir.Path / "crc.lzh").string() + ": A.TXT: CRC error"},
      {"x -C " + dir.Path.string() + " " + (dir.Path / "stars.lzh").string(), "refusing unsafe member name: *.*"},
      {"c -i " + archive + " \"" + (dir.Path / "A B.TXT").string() + "\"", "not a DOS 8.3 file name"},
      {"z " + archive, "unknown command z"},
      {"l /dev/null", "it is a character device, not a regular file"},
      {"l " + (dir.Path / "A.TXT").string(), "not an LZH archive"},
      {"x -C " + (dir.Path / "A.TXT").string() + " " + archive, "not a directory"},
      {"t - <&-", "cannot read standard input: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    // The shell is needed here: it removes the quotes around "A B.TXT", and its <&- starts kellzh
    // with standard input closed.
    auto r = lzhtest::Run(Kellzh + " " + c.Args);
    EXPECT_NE(r.Status, 0) << c.Args;
    EXPECT_NE(r.Output.find(c.Message), std::string::npos) << c.Args << "\n" << r.Output;
  }
}

TEST(KelLzh, NamesReachTheTerminalEscaped) {
  // Names another tool could write: a title-setting OSC string with BEL, a comment behind a
  // NUL (the name is what stands before it; v shows the comment), Latin-1.
  lzhtest::TempDir dir;
  // The length 7 carries the NUL into the name; built from the literal alone, the string would end
  // at "A".
  const std::vector<LzhMemberInput> members = {
      {"\x1b]0;owned\x07.TXT", lzhtest::Bytes("a"), 0x6000, 0x1585, 0x20},
      {std::string("A\0B.TXT", 7), lzhtest::Bytes("b"), 0x6000, 0x1585, 0x20},
      {"\xe9t\xe9.TXT", lzhtest::Bytes("c"), 0x6000, 0x1585, 0x20},
  };
  const std::string archive = (dir.Path / "n.lzh").string();
  lzhtest::WriteBytes(archive, WriteLzhArchive(members));
  const char* shown[] = {"\\x1B]0;owned\\x07.TXT", " A\n", "\\xE9t\\xE9.TXT"};
  for (const char* command : {" l ", " v ", " x -C "}) {
    const std::string where = std::string(command) == " x -C " ? dir.Path.string() + " " : "";
    auto r = lzhtest::Run(Kellzh + command + where + archive);
    for (const char* name : shown) {
      // The listings print a blank before the name, while x starts a line with it. The newline in
      // front also keeps A from matching the end of a longer name.
      const std::string line = std::string(command) == " x -C " && name[0] == ' ' ? "\nA extracted\n" : name;
      EXPECT_NE(r.Output.find(line), std::string::npos) << command << "\n" << r.Output;
    }
    // Compares two truths: the comment must appear under v and must be missing under l and x.
    EXPECT_EQ(r.Output.find(" : B.TXT\n") != std::string::npos, std::string(command) == " v ") << command << "\n"
                                                                                               << r.Output;
    for (char c : r.Output) {
      // Plain char may be signed, which would make 0xE9 negative; the cast gives 233 for the range
      // check and the message.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << command << ": raw byte " << int(byte);
    }
  }
  auto x = lzhtest::Run(Kellzh + " x -C " + dir.Path.string() + " " + archive);
  EXPECT_NE(x.Output.find("refusing unsafe member name: \\x1B]0;owned\\x07.TXT"), std::string::npos) << x.Output;
}

TEST(KelLzh, PrintsAnEmptyMember) {
  lzhtest::TempDir dir;
  const std::string archive = (dir.Path / "e.lzh").string();
  lzhtest::WriteBytes(archive, WriteLzhArchive(std::vector<LzhMemberInput>{{"EMPTY", {}, 0x6000, 0x1585, 0x20, true}}));
  auto p = lzhtest::Run(Kellzh + " p " + archive);
  EXPECT_EQ(p.Status, 0) << p.Output;
  // Also shows that p prints no heading or notice of its own.
  EXPECT_EQ(p.Output, "");
}
