#include "lzh/Crc16.h"

#include <gtest/gtest.h>

#include "LzhTestSupport.h"

TEST(Crc16, KnownValues) {
  struct Case {
    std::string Input;
    uint16_t Crc;
  } cases[] = {
      {"", 0x0000},
      {"123456789", 0xBB3D},
      {"aaaaaaaaaa", 0x2853},  // the A.TXT member's stored CRC
  };
  for (const Case& c : cases) {
    auto bytes = lzhtest::Bytes(c.Input);
    EXPECT_EQ(Crc16Update(0, bytes.data(), static_cast<uint32_t>(bytes.size())), c.Crc) << c.Input;
  }
}

TEST(Crc16, PiecewiseEqualsWhole) {
  auto bytes = lzhtest::RandomBytes(10000, 7);
  uint16_t whole = Crc16Update(0, bytes.data(), 10000);
  uint16_t crc = 0;
  for (size_t at = 0; at < bytes.size(); at += 777) {
    crc = Crc16Update(crc, bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(777, bytes.size() - at)));
  }
  EXPECT_EQ(crc, whole);
}
