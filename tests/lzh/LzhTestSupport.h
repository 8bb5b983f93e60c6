#pragma once
// Helpers shared by the lzh tests: files, commands, generated data, whole-stream decoding.

#include <stdint.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lzh/Lh1Decoder.h"
#include "tests/support/TempDir.h"

namespace lzhtest {

using ::TempDir;

// Archives made by other tools, read where they stand (beside our tree, never in it).
inline const std::filesystem::path DataDir = LZH_TEST_DATA;

// Skips the test when the folder of other tools' archives is absent.
#define LZH_REQUIRE_TEST_DATA()                         \
  if (!std::filesystem::is_directory(lzhtest::DataDir)) \
  GTEST_SKIP() << "no archives from other tools: folder " << lzhtest::DataDir.string() << " is absent"

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct CommandResult {
  int Status;
  std::string Output;  // stdout and stderr
};

inline CommandResult Run(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool HaveTool(const std::string& name) { return Run("command -v " + name).Status == 0; }

// Deterministic pseudo-random bytes.
inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  return bytes;
}

// English-like text from a small vocabulary: many matches of all lengths and distances.
inline std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  static const char* words[] = {"the ",     "program ", "of ",      "free ",        "software ", "and ",   "to ",
                                "License ", "copy ",    "you ",     "distribute, ", "modify\n",  "a ",     "General ",
                                "Public ",  "is ",      "covered ", "work. ",       "in ",       "source "};
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const char* w = words[(seed >> 16) % 20];
    while (*w && bytes.size() < size) bytes.push_back(static_cast<uint8_t>(*w++));
  }
  return bytes;
}

struct MemoryReader {
  const uint8_t* Next;
  size_t Left;
  uint16_t Chunk;    // most bytes handed over per call
  size_t Requested;  // bytes asked for in total
  static uint16_t Read(void* context, uint8_t* buffer, uint16_t size) {
    auto* r = static_cast<MemoryReader*>(context);
    r->Requested += size;
    size_t n = std::min<size_t>({size, r->Left, r->Chunk});
    std::copy(r->Next, r->Next + n, buffer);
    r->Next += n;
    r->Left -= n;
    return static_cast<uint16_t>(n);
  }
};

struct Decoded {
  Lh1Status Status;  // Done, or Truncated
  std::vector<uint8_t> Data;
  std::vector<uint16_t> BlockSizes;
  size_t Requested;
};

// Decodes packed (all of it is the member's packed data) to unpackedSize bytes.
inline Decoded DecodeAll(std::span<const uint8_t> packed, uint32_t unpackedSize, uint16_t chunk = 0xFFFF,
                         size_t available = SIZE_MAX) {
  auto decoder = std::make_unique<Lh1Decoder>();
  MemoryReader reader{packed.data(), std::min(available, packed.size()), chunk, 0};
  decoder->Start(static_cast<uint32_t>(packed.size()), unpackedSize, MemoryReader::Read, &reader);
  Decoded result{Lh1Status::Done, {}, {}, 0};
  for (;;) {
    Lh1Block block = decoder->NextBlock();
    if (block.Status != Lh1Status::Block) {
      result.Status = block.Status;
      break;
    }
    result.Data.insert(result.Data.end(), block.Data, block.Data + block.Size);
    result.BlockSizes.push_back(block.Size);
  }
  result.Requested = reader.Requested;
  return result;
}

}  // namespace lzhtest
