// The encoder's threads change no byte: the same input packs the same on one processor,
// two and all; the streaming entry point gives the bytes of the whole-input one; and its
// packed sizes never grow past those it had.

#include <gtest/gtest.h>

#include <sched.h>

#include "LzhTestSupport.h"
#include "lzh/Lh1Encoder.h"

namespace {

struct Case {
  const char* Name;
  std::vector<uint8_t> Data;
  size_t MostPacked;  // what the encoder gave when this test was written
};

std::vector<Case> Cases() {
  // Three parse blocks: text, noise across the first block end, a run at the end.
  std::vector<uint8_t> blocks = lzhtest::TextBytes(1400000, 8);
  auto noise = lzhtest::RandomBytes(500000, 4);
  blocks.insert(blocks.begin() + 1100000, noise.begin(), noise.end());
  blocks.insert(blocks.end(), 400000, 0);
  // Code-like bytes: short random records repeated with changes, many rebuilds.
  std::vector<uint8_t> records;
  auto pool = lzhtest::RandomBytes(2500, 17);
  uint32_t seed = 3;
  while (records.size() < 1500000) {
    seed = seed * 1103515245u + 12345u;
    const size_t at = (seed >> 8) % (pool.size() - 40), length = 4 + (seed >> 20) % 32;
    records.insert(records.end(), pool.begin() + at, pool.begin() + at + length);
    records.push_back(static_cast<uint8_t>(seed >> 24));
  }
  return {
      {"text, noise and a run in three blocks", std::move(blocks), 754957},
      {"code-like records", std::move(records), 620011},
      {"text of one block", lzhtest::TextBytes(300000, 2), 50138},
  };
}

// Packs data through the streaming entry point, the input asked for piece by piece.
std::vector<uint8_t> PackStreamed(std::span<const uint8_t> data) {
  std::vector<uint8_t> packed;
  size_t read = 0;
  const bool done = Lh1EncodeStream(
      data.size(),
      [&](uint8_t* buffer, size_t size) {
        if (size > data.size() - read) return false;
        std::copy_n(data.data() + read, size, buffer);
        read += size;
        return true;
      },
      [&](std::span<const uint8_t> bytes) {
        packed.insert(packed.end(), bytes.begin(), bytes.end());
        return true;
      });
  EXPECT_TRUE(done);
  EXPECT_EQ(read, data.size());
  return packed;
}

// Packs data with this thread (and the encoder's threads, which inherit it) held to the
// first `processors` processors it may use now; all of them when 0.
std::vector<uint8_t> PackOn(unsigned processors, std::span<const uint8_t> data, bool streamed = false) {
  cpu_set_t all;
  EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t some = all;
  if (processors) {
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(processors); ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
  }
  EXPECT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  std::vector<uint8_t> packed = streamed ? PackStreamed(data) : Lh1Encode(data);
  EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  return packed;
}

}  // namespace

TEST(Lh1Encoder, SameBytesOnAnyNumberOfProcessors) {
  for (const Case& c : Cases()) {
    const std::vector<uint8_t> one = PackOn(1, c.Data);
    EXPECT_TRUE(PackOn(2, c.Data) == one) << c.Name;
    EXPECT_TRUE(PackOn(0, c.Data) == one) << c.Name;
    auto decoded = lzhtest::DecodeAll(one, static_cast<uint32_t>(c.Data.size()));
    EXPECT_TRUE(decoded.Status == Lh1Status::Done && decoded.Data == c.Data) << c.Name;
  }
}

TEST(Lh1Encoder, StreamedGivesTheSameBytes) {
  // Sizes around the block boundaries: one block, two blocks whose second is shorter than
  // the lookahead, and three.
  const size_t block = size_t(5) << 18;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(4097), block, block + 1, block + 100, 2 * block + 241})
    inputs.emplace_back("text of " + std::to_string(size), lzhtest::TextBytes(size, 5));
  inputs.emplace_back("noise of 1.5 blocks", lzhtest::RandomBytes(block + block / 2, 9));
  const std::string threeBlocks = Cases()[0].Name;
  for (Case& c : Cases()) inputs.emplace_back(c.Name, std::move(c.Data));
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& [name, data] = inputs[i];
    const std::vector<uint8_t> whole = Lh1Encode(data);
    // Three blocks of text, noise and a run on one processor, two and all; the rest on all.
    const bool everyCount = name == threeBlocks;
    for (unsigned processors : {1u, 2u, 0u}) {
      if (everyCount || processors == 0) {
        EXPECT_TRUE(PackOn(processors, data, true) == whole) << name << " on " << processors;
      }
    }
  }
}

TEST(Lh1Encoder, StreamStopsWhenItsSourceOrSinkFails) {
  const std::vector<uint8_t> data = lzhtest::TextBytes(3000000, 4);
  size_t asked = 0;
  EXPECT_FALSE(Lh1EncodeStream(
      data.size(),
      [&](uint8_t*, size_t size) {
        asked += size;
        return false;
      },
      [](std::span<const uint8_t>) { return true; }));
  EXPECT_LT(asked, data.size());  // the first block's and the next's bytes only
  size_t blocks = 0;
  EXPECT_FALSE(Lh1EncodeStream(
      data.size(),
      [&](uint8_t* buffer, size_t size) {
        std::fill_n(buffer, size, uint8_t('a'));
        return true;
      },
      [&](std::span<const uint8_t>) { return ++blocks < 2; }));
  EXPECT_EQ(blocks, 2u);
}

TEST(Lh1Encoder, NeverLargerThanBefore) {
  for (const Case& c : Cases()) EXPECT_LE(Lh1Encode(c.Data).size(), c.MostPacked) << c.Name;
}
