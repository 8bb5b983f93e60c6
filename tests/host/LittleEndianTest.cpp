// Little-endian reads and writes over the byte buffers host code uses.
#include "host/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(LittleEndian, ReadsWhatItWritesInEveryBufferKind) {
  std::vector<uint8_t> bytes(8, 0);
  WriteLe16(bytes, 1, 0xFFFE);
  WriteLe32(bytes, 3, 0x89ABCDEF);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 0}));
  EXPECT_EQ(ReadLe16(bytes, 1), 0xFFFE);
  EXPECT_EQ(ReadLe32(bytes, 3), 0x89ABCDEFu);
  EXPECT_EQ(ReadLe(bytes, 3, 3), 0xABCDEFu);

  // Bytes above 7Fh in a std::string are negative chars: they must not spread their sign.
  std::string text;
  AppendLe16(text, 0x8081);
  AppendLe32(text, 0xF0E0D0C0);
  EXPECT_EQ(text, std::string("\x81\x80\xC0\xD0\xE0\xF0", 6));
  EXPECT_EQ(ReadLe16(text, 0), 0x8081);
  EXPECT_EQ(ReadLe32(text, 2), 0xF0E0D0C0u);

  constexpr std::array<uint8_t, 4> fixed{0x4D, 0x5A, 0x90, 0x00};
  static_assert(ReadLe16(fixed, 0) == 0x5A4D);
  EXPECT_EQ(ReadLe32(fixed, 0), 0x00905A4Du);
}

}  // namespace
