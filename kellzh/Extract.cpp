// kellzh t, x and p: unpack the chosen members and check them as they stream; x writes
// files (and folders), p standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>

#include "host/FileIo.h"
#include "host/Printable.h"
#include "kellzh/Archive.h"
#include "kellzh/Interruption.h"
#include "kellzh/MemberFile.h"
#include "kellzh/MemberPath.h"
#include "kellzh/Replace.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

enum class Mode { Test, Extract, Print };

// A member's packed data read from the archive file in blocks.
struct DataInput {
  DataInput(const ArchiveFile& file, uint64_t next, uint64_t left) : File(file), Next(next), Left(left) {}
  const ArchiveFile& File;
  uint64_t Next;  // the file offset of the next byte to read
  uint64_t Left;  // of the packed data, not read yet
  uint8_t Buffer[1 << 16] = {};
  size_t Have = 0, Used = 0;

  static uint16_t Read(void* context, uint8_t* out, uint16_t size) {
    auto* in = static_cast<DataInput*>(context);
    if (in->Used == in->Have) {
      in->Have = in->File.ReadAt(in->Next, in->Buffer, size_t(std::min<uint64_t>(sizeof in->Buffer, in->Left)));
      in->Left -= in->Have;
      in->Next += in->Have;
      in->Used = 0;
    }
    const size_t n = std::min<size_t>(size, in->Have - in->Used);
    std::memcpy(out, in->Buffer + in->Used, n);
    in->Used += n;
    return static_cast<uint16_t>(n);
  }
};

// Unpacks one member into `write` block by block; says what is wrong. `write` returns
// false when it failed (and said so).
bool Unpack(const OpenedArchive& archive, const LzhEntry& entry,
            const std::function<bool(std::span<const uint8_t>)>& write) {
  if (!entry.Supported) {
    Fail(archive.Path + ": " + entry.Name + ": method " + entry.Method + " is not supported (only -lh0- and -lh1-)");
    return false;
  }
  if (entry.Header.Method == LzhMethod::Lh1 && (entry.PackedSize > 0xFFFFFFFFu || entry.UnpackedSize > 0xFFFFFFFFu)) {
    Fail(archive.Path + ": " + entry.Name + ": -lh1- data of 4 GiB or more is not supported");
    return false;
  }
  bool written = true;
  auto input = std::make_unique<DataInput>(archive.File, entry.DataOffset, entry.PackedSize);
  const LzhStatus status =
      ExtractLzhEntry(entry, DataInput::Read, input.get(), [&](std::span<const uint8_t> block, size_t) {
        written = write(block);
        return written;
      });
  if (!written) return false;
  if (status != LzhStatus::Ok) {
    Fail(archive.Path + ": " + entry.Name + ": " + LzhStatusText(status));
    return false;
  }
  return true;
}

// Writes into files under the target folder, each through its folder's descriptor and
// under a temporary name until whole (kellzh/MemberFile.h), so an existing file or link
// is replaced and never written through, and a folder swapped during the run cannot
// lead a write elsewhere.
class Extractor {
 public:
  Extractor(const ToolOptions& options) : options_(options), folders_(options.Directory), question_(options.Force) {}

  // Makes the target folder when missing and opens it; false when it cannot (said).
  bool Prepare() {
    RemoveTemporaryFileOnInterruption();
    // A line out as soon as it is said: a signal ends kellzh without flushing, and the
    // members said to be extracted must be all that were.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (Status opened = folders_.OpenRoot(); !opened) return Refuse(opened.Message());
    return true;
  }

