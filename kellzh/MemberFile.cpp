/*
 * Writes one file by either of two routes, chosen in Open by replacing_: through replacement_, or
 * straight into a new file held in fd_. The calls go Open, Write as often as needed, then Commit.
 * On the direct route an open fd_ means the file is not yet committed, and the destructor then
 * deletes it.
 */
#include "kellzh/MemberFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kellzh/Stamp.h"

MemberFile::~MemberFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(target_.c_str());
}

Status MemberFile::Open(const std::string& target, bool replacing) {
  target_ = target;
  replacing_ = replacing;
  if (replacing) return replacement_.Open(target);
  // O_EXCL makes this fail if anything has appeared at target; fd_ then stays negative, so the
  // destructor does not delete what stands there.
  fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return SystemFailure("create", target, errno);
  return Status::Done();
}

Status MemberFile::Write(const void* data, size_t size) {
  if (replacing_) return replacement_.Write(data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemFailure("write", target_, errno);
    bytes += put;
    size -= size_t(put);
  }
  return Status::Done();
}

Status MemberFile::Commit(std::optional<std::time_t> stamp, bool flush) {
  if (replacing_) {
    if (Status committed = replacement_.Commit(flush); !committed) return committed;
    std::string error;
    // Set after the commit, because only then does target_ name the new file.
    if (stamp && !SetFileTime(target_, *stamp, error)) return Status::Failed(error);
    return Status::Done();
  }
  if (stamp) {
    const struct timespec times[2] = {{*stamp, 0}, {*stamp, 0}};
    if (::futimens(fd_, times) != 0) return SystemFailure("set the time of", target_, errno);
  }
  if (flush && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return SystemFailure("write", target_, errno);
  const int fd = fd_;
  // From here the destructor no longer acts, so a failed close has to unlink the file itself.
  fd_ = -1;
  if (::close(fd) != 0) {
    const int why = errno;
    ::unlink(target_.c_str());
    return SystemFailure("write", target_, why);
  }
  return Status::Done();
}
