// Archives we write, read by us and by other tools; damaged and self-extracting archives.

#include "lzh/LzhArchive.h"

#include <gtest/gtest.h>

#include <cctype>

#include "LzhTestSupport.h"
#include "lzh/LzhFind.h"
#include "lzh/LzhNext.h"

namespace {

// Seven members of different shapes: short and long text, leading blanks, no data, a single byte,
// noise and zeros. The tests below lean on their count and order: EMPTY must stay at index 2, and
// lhasa's total is searched for as the literal "7 files".
std::vector<LzhMemberInput> SampleMembers() {
  using namespace lzhtest;
  return {
      {"README.MD", TextBytes(5000, 9), 0x6000, 0x1585, 0x20},
      {"LEADING.TXT", Bytes(std::string(30, ' ') + "indented\n" + std::string(60, ' ') + "x\n"), 0x6000, 0x1585, 0x20},
      {"EMPTY", {}, 0x6000, 0x1585, 0x20},
      {"ONE.BIN", {0x99}, 0x1234, 0x2345, 0x21},
      {"TEXT.TXT", TextBytes(70000, 2), 0x6000, 0x1585, 0x20},
      {"RANDOM.BIN", RandomBytes(9000, 4), 0xBF7D, 0xFF9F, 0x00},
      {"ZEROS", std::vector<uint8_t>(5000, 0), 0x6000, 0x1585, 0x20},
  };
}

// Lhasa extracts under lower-case names, so README.MD is looked for as readme.md. The cast to
// unsigned char matters because std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Overwrites one byte and, when asked, makes the header at headerAt add up again, so that a parser
// gets past the checksum to the changed field. The checksum, at headerAt + 1, is the sum modulo
// 256 of the H bytes from headerAt + 2 on, H being the header's first byte. The new value is
// stored first because the sum has to cover it. Without fixChecksum, headerAt is not used.
void ChangeByte(std::vector<uint8_t>& file, size_t at, uint8_t value, bool fixChecksum, size_t headerAt) {
  file[at] = value;
  if (!fixChecksum) return;
  uint8_t sum = 0;
  for (size_t i = headerAt + 2; i < headerAt + 2 + file[headerAt]; ++i) sum = static_cast<uint8_t>(sum + file[i]);
  file[headerAt + 1] = sum;
}

}  // namespace

// Lists the freshly written archive and compares each entry with the member at the same index, so
// the order of members is checked along with their fields and data.
TEST(LzhArchive, WritesWhatItReads) {
  auto members = SampleMembers();
  auto archive = WriteLzhArchive(members);
  EXPECT_EQ(archive.back(), 0) << "end-of-archive byte";
  LzhListing listing = ListLzhArchive(archive);
  ASSERT_EQ(listing.Status, LzhStatus::Ok);
  EXPECT_EQ(listing.Start, 0u);
  ASSERT_EQ(listing.Entries.size(), members.size());
  size_t end = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const LzhHeader& h = listing.Entries[i].Header;
    EXPECT_EQ(std::string(h.Name), members[i].Name);
    EXPECT_EQ(h.Method, LzhMethod::Lh1) << "always -lh1-, even for " << h.Name;
    EXPECT_EQ(h.UnpackedSize, members[i].Data.size());
    EXPECT_EQ(h.Time, members[i].Time);
    EXPECT_EQ(h.Date, members[i].Date);
    EXPECT_EQ(h.Attribute, members[i].Attribute);
    // The fixed part of a header is 24 bytes, so README.MD with its 9 characters takes 33.
    EXPECT_EQ(h.HeaderBytes, 24 + members[i].Name.size()) << "no extension area";
    std::vector<uint8_t> data;
    EXPECT_EQ(ExtractLzhEntry(archive, listing.Entries[i], data), LzhStatus::Ok) << h.Name;
    EXPECT_TRUE(data == members[i].Data) << h.Name;
    end = listing.Entries[i].DataOffset + h.PackedSize;
  }
  // After the loop, end is where the last member's packed data stops; the single end byte is all
  // that may follow it.
  EXPECT_EQ(end + 1, archive.size());
  EXPECT_EQ(listing.Entries[2].Header.PackedSize, 0u) << "empty member";
}

