/*
 * Gives random access to an archive, whether it comes from a path, a redirected file or a pipe.
 * Open picks the descriptor, and Adopt checks that it is a regular file and keeps a duplicate with
 * the size at that moment. ReadAt clips each request to that size and keeps the first read failure
 * in failure_, so a caller that gets too few bytes asks Failure() for the reason.
 */
#include "kellzh/ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/FileIo.h"
#include "kellzh/UnnamedFile.h"

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) close(fd_);
}

Status ArchiveFile::Adopt(int fd, const std::string& name) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return SystemFailure("read", name, errno);
  TRY(RegularFileOnly("read", name, info.st_mode));
  // A duplicate is kept so that Open can close its own descriptor and the destructor never closes
  // standard input itself.
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return SystemFailure("read", name, errno);
  size_ = uint64_t(info.st_size);
  name_ = name;
  return Status::Done();
}

Status ArchiveFile::Open(const std::string& path) {
  if (path != "-") {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return SystemFailure("read", path, errno);
    Status adopted = Adopt(fd, path);
    close(fd);
    return adopted;
  }
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) return Adopt(STDIN_FILENO, "standard input");
  // A pipe: copied to a temporary file that has no name, so nothing is left behind.
  const char* folder = std::getenv("TMPDIR");
  UnnamedFile copy;
  if (Status made = copy.Open(folder && *folder ? folder : "/tmp", "a temporary copy of standard input"); !made)
    return made;
  uint8_t block[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemFailure("read", "standard input", errno);
    if (got == 0) break;
    TRY(copy.Append(block, size_t(got)));
  }
  return Adopt(copy.Fd(), "standard input");
}

size_t ArchiveFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t size) const {
  if (offset >= size_) return 0;
  // The check above keeps the subtraction from wrapping, and offset + size is never formed, so it
  // cannot overflow: of 100 bytes, 64 asked at 90 become 10.
  if (size > size_ - offset) size = size_t(size_ - offset);
  size_t done = 0;
  while (done < size && fd_ >= 0) {
    const ssize_t got = pread(fd_, buffer + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && failure_) failure_ = SystemFailure("read", name_, errno);
    if (got == 0 && failure_)
      failure_ = Status::Failed("cannot read " + name_ + ": it ends at offset " + std::to_string(offset + done) +
                                ", short of the " + std::to_string(size_) + " bytes it had when opened");
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}
