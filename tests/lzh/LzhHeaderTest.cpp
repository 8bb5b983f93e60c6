/*
 * Checks the level-0 header reader and writer against one 33-byte member, ATxtMember: 29 header
 * bytes followed by 4 of packed data. The reading tests parse it as it stands, with an extension
 * area added, or with one field damaged; the writing test must reproduce its first 29 bytes. Tests
 * that alter bytes the checksum covers call FixChecksum afterwards when the parser is meant to get
 * beyond the checksum. A last test, independent of headers, fixes which member names count as
 * plain DOS names.
 */
#include "lzh/LzhHeader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "LzhTestSupport.h"
#include "lzh/LzhName.h"

namespace {

// The A.TXT member: "aaaaaaaaaa", time 0000h, date 3C21h, attribute 20h.
const std::vector<uint8_t> ATxtMember = {0x1B, 0xD9, 0x2D, 0x6C, 0x68, 0x31, 0x2D, 0x04, 0x00, 0x00, 0x00,
                                         0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x3C, 0x20, 0x00, 0x05,
                                         0x41, 0x2E, 0x54, 0x58, 0x54, 0x53, 0x28, 0xF6, 0xC9, 0x00, 0x00};

// Sums the H bytes from index 2 on, modulo 256, into h[1]. H is read from h[0], so h[0] must be
// final before the call and the vector must hold at least H + 2 bytes.
void FixChecksum(std::vector<uint8_t>& h) {
  uint8_t sum = 0;
  for (size_t i = 2; i < h[0] + 2u; ++i) sum = static_cast<uint8_t>(sum + h[i]);
  h[1] = sum;
}

}  // namespace

// Numbers are stored low byte first: 53 28 behind the name reads as 0x2853. H is 0x1B, 27, and
// does not count itself or the checksum, which makes 29 header bytes.
TEST(LzhHeader, ParsesRealHeader) {
  LzhHeader h{};
  ASSERT_EQ(ParseLzhHeader(ATxtMember.data(), static_cast<uint32_t>(ATxtMember.size()), h), LzhStatus::Ok);
  EXPECT_EQ(h.Method, LzhMethod::Lh1);
  EXPECT_EQ(h.PackedSize, 4u);
  EXPECT_EQ(h.UnpackedSize, 10u);
  EXPECT_EQ(h.Time, 0x0000);
  EXPECT_EQ(h.Date, 0x3C21);
  EXPECT_EQ(h.Attribute, 0x20);
  EXPECT_STREQ(h.Name, "A.TXT");
  EXPECT_EQ(h.NameLength, 5);
  EXPECT_EQ(h.Crc, 0x2853);
  EXPECT_EQ(h.HeaderBytes, 29);
}

// The last field, HeaderBytes, is passed as 0 and the result must still be 29, so the writer has
// to work the size out itself.
TEST(LzhHeader, WritesByteExactHeader) {
  LzhHeader h{LzhMethod::Lh1, 4, 10, 0x0000, 0x3C21, 0x20, 5, "A.TXT", 0x2853, 0};
  uint8_t out[LzhMaxHeaderBytes];
  ASSERT_EQ(WriteLzhHeader(h, out), 29);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 29), std::vector<uint8_t>(ATxtMember.begin(), ATxtMember.begin() + 29));
}

TEST(LzhHeader, SkipsExtensionArea) {
  // Three extension bytes after the CRC, counted in H and in the checksum.
  std::vector<uint8_t> h(ATxtMember.begin(), ATxtMember.begin() + 29);
  // H goes from 27 to 30, and the header from 29 bytes to 32. The CRC stays right behind the name,
  // so a parser that took the header's last two bytes for it would fail here.
  h.insert(h.end(), {0x55, 0x00, 0x07});
  h[0] = static_cast<uint8_t>(h[0] + 3);
  FixChecksum(h);
  h.insert(h.end(), {0xF6, 0xC9, 0x00, 0x00});
  LzhHeader parsed{};
  ASSERT_EQ(ParseLzhHeader(h.data(), static_cast<uint32_t>(h.size()), parsed), LzhStatus::Ok);
  EXPECT_EQ(parsed.HeaderBytes, 32);
  EXPECT_EQ(parsed.Crc, 0x2853);
}

