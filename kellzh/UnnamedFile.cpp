/*
 * Spools bytes into a file that has no name once Open returns. Open comes first, once per object;
 * Append then writes at the end, and ReadAt may come between appends because it leaves the write
 * position alone.
 */
#include "kellzh/UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/FileIo.h"

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) close(fd_);
}

Status UnnamedFile::Open(const std::string& folder, const std::string& what) {
  folder_ = folder;
  what_ = what;
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {  // a file system without unnamed files: a name, taken away at once
    std::string pattern = folder + "/kellzh.XXXXXX";
    fd_ = mkstemp(pattern.data());
    // The open descriptor keeps the data alive after the name is gone.
    if (fd_ >= 0) unlink(pattern.c_str());
  }
  if (fd_ < 0) return SystemFailure(("make " + what + " in").c_str(), folder, errno);
  return Status::Done();
}

Status UnnamedFile::Append(const uint8_t* data, size_t size) {
  for (size_t put = 0; put < size;) {
    // A write may take only part of the data, so the loop goes on from what was put.
    const ssize_t n = write(fd_, data + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure(("write " + what_ + " in").c_str(), folder_, errno);
    put += size_t(n);
  }
  size_ += size;
  return Status::Done();
}

size_t UnnamedFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t size) const {
  size_t done = 0;
  while (done < size) {
    // pread takes its own offset and does not move the descriptor's.
    const ssize_t got = pread(fd_, buffer + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}