TEST(LzhArchive, RejectsBadNames) {
  EXPECT_THROW((void)WriteLzhArchive(std::vector<LzhMemberInput>{{"", {}, 0, 0, 0x20}}), std::invalid_argument);
  // H is one byte and counts 22 plus the name length. A name of 233 brings it to 255, the most it
  // can hold; 234 would need 256.
  EXPECT_THROW((void)WriteLzhArchive(std::vector<LzhMemberInput>{{std::string(234, 'A'), {}, 0, 0, 0x20}}),
               std::invalid_argument);
}

TEST(LzhArchive, LhasaTestsAndExtractsOurArchives) {
  if (!lzhtest::HaveTool("lhasa")) GTEST_SKIP() << "lhasa not installed";
  auto members = SampleMembers();
  lzhtest::TempDir dir;
  auto archive = dir.Path / "out.lzh";
  lzhtest::WriteBytes(archive, WriteLzhArchive(members));

  auto list = lzhtest::Run("lhasa l " + archive.string());
  ASSERT_EQ(list.Status, 0) << list.Output;
  EXPECT_NE(list.Output.find("Total         7 files"), std::string::npos) << list.Output;

  auto test = lzhtest::Run("lhasa t " + archive.string());
  EXPECT_EQ(test.Status, 0) << test.Output;
  size_t tested = 0;
  // Counts the "- Tested" marks, one per member, since a zero exit status alone would not show
  // that all members were visited.
  for (size_t at = test.Output.find("- Tested"); at != std::string::npos; at = test.Output.find("- Tested", at + 1)) {
    ++tested;
  }
  EXPECT_EQ(tested, members.size()) << test.Output;
  EXPECT_EQ(test.Output.find("CRC error"), std::string::npos) << test.Output;

  auto out = dir.Path / "x";
  std::filesystem::create_directory(out);
  auto x = lzhtest::Run("lhasa xqw=" + out.string() + " " + archive.string());
  ASSERT_EQ(x.Status, 0) << x.Output;
  for (const LzhMemberInput& m : members) {
    EXPECT_TRUE(lzhtest::ReadBytes(out / Lower(m.Name)) == m.Data) << m.Name;
  }
}

TEST(LzhArchive, JlhaExtractsOurArchives) {
  // jlha starts from a zero-filled window: this also shows we never read the blank prefill.
  // Its exit status says nothing, so only the bytes count.
  if (!lzhtest::HaveTool("jlha")) GTEST_SKIP() << "jlha not installed";
  auto members = SampleMembers();
  lzhtest::TempDir dir;
  auto archive = dir.Path / "out.lzh";
  lzhtest::WriteBytes(archive, WriteLzhArchive(members));
  auto out = dir.Path / "j";
  std::filesystem::create_directory(out);
  // The command changes into the output directory first, so the archive is named relative to it.
  // Names are compared as stored here, without Lower.
  auto x = lzhtest::Run("cd " + out.string() + " && jlha x ../out.lzh");
  for (const LzhMemberInput& m : members) {
    EXPECT_TRUE(lzhtest::ReadBytes(out / m.Name) == m.Data) << m.Name << "\n" << x.Output;
  }
}

// Puts a stub in front of the archive and checks that the listing starts exactly behind it, even
// when the stub holds a method pattern of its own. FindLzhMethodPattern looks at the pattern
// alone, so for the second stub the two must disagree: 100 from the scan, 3000 from the listing.
TEST(LzhArchive, FindsArchiveBehindProgram) {
  auto members = SampleMembers();
  auto archive = WriteLzhArchive(members);
  struct Case {
    const char* What;
    std::vector<uint8_t> Stub;
    size_t PatternAt;  // where a pattern-only scan stops
  } cases[] = {
      {"clean stub", lzhtest::RandomBytes(5000, 77), 5000},
      {"stub holding a fake -lh1-",
       [] {
         // The two leading x stand where H and the checksum would be. The text goes in at 100, so
         // "-lh1-" begins at 102, and the scan reports 100, the start of the supposed header.
         auto stub = lzhtest::RandomBytes(3000, 78);
         std::string fake = "xx-lh1-";
         std::copy(fake.begin(), fake.end(), stub.begin() + 100);
         return stub;
       }(),
       100},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sfx = c.Stub;
    sfx.insert(sfx.end(), archive.begin(), archive.end());
    LzhListing listing = ListLzhArchive(sfx);
    EXPECT_EQ(listing.Status, LzhStatus::Ok) << c.What;
    EXPECT_EQ(listing.Start, c.Stub.size()) << c.What;
    EXPECT_EQ(listing.Entries.size(), members.size()) << c.What;
    EXPECT_EQ(FindLzhMethodPattern(sfx.data(), static_cast<uint32_t>(sfx.size())), c.PatternAt) << c.What;
  }
  // The checks above have already run by now; without lhasa just the last part is left out.
  if (!lzhtest::HaveTool("lhasa")) GTEST_SKIP() << "lhasa not installed";
  lzhtest::TempDir dir;
  std::vector<uint8_t> sfx = cases[0].Stub;
  sfx.insert(sfx.end(), archive.begin(), archive.end());
  lzhtest::WriteBytes(dir.Path / "sfx.exe", sfx);
  auto list = lzhtest::Run("lhasa l " + (dir.Path / "sfx.exe").string());
  EXPECT_NE(list.Output.find("Total         7 files"), std::string::npos) << list.Output;
}

