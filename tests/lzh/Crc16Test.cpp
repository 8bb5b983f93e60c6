/*
 * Pins the bytewise CRC-16 to known values, then takes it as the reference for the same sum built
 * up in pieces, each call going on from the last one's result, and for Crc16UpdateFast.
 */
#include "lzh/Crc16.h"
#include "lzh/Crc16Fast.h"

#include <gtest/gtest.h>

#include "LzhTestSupport.h"

TEST(Crc16, KnownValues) {
  struct Case {
    std::string Input;
    uint16_t Crc;
  } cases[] = {
      {"", 0x0000}, {"123456789", 0xBB3D}, {"aaaaaaaaaa", 0x2853},  // the A.TXT member's stored CRC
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
  // 777 does not divide 10000, so a short piece comes last: twelve full ones, then 676 bytes.
  for (size_t at = 0; at < bytes.size(); at += 777) {
    crc = Crc16Update(crc, bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(777, bytes.size() - at)));
  }
  EXPECT_EQ(crc, whole);
}

TEST(Crc16, FastEqualsBytewise) {
  auto bytes = lzhtest::RandomBytes(5000, 9);
  for (size_t size : {0u, 1u, 7u, 8u, 9u, 63u, 4096u, 5000u}) {
    for (uint16_t start : {uint16_t(0), uint16_t(0xBEEF)}) {
      EXPECT_EQ(Crc16UpdateFast(start, bytes.data(), size), Crc16Update(start, bytes.data(), uint32_t(size))) << size;
    }
  }
}
