/*
 * Writes one member at a time under a temporary name and renames it at the end. Open creates the
 * file, Write appends to it, and Commit stamps, closes and renames it. Remove undoes an Open that
 * no Commit finished; the destructor calls it, and so does the next Open. temporary_ is set while
 * there is a file to remove, and changes together with the signal handler's record while signals
 * are held.
 */
#include "kellzh/MemberFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/FileIo.h"
#include "kellzh/Interruption.h"
#include "kellzh/Stamp.h"

namespace {

// ".NAME.xxxxxx": hidden, and no member name (a DOS name) can look like it.
std::string TemporaryName(const std::string& name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random)
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(std::rand());
  // At most 1 + 200 + 1 + 6 = 208 bytes, which stays below the usual limit of 255 for a file name.
  std::string temporary = "." + name.substr(0, 200) + ".";
  // sizeof counts the closing 0, so the remainder is by 36: byte 255 gives index 3, a 'd'.
  for (const unsigned char byte : random) temporary += letters[byte % (sizeof letters - 1)];
  return temporary;
}

}  // namespace

MemberFile::~MemberFile() { Remove(); }

void MemberFile::Remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  InterruptionsHeld held;
  ::unlinkat(folder_, temporary_.c_str(), 0);
  ForgetTemporaryFile();
  temporary_.clear();
}

Status MemberFile::Open(int folder, const std::string& name, const std::string& path) {
  Remove();
  folder_ = folder;
  name_ = name;
  path_ = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(name);
    // Held from before the file exists until it is on record: a signal in between would leave it
    // behind.
    InterruptionsHeld held;
    fd_ = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = temporary;
      SetTemporaryFile(folder, temporary_.c_str());
      return Status::Done();
    }
    // Only a name already taken is worth another try with new random letters; other errors would
    // come again.
    if (errno != EEXIST) break;
  }
  return SystemFailure("create a file beside", path, errno);
}

Status MemberFile::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemFailure("write", path_, errno);
    bytes += put;
    // write may take fewer bytes than asked, and the loop goes on with the rest.
    size -= size_t(put);
  }
  return Status::Done();
}

Status MemberFile::Commit(std::optional<std::time_t> stamp, bool flush, bool replace) {
  // Stamped before it takes its name: the file under the member's name is complete in
  // every way. A rename leaves the time alone.
  if (stamp) TRY(SetFileTime(fd_, path_, *stamp));
  // EINVAL and EROFS mean that the file cannot be synced at all, which does not count as a failed
  // write.
  if (flush && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return SystemFailure("write", path_, errno);
  const int fd = fd_;
  // Forgotten before closing, so that Remove does not close the number a second time when close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0) return SystemFailure("write", path_, errno);
  // Looked at again: a FIFO or a device put there meanwhile is not replaced either.
  struct stat info {};
  if (replace && ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode) &&
      !S_ISDIR(info.st_mode))
    TRY(ReplaceableOutput(path_, info.st_mode));
  InterruptionsHeld held;
  int renamed = ::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system that cannot refuse to replace: look, then rename.
    if (::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      errno = EEXIST;
    else
      renamed = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str());
  }
  if (renamed != 0) {
    if (errno == EEXIST) return Status::Failed(path_ + " was made by someone else while it was written: kept");
    return SystemFailure(replace ? "replace" : "write", path_, errno);
  }
  // The temporary name is gone now. On the failures above temporary_ is still set, and Remove
  // deletes the file.
  ForgetTemporaryFile();
  temporary_.clear();
  return Status::Done();
}