// Damages or cuts the second member alone, so the first must still be listed and extracted in
// every case. Faults in the header or the extent of the data end the listing; a wrong method, CRC
// or unpacked size leaves the member listed and shows up on extraction.
TEST(LzhArchive, ReportsDamage) {
  const std::vector<LzhMemberInput> members = {
      {"FIRST.TXT", lzhtest::TextBytes(3000, 1), 0x6000, 0x1585, 0x20},
      {"SECOND.TXT", lzhtest::TextBytes(4000, 2), 0x6000, 0x1585, 0x20},
  };
  const auto good = WriteLzhArchive(members);
  const LzhListing goodListing = ListLzhArchive(good);
  // Must hold before the next line takes a reference to entry 1. That reference points into
  // goodListing, which therefore has to outlive the cases.
  ASSERT_EQ(goodListing.Entries.size(), 2u);
  const LzhEntry& second = goodListing.Entries[1];
  const size_t h2 = second.Offset;

  struct Case {
    const char* What;
    std::vector<uint8_t> File;
    LzhStatus ListStatus;
    size_t Listed;
    LzhStatus SecondExtract;  // when listed
  };
  auto damaged = [&](auto change) {
    std::vector<uint8_t> f = good;
    change(f);
    return f;
  };
  // Offsets from h2: 1 is the checksum, 5 the digit in "-lh1-", 7 the packed size, 12 the second
  // byte of the unpacked size, and 32 the CRC, behind 22 fixed bytes and the 10 of SECOND.TXT.
  // Adding 4 at offset 12 raises the unpacked size by 1024, from 4000 to 5024.
  Case cases[] = {
      {"bad checksum", damaged([&](auto& f) { ChangeByte(f, h2 + 1, f[h2 + 1] ^ 0x40, false, h2); }),
       LzhStatus::BadChecksum, 1, LzhStatus::Ok},
      {"other method", damaged([&](auto& f) { ChangeByte(f, h2 + 5, '5', true, h2); }), LzhStatus::Ok, 2,
       LzhStatus::UnsupportedMethod},
      {"stored CRC wrong", damaged([&](auto& f) { ChangeByte(f, h2 + 22 + 10, f[h2 + 32] ^ 1, true, h2); }),
       LzhStatus::Ok, 2, LzhStatus::CrcMismatch},
      // The decoder runs out of data that is all there: damage, said as a CRC error.
      {"unpacked size too big", damaged([&](auto& f) { ChangeByte(f, h2 + 12, f[h2 + 12] + 4, true, h2); }),
       LzhStatus::Ok, 2, LzhStatus::CrcMismatch},
      {"cut inside second header", std::vector<uint8_t>(good.begin(), good.begin() + h2 + 10),
       LzhStatus::HeaderTruncated, 1, LzhStatus::Ok},
      {"cut inside second data", std::vector<uint8_t>(good.begin(), good.begin() + second.DataOffset + 50),
       LzhStatus::DataTruncated, 1, LzhStatus::Ok},
      {"no end byte", std::vector<uint8_t>(good.begin(), good.end() - 1), LzhStatus::Ok, 2, LzhStatus::Ok},
      // A packed size that carries the next offset around 32 bits back onto this header.
      {"packed size wraps around", damaged([&](auto& f) {
         // The header takes 24 + 10 = 34 bytes, so wrap is 2^32 - 34. Then h2 + 34 + wrap comes
         // back to h2 in 32 bits, and a lister that trusted the sum would read this header
         // forever.
         const uint32_t wrap = 0u - uint32_t(second.DataOffset - h2);
         for (int i = 0; i < 4; ++i) ChangeByte(f, h2 + 7 + i, uint8_t(wrap >> 8 * i), true, h2);
       }),
       LzhStatus::DataTruncated, 1, LzhStatus::Ok},
  };
  for (const Case& c : cases) {
    LzhListing listing = ListLzhArchive(c.File);
    EXPECT_EQ(listing.Status, c.ListStatus) << c.What;
    ASSERT_EQ(listing.Entries.size(), c.Listed) << c.What;
    std::vector<uint8_t> data;
    EXPECT_EQ(ExtractLzhEntry(c.File, listing.Entries[0], data), LzhStatus::Ok) << c.What;
    if (c.Listed == 2) {
      EXPECT_EQ(ExtractLzhEntry(c.File, listing.Entries[1], data), c.SecondExtract) << c.What;
    }
    // Even when it is the data that is cut short, the offset reported is that of the member's
    // header.
    if (c.ListStatus != LzhStatus::Ok) {
      EXPECT_EQ(listing.FailOffset, h2) << c.What;
    }
  }
}