  // False when the member failed (said on stderr).
  bool Member(const OpenedArchive& archive, const LzhEntry& entry) {
    const Result<std::vector<std::string>> split = SplitMemberName(entry.Name, options_.IgnorePaths);
    if (!split) {
      Fail("refusing unsafe member name: " + entry.Name + " (" + split.Message() + ")");
      return false;
    }
    const std::vector<std::string>& parts = *split;
    if (entry.Folder && options_.IgnorePaths) return true;
    if (Status fits = folders_.CheckLength(parts); !fits) return Refuse(fits.Message());
    if (entry.Folder) {
      if (options_.DryRun) return Say(entry, "folder would be made");
      if (Result<int> made = folders_.Make(parts, parts.size()); !made) return Refuse(made.Message());
      return Say(entry, "folder made");
    }
    // Without folders the name written is the last part alone.
    const std::string shown = options_.IgnorePaths ? parts.back() : entry.Name;
    const std::string target = folders_.PathOf(parts, parts.size());
    if (options_.DryRun) return Say(entry, "would be extracted to " + target);
    Result<int> folder = folders_.Make(parts, parts.size() - 1);
    if (!folder) return Refuse(folder.Message());
    const std::string& name = parts.back();
    Result<bool> exists = Standing(*folder, name, target);
    if (!exists) return Refuse(exists.Message());
    if (*exists && !question_.MayReplace(target)) return true;
    MemberFile out;
    if (Status opened = out.Open(*folder, name, target); !opened) return Refuse(opened.Message());
    std::vector<uint8_t> buffer;
    buffer.reserve(1 << 16);
    Status written;
    auto flushBuffer = [&] {
      if (!buffer.empty() && written) written = out.Write(buffer.data(), buffer.size());
      buffer.clear();
      return written.Ok();
    };
    const bool unpacked = Unpack(archive, entry, [&](std::span<const uint8_t> block) {
      buffer.insert(buffer.end(), block.begin(), block.end());
      if (buffer.size() < (1 << 16) - 4096 || flushBuffer()) return true;
      return Refuse(written.Message());
    });
    if (!unpacked) return false;
    if (!flushBuffer()) return Refuse(written.Message());
    if (Status committed = out.Commit(MemberTime(entry), options_.SyncEach, *exists); !committed)
      return Refuse(committed.Message());
    wrote_ = true;
    return Say(shown, "extracted");
  }

  // Flushes what was written to disk, once for all files.
  bool Finish() {
    if (!wrote_ || options_.SyncEach) return true;
    const int fd = openat(folders_.Root(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    return synced || Refuse(SystemError("flush the files written in", options_.Directory, errno));
  }

  int KeptUnasked() const { return question_.KeptUnasked(); }

 private:
  // Whether something that a member may replace stands at `name` in the folder: a
  // regular file, or a link (replaced itself) that leads to one or nowhere. A folder,
  // a FIFO or a device there is refused.
  static Result<bool> Standing(int folder, const std::string& name, const std::string& path) {
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Result<bool>(false) : Result<bool>(SystemFailure("look at", path, errno));
    if (S_ISDIR(info.st_mode)) return Status::Failed("cannot write " + path + ": a directory stands there");
    if (S_ISLNK(info.st_mode) && fstatat(folder, name.c_str(), &info, 0) != 0) return true;
    TRY(ReplaceableOutput(path, info.st_mode));
    return true;
  }

  bool Say(const LzhEntry& entry, const std::string& what) const { return Say(entry.Name, what); }
  bool Say(const std::string& name, const std::string& what) const {
    if (!options_.Quiet) std::printf("%s %s\n", Printable(name).c_str(), Printable(what).c_str());
    return true;
  }

  // A reference, so the options must outlive the Extractor.
  const ToolOptions& options_;
  FolderMaker folders_;
  ReplaceQuestion question_;
  bool wrote_ = false;
};

int Run(const ToolOptions& options, Mode mode) {
  auto archive = OpenArchive(options.Archive);
  if (!archive) return 1;
  Extractor extractor(options);
  if (mode == Mode::Extract && !options.DryRun && !extractor.Prepare()) return 1;
  int failures = 0;
  bool outputFailed = false;
  const bool matched = ForEachMember(*archive, options.Names, [&](const LzhEntry& entry) {
    bool ok = true;
    if (outputFailed) return;
    if (mode == Mode::Extract) {
      ok = extractor.Member(*archive, entry);
    } else if (entry.Folder) {
      return;
    } else if (mode == Mode::Test) {
      ok = Unpack(*archive, entry, [](std::span<const uint8_t>) { return true; });
      if (ok && !options.Quiet) std::printf("%s ok\n", Printable(entry.Name).c_str());
    } else {
      ok = Unpack(*archive, entry, [&](std::span<const uint8_t> block) {
        if (std::fwrite(block.data(), 1, block.size(), stdout) == block.size()) return true;
        outputFailed = true;
        return Refuse(std::string("cannot write to standard output: ") + std::strerror(errno));
      });
      if (!outputFailed && std::fflush(stdout) != 0) {
        outputFailed = true;
        Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
      }
    }
    if (!ok) ++failures;
  });
  if (outputFailed) return 1;
  if (mode == Mode::Extract && !extractor.Finish()) ++failures;
  return failures || !matched || archive->Damaged || extractor.KeptUnasked() ? 1 : 0;
}

}  // namespace

int TestArchive(const ToolOptions& options) { return Run(options, Mode::Test); }
int ExtractArchive(const ToolOptions& options) { return Run(options, Mode::Extract); }
int PrintArchive(const ToolOptions& options) { return Run(options, Mode::Print); }
