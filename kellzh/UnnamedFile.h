#pragma once
// A temporary file without a name in a folder: the system removes it when it is closed,
// so nothing is left behind however the program ends. For a copy of standard input and
// for packed data waiting for its member header.

#include <stdint.h>

#include <cstddef>
#include <string>

#include "host/Result.h"

class UnnamedFile {
 public:
  UnnamedFile() = default;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  ~UnnamedFile();

  // `what` names the file's use in messages ("a temporary copy of standard input").
  Status Open(const std::string& folder, const std::string& what);
  Status Append(const uint8_t* data, size_t size);
  // Up to `size` bytes from `offset`; fewer only at the end or on a read error.
  size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) const;
  uint64_t Size() const { return size_; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string folder_, what_;
};