// Flips the lowest or the highest bit of a packed byte and expects the CRC to catch it. The header
// stays intact, so the member is still listed and the fault appears on extraction.
TEST(LzhArchive, DamagedDataNeverPasses) {
  const std::vector<LzhMemberInput> members = {{"TEXT.TXT", lzhtest::TextBytes(8000, 3), 0x6000, 0x1585, 0x20}};
  const auto good = WriteLzhArchive(members);
  const size_t data = ListLzhArchive(good).Entries[0].DataOffset;
  // Samples every 97th byte to keep the number of decodes down; at + 1 leaves out the end byte,
  // which is not packed data.
  for (size_t at = data; at + 1 < good.size(); at += 97) {
    for (uint8_t flip : {0x01, 0x80}) {
      auto file = good;
      file[at] ^= flip;
      LzhListing listing = ListLzhArchive(file);
      ASSERT_EQ(listing.Entries.size(), 1u);
      std::vector<uint8_t> out;
      LzhStatus status = ExtractLzhEntry(file, listing.Entries[0], out);
      EXPECT_EQ(status, LzhStatus::CrcMismatch) << at;
    }
  }
}

TEST(LzhArchive, NotAnArchive) {
  auto text = lzhtest::Bytes("just some text, no headers here at all............");
  LzhListing listing = ListLzhArchive(text);
  EXPECT_NE(listing.Status, LzhStatus::Ok);
  EXPECT_TRUE(listing.Entries.empty());
}

// Each header lies strictly after the one before it and within the file.
TEST(LzhNext, NextHeaderLiesAfterThisOneAndWithinTheFile) {
  // With 30 header bytes the next offset is At + 30 + Packed. From 100, a packed size of 870 gives
  // 1000, equal to End and still accepted, while 871 gives 1001 and is refused. At 0xFFFFFFF0 the
  // header alone carries the sum past 32 bits, to 14.
  LzhHeader h{};
  h.HeaderBytes = 30;
  struct Case {
    uint32_t At, Packed, End;
    bool Ok;
    uint32_t Next;
  } cases[] = {
      {100, 0, 1000, true, 130},
      {100, 870, 1000, true, 1000},
      {100, 871, 1000, false, 0},
      {100, 0xFFFFFFFFu - 130, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
      {100, 0u - 130, 0xFFFFFFFFu, false, 0},
      {100, 0u - 30, 0xFFFFFFFFu, false, 0},  // back onto itself
      {0xFFFFFFF0u, 0, 0xFFFFFFFFu, false, 0},
      {990, 0, 1000, false, 0},  // header past the end
  };
  for (const Case& c : cases) {
    h.PackedSize = c.Packed;
    // 7 is none of the expected offsets, so a call that returns true without storing a result is
    // noticed.
    uint32_t next = 7;
    EXPECT_EQ(LzhNextHeaderOffset(c.At, h, c.End, next), c.Ok) << c.At << " + " << c.Packed;
    if (c.Ok) {
      EXPECT_EQ(next, c.Next) << c.At << " + " << c.Packed;
    }
  }
}
