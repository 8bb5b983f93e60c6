#include "host/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string SystemError(const char* doing, const std::filesystem::path& path, int error) {
  return std::string("cannot ") + doing + " " + path.string() + ": " + std::strerror(error);
}

bool ReadWholeFile(const std::filesystem::path& path, FileBytes& bytes, std::string& error, size_t limit) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("read", path, errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = "cannot read " + path.string() + ": it is a directory";
    return false;
  }
  if (S_ISREG(info.st_mode) && size_t(info.st_size) <= limit) bytes.reserve(size_t(info.st_size));
  uint8_t block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = SystemError("read", path, errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + size_t(got) > limit) {
      error = "cannot read " + path.string() + ": longer than " + std::to_string(limit) + " bytes";
      ::close(fd);
      bytes.clear();
      return false;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
  ::close(fd);
  return true;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::filesystem::path& path, std::string& error, unsigned mode) {
  Abandon();
  target_ = path;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    error = SystemError("create", path, errno);
    return false;
  }
  temporary_ = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, mode_t(mode) & ~mask);
  return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = SystemError("write", target_, errno);
      Abandon();
      return false;
    }
    bytes += put;
    size -= size_t(put);
  }
  return true;
}

bool OutputFile::Commit(std::string& error, bool flush) {
  if (fd_ < 0) {
    error = "cannot write " + target_.string() + ": not open";
    return false;
  }
  // A full disk may show only when the data reaches it, or at close.
  if (flush && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = SystemError("write", target_, errno);
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = SystemError("write", target_, errno);
    Abandon();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = SystemError("replace", target_, errno);
    Abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, std::string& error) {
  OutputFile out;
  return out.Open(path, error) && out.Write(data, size, error) && out.Commit(error);
}
