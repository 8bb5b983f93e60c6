#include "host/Sha256.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What sha256sum prints for the bytes.
std::string Sha256Sum(const std::vector<uint8_t>& bytes) {
  char name[] = "/tmp/sha256test.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "cannot make a scratch file";
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return "cannot write";
  close(fd);
  std::string digest;
  if (FILE* out = popen(("sha256sum " + std::string(name)).c_str(), "r")) {
    char hex[65] = {};
    if (std::fread(hex, 1, 64, out) == 64) digest = hex;
    pclose(out);
  }
  unlink(name);
  return digest;
}

// The lengths around the padding's edges (55 bytes still fit one block with the length,
// 56 need a second) and across several blocks.
TEST(Sha256, MatchesSha256sumAtEveryPaddingEdge) {
  for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65537}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + 7);
    EXPECT_EQ(Sha256Hex(bytes.data(), bytes.size()), Sha256Sum(bytes));
  }
}

}  // namespace
