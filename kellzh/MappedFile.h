#pragma once
// An archive read through a read-only mapping instead of into memory: headers are read
// where they lie (only the pages touched become resident), and a member's data is read in
// blocks through ReadAt, so memory does not grow with the archive. Standard input ("-") is
// mapped when it is a file, else copied to an unnamed temporary file first.

#include <stdint.h>

#include <cstddef>
#include <span>
#include <string>

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // Maps the file; false with the reason in `error`. Anything but a regular file (or a
  // pipe or terminal as standard input) is refused, and opening never blocks.
  bool Open(const std::string& path, std::string& error);
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  // Up to `size` bytes from `offset` into buffer (fewer only at the end of the file, or
  // none on a read error).
  size_t ReadAt(size_t offset, uint8_t* buffer, size_t size) const;
  // Lets go of the mapped pages wholly inside [from, to): read again, they come back.
  void Release(size_t from, size_t to) const;

 private:
  bool Map(int fd, const std::string& path, std::string& error);
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;
};
