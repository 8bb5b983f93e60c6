/*
 * Gives a file's bytes in two ways: through a private read-only mapping, and in blocks by pread on
 * a descriptor of its own. Open picks the source and hands a descriptor to Map, which fills data_,
 * size_ and fd_; reading, releasing and the destructor work from these three. Map duplicates the
 * descriptor it gets, so Open can close the one it opened, and standard input itself stays open.
 */
#include "kellzh/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/FileIo.h"

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), fd_(std::exchange(other.fd_, -1)) {}

// The swap passes the old mapping and descriptor to other, whose destructor frees them; assigning
// an object to itself changes nothing.
MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(fd_, other.fd_);
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ && size_) munmap(const_cast<uint8_t*>(data_), size_);
  if (fd_ >= 0) close(fd_);
}

bool MappedFile::Map(int fd, const std::string& path, std::string& error) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = SystemError("read", path, errno);
    return false;
  }
  if (Status regular = RegularFileOnly("read", path, info.st_mode); !regular) {
    error = regular.Message();
    return false;
  }
  size_ = size_t(info.st_size);
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    error = SystemError("read", path, errno);
    return false;
  }
  // mmap refuses a length of zero, so an empty file ends here as a success, with nothing mapped.
  if (size_ == 0) return true;
  void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    error = SystemError("read", path, errno);
    size_ = 0;
    return false;
  }
  // Headers are read here and there: no read-ahead, which would map large stretches.
  madvise(mapped, size_, MADV_RANDOM);
  data_ = static_cast<const uint8_t*>(mapped);
  return true;
}

bool MappedFile::Open(const std::string& path, std::string& error) {
  if (path != "-") {
    // O_NONBLOCK keeps the open from waiting for a writer when path names a FIFO; Map then refuses
    // it by its file type.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      error = SystemError("read", path, errno);
      return false;
    }
    const bool mapped = Map(fd, path, error);
    close(fd);
    return mapped;
  }
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) return Map(STDIN_FILENO, "standard input", error);
  // A pipe: copied to a temporary file that has no name, so nothing is left behind.
  const char* folder = std::getenv("TMPDIR");
  const std::string base = folder && *folder ? folder : "/tmp";
  int fd = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Not every file system supports O_TMPFILE. A file from mkstemp that is unlinked at once
    // serves as well: it lives on until its last descriptor and mapping are gone.
    std::string pattern = base + "/kellzh.XXXXXX";
    fd = mkstemp(pattern.data());
    if (fd >= 0) unlink(pattern.c_str());
  }
  if (fd < 0) {
    error = SystemError("make a temporary copy of standard input in", base, errno);
    return false;
  }
  uint8_t block[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = SystemError("read", "standard input", errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    // write may take fewer bytes than it was given, so the rest of the block follows from where it
    // stopped.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(fd, block + put, size_t(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = SystemError("copy standard input to", base, errno);
        close(fd);
        return false;
      }
      put += n;
    }
  }
  const bool mapped = Map(fd, "standard input", error);
  close(fd);
  return mapped;
}

size_t MappedFile::ReadAt(size_t offset, uint8_t* buffer, size_t size) const {
  size_t done = 0;
  while (done < size && fd_ >= 0) {
    // pread takes its own offset and leaves the descriptor's position alone, which a duplicate
    // shares with the original.
    const ssize_t got = pread(fd_, buffer + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

void MappedFile::Release(size_t from, size_t to) const {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  if (!data_ || to > size_) to = size_;
  // The start is rounded up and the end down, so pages shared with bytes outside the range stay.
  // With 4096-byte pages, 5000 to 13000 gives 8192 to 12288, one page; 5000 to 9000 gives 8192
  // twice, and nothing is released.
  const size_t first = (from + page - 1) / page * page, last = to / page * page;
  if (first < last) madvise(const_cast<uint8_t*>(data_) + first, last - first, MADV_DONTNEED);
}
