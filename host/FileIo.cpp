#include "host/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Device and inode name a file whatever path led to it. Absent stays empty for a file that exists.
FileIdentity IdentityOf(const struct stat& info) { return {uint64_t(info.st_dev), uint64_t(info.st_ino), {}}; }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int Fd;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

std::string SystemError(const char* doing, const fs::path& path, int error) {
  return std::string("cannot ") + doing + " " + path.string() + ": " + std::strerror(error);
}

Status SystemFailure(const char* doing, const fs::path& path, int error) {
  return Status::Failed(SystemError(doing, path, error));
}

std::string FileKind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

Status RegularFileOnly(const char* doing, const fs::path& path, mode_t mode) {
  if (S_ISREG(mode)) return Status::Done();
  return Status::Failed(std::string("cannot ") + doing + " " + path.string() + ": it is " + FileKind(mode) +
                        ", not a regular file");
}

Result<InputFile> ReadInput(const fs::path& path, size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  Descriptor fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (fd.Fd < 0) return SystemFailure("read", path, errno);
  struct stat info {};
  if (::fstat(fd.Fd, &info) != 0) return SystemFailure("read", path, errno);
  TRY(RegularFileOnly("read", path, info.st_mode));
  if (uint64_t(info.st_size) > limit)
    return Status::Failed("cannot read " + path.string() + ": " + std::to_string(info.st_size) +
                          " bytes, longer than " + std::to_string(limit) + " bytes");
  ::fcntl(fd.Fd, F_SETFL, ::fcntl(fd.Fd, F_GETFL) & ~O_NONBLOCK);

  InputFile input;
  input.Identity = IdentityOf(info);
  input.Modified = info.st_mtim.tv_sec;
  input.Bytes.reserve(size_t(info.st_size));
  uint8_t block[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SystemFailure("read", path, errno);
    }
    if (got == 0) break;
    // A file that grows while it is read stops at the limit all the same.
    if (input.Bytes.size() + size_t(got) > limit)
      return Status::Failed("cannot read " + path.string() + ": longer than " + std::to_string(limit) + " bytes");
    input.Bytes.insert(input.Bytes.end(), block, block + got);
  }
  return input;
}

Result<FileBytes> ReadFile(const fs::path& path, size_t limit) { return TRY(ReadInput(path, limit)).Bytes; }

// An existing file is known by its device and inode, an absent one by its folder's identity and
// its own name. So out/x and out/./x match before x exists, as long as out does.
Result<FileIdentity> IdentifyFile(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return IdentityOf(info);
  // These two errors mean that nothing is there yet. Any other, such as a folder that may not be
  // searched, leaves the question open and is reported.
  if (errno != ENOENT && errno != ENOTDIR) return SystemFailure("look at", path, errno);
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  FileIdentity identity;
  if (::stat(folder.c_str(), &info) == 0) {
    identity = IdentityOf(info);
    identity.Absent = path.filename().string();
  } else {
    // Not even the folder is there yet: the path itself tells.
    std::error_code ignored;
    // Links in the part that exists are resolved and the rest is tidied as text, so new/a and
    // new/b/../a compare equal.
    identity.Absent = fs::weakly_canonical(fs::absolute(path, ignored), ignored).lexically_normal().string();
  }
  return identity;
}

Status CheckDistinctFiles(const std::vector<NamedFile>& files) {
  std::vector<FileIdentity> identities;
  for (const NamedFile& file : files) {
    identities.push_back(TRY(IdentifyFile(file.Path)));
  }
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (identities[i] == identities[j])
        return Status::Failed(files[i].Role + " " + files[i].Path.string() + " is the same file as " + files[j].Role +
                              " " + files[j].Path.string());
  return Status::Done();
}

Status CheckOutputPath(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Status::Done();  // not there yet, or the open says why
  return ReplaceableOutput(path, info.st_mode);
}

Status ReplaceableOutput(const fs::path& path, mode_t mode) {
  Status regular = RegularFileOnly("write", path, mode);
  return regular ? regular : Status::Failed(regular.Message() + "; only a regular file is replaced");
}

OutputFile::~OutputFile() { Abandon(); }

Status OutputFile::Open(const fs::path& path, unsigned mode) {
  Abandon();
  target_ = path;
  TRY(CheckOutputPath(path));
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) return SystemFailure("create", path, errno);
  temporary_ = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, mode_t(mode) & ~mask);
  return Status::Done();
}

// One write may take only part of the data, so the loop goes on from where it stopped. After a
// failure the file is abandoned, and further calls report it as not open.
Status OutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return Status::Failed("cannot write " + target_.string() + ": not open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd_, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      // Abandon calls close and unlink, which may overwrite errno, so the reason is saved first.
      const int why = errno;
      Abandon();
      return SystemFailure("write", target_, why);
    }
    bytes += put;
    size -= size_t(put);
  }
  return Status::Done();
}

