// The -lh1- stream: known token streams bit for bit, and our encoder through our decoder.

#include <gtest/gtest.h>

#include "LzhTestSupport.h"
#include "lzh/Lh1Encoder.h"

namespace {

// Length and distance 0 make the token a literal. The cast matters where char is signed: a byte
// from 0x80 up would otherwise be negative.
Lh1Token Lit(char c) { return {0, 0, static_cast<uint8_t>(c)}; }
Lh1Token Match(uint16_t length, uint16_t distance) { return {length, distance, 0}; }

// "10011" style bit strings to bytes, zero padded.
std::vector<uint8_t> Pack(const std::string& bits) {
  // Rounded up, so a last byte that is only partly used still counts. The first bit goes to the
  // top of the first byte: "110001100" has 9 bits and gives C6 00.
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

}  // namespace

// Each vector is checked both ways, so an error shared by encoder and decoder cannot cancel out.
// In "run", the literal takes 9 bits (111101101), the match 8 for its length (10010010) and 9 for
// its distance (000 000000): 26 bits, padded to F6 C9 00 00. "blanks from the prefill" starts with
// a match before any output, which is valid because the window starts out full of blanks.
TEST(Lh1Stream, TestVectors) {
  struct Case {
    const char* What;
    std::string Output;
    std::vector<Lh1Token> Tokens;
    std::vector<uint8_t> Packed;
  } cases[] = {
      {"one literal", "a", {Lit('a')}, {0xF6, 0x80}},
      {"run", "aaaaaaaaaa", {Lit('a'), Match(9, 1)}, {0xF6, 0xC9, 0x00, 0x00}},
      {"period 3", "ABCABCABCABC", {Lit('A'), Lit('B'), Lit('C'), Match(9, 3)}, {0xE6, 0xF3, 0xB9, 0xF2, 0x40, 0x20}},
      {"blanks", Blanks(10) + "X", {Lit(' '), Match(9, 1), Lit('X')}, {0xD6, 0x49, 0x00, 0x3C, 0x80}},
      {"blanks from the prefill", Blanks(10) + "X", {Match(10, 10), Lit('X')}, {0x93, 0x04, 0xF9, 0x00}},
      {"bytes 00..07",
       std::string("\0\1\2\3\4\5\6\7", 8),
       {Lit(0), Lit(1), Lit(2), Lit(3), Lit(4), Lit(5), Lit(6), Lit(7)},
       {0xC6, 0x63, 0x71, 0xD8, 0xFC, 0x86, 0x47, 0x25, 0x93}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lh1EncodeTokens(c.Tokens), c.Packed) << c.What;
    // The decoder is told the unpacked size and stops there, so the zero bits padding the last
    // byte are not taken for another token.
    auto decoded = lzhtest::DecodeAll(c.Packed, static_cast<uint32_t>(c.Output.size()));
    EXPECT_EQ(decoded.Status, Lh1Status::Done) << c.What;
    EXPECT_EQ(decoded.Data, lzhtest::Bytes(c.Output)) << c.What;
  }
}

// In these rows a 9-bit literal code is 396 plus the byte (0x41: 461, 111001101), and a match code
// is 140 plus the length less 3 (length 20: 157, 10011101). This holds only for the first symbol,
// as the tree adapts with each one sent.
TEST(Lh1Stream, InitialCodes) {
  // One symbol from the fresh tree; a match adds distance 1 (000 000000).
  struct Case {
    Lh1Token Token;
    std::string Bits;
  } cases[] = {
      {Lit(0x00), "110001100"},
      {Lit(0x20), "110101100"},
      {Lit(0x41), "111001101"},
      {Lit(0x61), "111101101"},
      {{0, 0, 0xFF}, "10001011"},
      {Match(3, 1),
       "10001100"
       "000000000"},
      {Match(20, 1),
       "10011101"
       "000000000"},
      {Match(60, 1),
       "11000101"
       "000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lh1EncodeTokens(std::vector<Lh1Token>{c.Token}), Pack(c.Bits)) << c.Bits;
  }
}

// The distances are the first and last of each prefix length, from 3 to 8 bits, where a wrong
// table bound would show. Distance 1536 sends 1535 = 23 * 64 + 63: prefix 101111 for 23, then
// 111111.
TEST(Lh1Stream, PositionCodes) {
  // Distance d sends d-1: the prefix of its upper 6 bits, then the low 6 bits raw.
  // Behind the fresh tree's length-3 code 10001100.
  struct Case {
    uint16_t Distance;
    std::string PositionBits;
  } cases[] = {
      {1,
       "000"
       "000000"},
      {64,
       "000"
       "111111"},
      {65,
       "0010"
       "000000"},
      {193,
       "0100"
       "000000"},
      {257,
       "01010"
       "000000"},
      {705,
       "10001"
       "000000"},
      {769,
       "100100"
       "000000"},
      {1536,
       "101111"
       "111111"},
      {1537,
       "1100000"
       "000000"},
      {3009,
       "1110111"
       "000000"},
      {3073,
       "11110000"
       "000000"},
      {4096,
       "11111111"
       "111111"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lh1EncodeTokens(std::vector<Lh1Token>{Match(3, c.Distance)}), Pack("10001100" + c.PositionBits))
        << c.Distance;
  }
}

struct RoundTripCase {
  const char* Name;
  std::vector<uint8_t> Data;
};

// Sizes and periods lie on both sides of the format's limits, a match of at most 60 bytes and a
// window of 4096. A run of 61 is one literal and one full match, and 62 leaves a byte over. A
// period of 4096 can still be matched, one of 4097 is just out of reach.
std::vector<RoundTripCase> RoundTripCases() {
  using namespace lzhtest;
  // The unit must not be empty, since its size is the divisor.
  auto repeat = [](const std::vector<uint8_t>& unit, size_t size) {
    std::vector<uint8_t> out;
    while (out.size() < size) out.push_back(static_cast<uint8_t>(unit[out.size() % unit.size()]));
    return out;
  };
  std::vector<uint8_t> mixed = TextBytes(150000, 3);
  auto noise = RandomBytes(60000, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  std::vector<uint8_t> sawtooth(70000);
  // The values repeat every 251 bytes but step up by one every 4099, which breaks off matches at
  // distance 251. Near the end the sum reaches 250 + 17 = 267, and the cast wraps it to 11.
  for (size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = static_cast<uint8_t>(i % 251 + i / 4099);
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two bytes", {0x20, 0x20}},
      {"three equal", {7, 7, 7}},
      {"run of 60", std::vector<uint8_t>(60, 'z')},
      {"run of 61", std::vector<uint8_t>(61, 'z')},
      {"run of 62", std::vector<uint8_t>(62, 'z')},
      {"run of 4096 zeros", std::vector<uint8_t>(4096, 0)},
      {"run of 100000 blanks", std::vector<uint8_t>(100000, ' ')},
      {"leading blanks", Bytes(std::string(40, ' ') + "indented text\n" + std::string(20, ' ') + "more\n")},
      {"period 60", repeat(RandomBytes(60, 1), 5000)},
      {"period 61", repeat(RandomBytes(61, 2), 5000)},
      {"period 4095", repeat(RandomBytes(4095, 3), 20000)},
      {"period 4096", repeat(RandomBytes(4096, 4), 20000)},
      {"period 4097", repeat(RandomBytes(4097, 5), 20000)},
      {"random 4095", RandomBytes(4095, 11)},
      {"random 4096", RandomBytes(4096, 12)},
      {"random 4097", RandomBytes(4097, 13)},
      {"text", TextBytes(30000, 1)},
      {"text then random (rebuilds)", mixed},
      {"random 100000 (rebuilds)", RandomBytes(100000, 21)},
      {"sawtooth", sawtooth},
      {"this test binary",
       [] {
         // These bytes change with each build, so they can only be checked by a round trip, not
         // against a fixed packed size.
         auto exe = ReadBytes("/proc/self/exe");
         exe.resize(std::min<size_t>(exe.size(), 200000));
         return exe;
       }()},
  };
}

TEST(Lh1Codec, RoundTrips) {
  for (const RoundTripCase& c : RoundTripCases()) {
    std::vector<uint8_t> packed = Lh1Encode(c.Data);
    // Empty input packs to nothing at all, without an end mark or padding, and the decoder must
    // still report Done for it.
    if (c.Data.empty()) {
      EXPECT_TRUE(packed.empty());
    }
    auto decoded = lzhtest::DecodeAll(packed, static_cast<uint32_t>(c.Data.size()));
    EXPECT_EQ(decoded.Status, Lh1Status::Done) << c.Name;
    EXPECT_TRUE(decoded.Data == c.Data) << c.Name << ": " << c.Data.size() << " bytes, packed " << packed.size();
  }
}

// 65536 zeros take one literal, 1092 matches of 60 and one of 15. Once the match code is down to
// one bit, a match costs 10 bits with its 9 for the distance: 1093 * 10 / 8 is about 1366 bytes,
// and the longer codes at the start account for much of the rest.
TEST(Lh1Codec, KnownSizesOfZeroFiles) {
  // One literal, then length-60 matches at distance 1: every sane encoder gives these.
  struct Case {
    size_t Size;
    size_t Packed;
  } cases[] = {{65536, 1408}, {1048576, 21888}, {2097152, 43733}};  // the last in two blocks
  for (const Case& c : cases) {
    EXPECT_EQ(Lh1Encode(std::vector<uint8_t>(c.Size, 0)).size(), c.Packed) << c.Size;
  }
}

TEST(Lh1Codec, SameInputSameBytes) {
  // Text, then a long run: several rebuilds, and the run starts in the middle of a period.
  std::vector<uint8_t> data = lzhtest::TextBytes(120000, 7);
  data.insert(data.end(), 300000, '\n');
  std::vector<uint8_t> first = Lh1Encode(data);
  // This would differ if anything left over from the first call influenced the second.
  std::vector<uint8_t> second = Lh1Encode(data);
  EXPECT_TRUE(first == second);
  auto decoded = lzhtest::DecodeAll(first, static_cast<uint32_t>(data.size()));
  EXPECT_EQ(decoded.Status, Lh1Status::Done);
  EXPECT_TRUE(decoded.Data == data);
}

TEST(Lh1Codec, BlocksJoinSeamlessly) {
  // Three parse blocks; matches and tree periods run across both block ends.
  std::vector<uint8_t> data = lzhtest::TextBytes(1500000, 5);
  auto noise = lzhtest::RandomBytes(700000, 6);
  // The noise goes inside the text: text up to 1300000, noise up to 2000000, the text's last
  // 200000 bytes, then the run of q, 2800000 bytes in all.
  data.insert(data.begin() + 1300000, noise.begin(), noise.end());
  data.insert(data.end(), 600000, 'q');
  std::vector<uint8_t> packed = Lh1Encode(data);
  // The decoder is told nothing of blocks, so the encoder has to carry its tree, window and
  // unfinished byte over from one block to the next.
  auto decoded = lzhtest::DecodeAll(packed, static_cast<uint32_t>(data.size()));
  EXPECT_EQ(decoded.Status, Lh1Status::Done);
  EXPECT_TRUE(decoded.Data == data) << packed.size();
}