// Each case breaks one thing and expects the status that names it. With H at 27, a name of 6 would
// need 28. An H of 0 and an empty input both give End, which is no error.
TEST(LzhHeader, RejectsDamage) {
  struct Case {
    const char* What;
    void (*Damage)(std::vector<uint8_t>&);
    // Without it, damage to a covered field could be reported as BadChecksum and hide the check
    // under test.
    bool Resum;  // fix the checksum after the damage
    // The length the parser is told, which may be less than the vector holds: 28 is one byte short
    // of the whole header.
    uint32_t Available;
    LzhStatus Expected;
  } cases[] = {
      {"checksum", [](std::vector<uint8_t>& h) { h[1] ^= 1; }, false, 33, LzhStatus::BadChecksum},
      {"covered byte", [](std::vector<uint8_t>& h) { h[27] ^= 1; }, false, 33, LzhStatus::BadChecksum},
      {"method -lh5-", [](std::vector<uint8_t>& h) { h[5] = '5'; }, true, 33, LzhStatus::UnsupportedMethod},
      {"method -lzs-", [](std::vector<uint8_t>& h) { h[4] = 'z', h[5] = 's'; }, true, 33, LzhStatus::UnsupportedMethod},
      {"level 1", [](std::vector<uint8_t>& h) { h[20] = 1; }, true, 33, LzhStatus::BadLevel},
      {"H below 22", [](std::vector<uint8_t>& h) { h[0] = 21; }, true, 33, LzhStatus::BadHeaderSize},
      {"name past H", [](std::vector<uint8_t>& h) { h[21] = 6; }, true, 33, LzhStatus::BadNameLength},
      {"cut inside header", [](std::vector<uint8_t>&) {}, false, 28, LzhStatus::HeaderTruncated},
      {"cut before 24 bytes", [](std::vector<uint8_t>&) {}, false, 10, LzhStatus::HeaderTruncated},
      {"end byte", [](std::vector<uint8_t>& h) { h[0] = 0; }, false, 33, LzhStatus::End},
      {"nothing left", [](std::vector<uint8_t>&) {}, false, 0, LzhStatus::End},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> h = ATxtMember;
    c.Damage(h);
    if (c.Resum) FixChecksum(h);
    LzhHeader parsed{};
    EXPECT_EQ(ParseLzhHeader(h.data(), c.Available, parsed), c.Expected) << c.What;
  }
}

// Fills the name to its limit, where the header also reaches LzhMaxHeaderBytes. The zeroed struct
// supplies the zero that ends the name.
TEST(LzhHeader, LongestNameRoundTrips) {
  LzhHeader h{};
  h.Method = LzhMethod::Lh0;
  h.NameLength = LzhMaxNameLength;
  std::memset(h.Name, 'N', LzhMaxNameLength);
  uint8_t out[LzhMaxHeaderBytes];
  uint16_t size = WriteLzhHeader(h, out);
  ASSERT_EQ(size, LzhMaxHeaderBytes);
  LzhHeader parsed{};
  ASSERT_EQ(ParseLzhHeader(out, size, parsed), LzhStatus::Ok);
  EXPECT_EQ(parsed.Method, LzhMethod::Lh0);
  EXPECT_EQ(parsed.NameLength, LzhMaxNameLength);
  EXPECT_EQ(std::string(parsed.Name), std::string(LzhMaxNameLength, 'N'));
}

// A name needs a base of 1 to 8 characters and, after a dot, 1 to 3 more. Device names are refused
// in either case and with an extension, so prn.txt fails, but just as whole words: CONS.TXT and
// COM10 pass. Control characters and 7F are refused, while bytes such as E9 are allowed.
TEST(LzhName, SafeOnlyForPlainDosNames) {
  struct Case {
    std::string Name;
    bool Safe;
  } cases[] = {
      {"KEL.EXE", true},
      {"README.KEL", true},
      {"A", true},
      {"ABCDEFGH.IJK", true},
      {"A.B", true},
      {"gpl-2", true},
      {"", false},
      {".", false},
      {"..", false},
      {".EXE", false},
      {"A.", false},
      {"ABCDEFGHI", false},
      {"A.ABCD", false},
      {"A.B.C", false},
      {"C:KEL.EXE", false},
      {"..\\KEL.EXE", false},
      {"DIR\\KEL.EXE", false},
      {"DIR/KEL.EXE", false},
      {"/KEL", false},
      {"KEL\tEXE", false},
      {std::string("KEL\0EXE", 7), false},
      {"KEL\x7F", false},
      {"KEL\x1B.EXE", false},
      {"CON", false},
      {"prn.txt", false},
      {"AUX.KEL", false},
      {"NUL", false},
      {"CLOCK$", false},
      {"COM1", false},
      {"lpt9.x", false},
      {"COM0", true},
      {"CONS.TXT", true},
      {"LPT", true},
      {"NULL", true},
      {"COM10", true},
      // Blanks and the characters DOS does not allow in a name.
      {"CON ", false},
      {" CON", false},
      {"A B.TXT", false},
      {"A.TX ", false},
      {"*.*", false},
      {"A?.TXT", false},
      {"\"A\".TXT", false},
      {"<A>", false},
      {"A|B", false},
      {"A+B", false},
      {"A=B", false},
      {"A;B", false},
      {"A,B", false},
      {"[A]", false},
      {"A.[]", false},
      {"\xE9T\xE9.TXT", true},
  };
  for (const Case& c : cases) {
    // The length is passed along, so the name with a zero inside is judged on all 7 bytes and not
    // as KEL.
    EXPECT_EQ(IsSafeMemberName(c.Name.data(), static_cast<uint8_t>(c.Name.size())), c.Safe) << c.Name;
  }
}
