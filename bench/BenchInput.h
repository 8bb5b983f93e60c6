#pragma once
// A benchmark's input file, read whole; a failure is said on stderr under the tool's name.

#include <cstdio>
#include <string>
#include <utility>

#include "host/FileIo.h"

inline bool ReadBenchInput(const char* tool, const std::string& path, FileBytes& bytes) {
  Result<FileBytes> read = ReadFile(path, 16u << 20);
  if (!read) {
    std::fprintf(stderr, "%s: %s\n", tool, read.Message().c_str());
    return false;
  }
  bytes = std::move(*read);
  return true;
}
