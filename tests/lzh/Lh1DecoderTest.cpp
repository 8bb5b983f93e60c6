// Our decoder against streams from other encoders, and against damaged input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "LzhTestSupport.h"
#include "lzh/Crc16.h"
#include "lzh/Lh1Encoder.h"
#include "lzh/LzhArchive.h"

namespace {

std::vector<std::filesystem::path> DataArchives() {
  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(lzhtest::DataDir)) {
    if (entry.path().extension() == ".lzh") archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  return archives;
}

// lhasa lower-cases level-0 names that have no lower-case letters.
std::string LhasaName(std::string name) {
  if (std::none_of(name.begin(), name.end(), [](unsigned char c) { return std::islower(c); })) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

TEST(Lh1Decoder, UnpacksEveryDataArchiveLikeLhasa) {
  LZH_REQUIRE_TEST_DATA();
  bool lhasa = lzhtest::HaveTool("lhasa");
  auto archives = DataArchives();
  ASSERT_GE(archives.size(), 20u);
  for (const auto& path : archives) {
    auto file = lzhtest::ReadBytes(path);
    LzhListing listing = ListLzhArchive(file);
    ASSERT_EQ(listing.Status, LzhStatus::Ok) << path;
    ASSERT_FALSE(listing.Entries.empty()) << path;
    for (const LzhEntry& e : listing.Entries) {
      std::vector<uint8_t> data;
      EXPECT_EQ(ExtractLzhEntry(file, e, data), LzhStatus::Ok) << path << " " << e.Header.Name;
      if (!lhasa) continue;
      lzhtest::TempDir dir;
      auto out = dir.Path / "out";
      auto r =
          lzhtest::Run("lhasa pq '" + path.string() + "' '" + LhasaName(e.Header.Name) + "' > '" + out.string() + "'");
      ASSERT_EQ(r.Status, 0) << r.Output;
      EXPECT_TRUE(lzhtest::ReadBytes(out) == data) << path << " " << e.Header.Name;
    }
  }
  if (!lhasa) GTEST_SKIP() << "lhasa not installed: checked the CRCs only";
}

TEST(Lh1Decoder, BareStream) {
  LZH_REQUIRE_TEST_DATA();
  // LHarc 1.13c's gpl-2 stream followed by the archive's end byte, which must stay unread.
  auto raw = lzhtest::ReadBytes(lzhtest::DataDir / "raw/lh1.bin");
  ASSERT_EQ(raw.size(), 7519u);
  std::span<const uint8_t> packed(raw.data(), 7518);
  auto decoded = lzhtest::DecodeAll(packed, 18092);
  ASSERT_EQ(decoded.Status, Lh1Status::Done);
  EXPECT_EQ(Crc16Update(0, decoded.Data.data(), 18092), 0xA33A);
  EXPECT_LE(decoded.Requested, 7518u);
}

TEST(Lh1Decoder, PrefillIsAllBlanks) {
  LZH_REQUIRE_TEST_DATA();
  // A first match reading the blank window this deep, then "ABC".
  for (int depth : {60, 110, 111, 4036, 4096}) {
    auto file = lzhtest::ReadBytes(lzhtest::DataDir / ("synthetic/prefill_depth" + std::to_string(depth) + ".lzh"));
    LzhListing listing = ListLzhArchive(file);
    ASSERT_EQ(listing.Entries.size(), 1u) << depth;
    std::vector<uint8_t> data;
    ASSERT_EQ(ExtractLzhEntry(file, listing.Entries[0], data), LzhStatus::Ok) << depth;
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(std::string(data.end() - 3, data.end()), "ABC") << depth;
    EXPECT_TRUE(std::all_of(data.begin(), data.end() - 3, [](uint8_t b) { return b == ' '; })) << depth;
  }
}

TEST(Lh1Decoder, StreamsInWindowBlocks) {
  LZH_REQUIRE_TEST_DATA();
  // Long.lzh: three tree rebuilds. Output is the same whatever the input chunking, and
  // comes in 4096-byte blocks with a shorter last one.
  auto file = lzhtest::ReadBytes(lzhtest::DataDir / "lharc113/long.lzh");
  LzhListing listing = ListLzhArchive(file);
  ASSERT_EQ(listing.Entries.size(), 1u);
  const LzhEntry& e = listing.Entries[0];
  std::span<const uint8_t> packed(file.data() + e.DataOffset, e.Header.PackedSize);
  auto whole = lzhtest::DecodeAll(packed, e.Header.UnpackedSize);
  ASSERT_EQ(whole.Status, Lh1Status::Done);
  EXPECT_EQ(Crc16Update(0, whole.Data.data(), static_cast<uint32_t>(whole.Data.size())), e.Header.Crc);
  for (uint16_t chunk : {1, 7, 512}) {
    auto piecewise = lzhtest::DecodeAll(packed, e.Header.UnpackedSize, chunk);
    EXPECT_EQ(piecewise.Status, Lh1Status::Done) << chunk;
    EXPECT_TRUE(piecewise.Data == whole.Data) << chunk;
  }
  ASSERT_EQ(whole.BlockSizes.size(), (e.Header.UnpackedSize + 4095) / 4096);
  for (size_t i = 0; i + 1 < whole.BlockSizes.size(); ++i) ASSERT_EQ(whole.BlockSizes[i], 4096) << i;
  EXPECT_EQ(whole.BlockSizes.back(), e.Header.UnpackedSize % 4096);
}

TEST(Lh1Decoder, NeverAsksPastPackedSize) {
  // Packed data directly followed by more bytes (the next member): those are not requested.
  auto data = lzhtest::TextBytes(20000, 5);
  auto packed = Lh1Encode(data);
  std::vector<uint8_t> followed = packed;
  followed.insert(followed.end(), 100, 0xFF);
  auto decoder = std::make_unique<Lh1Decoder>();
  lzhtest::MemoryReader reader{followed.data(), followed.size(), 0xFFFF, 0};
  decoder->Start(static_cast<uint32_t>(packed.size()), 20000, lzhtest::MemoryReader::Read, &reader);
  std::vector<uint8_t> out;
  for (Lh1Block b = decoder->NextBlock(); b.Status == Lh1Status::Block; b = decoder->NextBlock()) {
    out.insert(out.end(), b.Data, b.Data + b.Size);
  }
  EXPECT_TRUE(out == data);
  EXPECT_EQ(reader.Requested, packed.size());
}

TEST(Lh1Decoder, ShortInputIsTruncated) {
  auto data = lzhtest::TextBytes(50000, 6);
  auto packed = Lh1Encode(data);
  const uint32_t size = 50000;
  struct Case {
    const char* What;
    size_t PackedGiven;  // the packed size the decoder is told
    size_t Available;    // bytes the reader really has
    uint32_t Unpacked;
  } cases[] = {
      {"packed size cut to half", packed.size() / 2, SIZE_MAX, size},
      {"packed size one byte short", packed.size() - 1, SIZE_MAX, size},
      {"file ends early", packed.size(), packed.size() / 3, size},
      {"no packed bytes", 0, SIZE_MAX, size},
      {"unpacked size far too big", packed.size(), SIZE_MAX, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    std::span<const uint8_t> given(packed.data(), c.PackedGiven);
    auto decoded = lzhtest::DecodeAll(given, c.Unpacked, 0xFFFF, c.Available);
    EXPECT_EQ(decoded.Status, Lh1Status::Truncated) << c.What;
    EXPECT_LT(decoded.Data.size(), c.Unpacked) << c.What;
    // What came out before the error is a prefix of the real data.
    size_t n = std::min(decoded.Data.size(), data.size());
    EXPECT_TRUE(std::equal(decoded.Data.begin(), decoded.Data.begin() + n, data.begin())) << c.What;
  }
}

TEST(Lh1Decoder, GarbageEndsWithinBounds) {
  // Random bytes are a valid-looking stream; it must end at the unpacked size or with an error.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    auto garbage = lzhtest::RandomBytes(1000 + seed * 37, seed);
    auto decoded = lzhtest::DecodeAll(garbage, 200000);
    EXPECT_LE(decoded.Data.size(), 200000u);
    if (decoded.Status == Lh1Status::Done) {
      EXPECT_EQ(decoded.Data.size(), 200000u);
    }
  }
}