// Closes the temporary without renaming it, so that several files can be finished before the first
// target changes. EINVAL and EROFS come from files that cannot be synced and do not count as
// failures.
Status OutputFile::Finish(bool flush) {
  if (fd_ < 0) return Status::Failed("cannot write " + target_.string() + ": not open");
  // A full disk may show only when the data reaches it, or at close.
  if (flush && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    const int why = errno;
    Abandon();
    return SystemFailure("write", target_, why);
  }
  const int fd = fd_;
  // Cleared before the close, because Abandon would otherwise close the same number again, and by
  // then it could belong to another file.
  fd_ = -1;
  if (::close(fd) != 0) {
    const int why = errno;
    Abandon();
    return SystemFailure("write", target_, why);
  }
  return Status::Done();
}

Status OutputFile::Commit(bool flush) {
  TRY(Finish(flush));
  // Looked at again: what was put there while the file was written (a FIFO, a device)
  // is no more replaced than what stood there at the start.
  if (Status usable = CheckOutputPath(target_); !usable) {
    Abandon();
    return usable;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int why = errno;
    Abandon();
    return SystemFailure("replace", target_, why);
  }
  temporary_.clear();
  return Status::Done();
}

// May be called at any time and more than once: with no descriptor and no temporary name it does
// nothing, as after a successful Commit.
void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

namespace {

// The earlier content of a target while its new one is put in place, under a name of its
// own beside it: a second name (a hard link) for the old file where the file system has
// them, else the old file itself renamed aside (FAT, network file systems), which leaves
// nothing under the target's name until the new file is renamed in. Nothing is kept for a
// target that did not exist.
class KeptFile {
 public:
  KeptFile() = default;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;
  // The kept file goes once the new one is in place; one moved aside and never put back
  // (the rename back failed) stays rather than lose the only copy.
  ~KeptFile() {
    if (!kept_.empty() && !moved_) ::unlink(kept_.c_str());
  }

  Status Keep(const fs::path& target, KeepEarlier how) {
    target_ = target;
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) return Status::Done();  // a new file: nothing to keep
    // What became a folder (or a device) since it was opened is no earlier output.
    if (!S_ISLNK(info.st_mode)) TRY(RegularFileOnly("keep the earlier", target, info.st_mode));
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".old.XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return SystemFailure("keep the earlier", target, errno);
    ::close(fd);
    if (how == KeepEarlier::LinkOrRename) {
      ::unlink(pattern.c_str());
      if (::link(target.c_str(), pattern.c_str()) == 0) {
        kept_ = pattern;
        return Status::Done();
      }
    }
    // Over the name reserved above (or freed for the link): one step, no gap.
    if (::rename(target.c_str(), pattern.c_str()) != 0) {
      const int why = errno;
      ::unlink(pattern.c_str());
      return SystemFailure("keep the earlier", target, why);
    }
    kept_ = pattern;
    moved_ = true;
    return Status::Done();
  }
  // Back as before, once the new file has been renamed in: the old content, or no file.
  void Restore() {
    if (kept_.empty())
      ::unlink(target_.c_str());
    else if (::rename(kept_.c_str(), target_.c_str()) == 0)
      kept_.clear();
  }
  // Back as before, when the new file never came: only a file moved aside needs it.
  void PutBack() {
    if (moved_ && ::rename(kept_.c_str(), target_.c_str()) == 0) kept_.clear();
  }
  // The new file is in place for good: the kept one goes.
  void Drop() {
    if (!kept_.empty()) ::unlink(kept_.c_str());
    kept_.clear();
  }

 private:
  fs::path target_, kept_;
  bool moved_ = false;
};

}  // namespace

Status CommitTogether(const std::vector<OutputFile*>& files, KeepEarlier how) {
  auto abandonAll = [&] {
    for (OutputFile* file : files) file->Abandon();
  };
  for (OutputFile* file : files)
    if (Status finished = file->Finish(); !finished) {
      abandonAll();
      return finished;
    }
  // The last rename has nothing after it to fail, so its target needs no keeping.
  std::vector<KeptFile> kept(files.size());
  for (size_t i = 0; i + 1 < files.size(); ++i)
    if (Status keep = kept[i].Keep(files[i]->target_, how); !keep) {
      for (size_t j = 0; j < i; ++j) kept[j].PutBack();
      abandonAll();
      return keep;
    }
  for (size_t i = 0; i < files.size(); ++i) {
    OutputFile& file = *files[i];
    if (::rename(file.temporary_.c_str(), file.target_.c_str()) != 0) {
      const Status failed = SystemFailure("replace", file.target_, errno);
      for (size_t j = 0; j < files.size(); ++j) j < i ? kept[j].Restore() : kept[j].PutBack();
      abandonAll();
      return failed;
    }
    file.temporary_.clear();
  }
  for (KeptFile& file : kept) file.Drop();
  return Status::Done();
}

Status WriteFile(const fs::path& path, const void* data, size_t size) {
  OutputFile out;
  TRY(out.Open(path));
  TRY(out.Write(data, size));
  return out.Commit();
}
