#pragma once
// An archive read in pieces with pread, never mapped: headers and member data are read
// in blocks where they lie, so memory does not grow with the archive, and a file that
// shrinks while it is read gives a short read (said as a read error), never a fault.
// Standard input ("-") is read where it stands when it is a file, else copied to an
// unnamed temporary file first.

#include <stdint.h>

#include <cstddef>
#include <string>

#include "host/Result.h"

class ArchiveFile {
 public:
  ArchiveFile() = default;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  // Opens the file. Anything but a regular file (or a pipe or terminal as standard
  // input) is refused, and opening never blocks.
  Status Open(const std::string& path);
  // The size when it was opened.
  uint64_t Size() const { return size_; }
  // Up to `size` bytes from `offset` into buffer: fewer only at the end of the file, or
  // when a read fails or the file has shrunk (then Failure() says so).
  size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) const;
  // Done, or the first read that failed or came short of the size the file had.
  const Status& Failure() const { return failure_; }

 private:
  Status Adopt(int fd, const std::string& name);
  uint64_t size_ = 0;
  int fd_ = -1;
  std::string name_;
  mutable Status failure_;
};
