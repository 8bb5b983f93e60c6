// kellzh t, x and p: unpack the chosen members and check them as they stream; x writes
// files (and folders), p standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/FileIo.h"
#include "host/Printable.h"
#include "kellzh/Archive.h"
#include "kellzh/MemberPath.h"
#include "kellzh/Replace.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

enum class Mode { Test, Extract, Print };

// Unpacks one member into `write` block by block, letting go of the archive's pages
// behind it; says what is wrong. `write` returns false when it failed (and said so).
bool Unpack(const OpenedArchive& archive, const LzhEntry& entry,
            const std::function<bool(std::span<const uint8_t>)>& write) {
  if (!entry.Supported) {
    Fail(archive.Path + ": " + entry.Name + ": method " + entry.Method + " is not supported (only -lh0- and -lh1-)");
    return false;
  }
  size_t released = entry.DataOffset;
  bool written = true;
  const LzhStatus status =
      ExtractLzhEntry(archive.File.Bytes(), entry, [&](std::span<const uint8_t> block, size_t packedRead) {
        if (entry.DataOffset + packedRead >= released + (1u << 20)) {
          archive.File.Release(released, entry.DataOffset + packedRead);
          released = entry.DataOffset + packedRead;
        }
        written = write(block);
        return written;
      });
  archive.File.Release(entry.Offset, entry.DataOffset + entry.Header.PackedSize);
  if (!written) return false;
  if (status != LzhStatus::Ok) {
    Fail(archive.Path + ": " + entry.Name + ": " + LzhStatusText(status));
    return false;
  }
  return true;
}

// Writes into files under the target folder: each under a temporary name beside its
// place, renamed there when whole, so an existing file or link is replaced and never
// written through.
class Extractor {
 public:
  Extractor(const ToolOptions& options) : options_(options), folders_(options.Directory), question_(options.Force) {}

  // False when the member failed (said on stderr).
  bool Member(const OpenedArchive& archive, const LzhEntry& entry) {
    std::vector<std::string> parts;
    std::string why, error;
    if (!SplitMemberName(entry.Name, options_.IgnorePaths, parts, why)) {
      Fail("refusing unsafe member name: " + entry.Name + " (" + why + ")");
      return false;
    }
    if (entry.Folder) {
      if (options_.IgnorePaths) return true;
      if (options_.DryRun) return Say(entry, "folder would be made");
      if (!folders_.Make(parts, parts.size(), error)) return Refuse(error);
      return Say(entry, "folder made");
    }
    const std::string target = folders_.PathOf(parts, parts.size());
    if (options_.DryRun) return Say(entry, "would be extracted to " + target);
    if (!folders_.Make(parts, parts.size() - 1, error)) return Refuse(error);
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) return Refuse("cannot write " + target + ": a directory stands there");
      if (!question_.MayReplace(target)) return true;
    } else if (errno != ENOENT) {
      return Refuse(SystemError("look at", target, errno));
    }
    OutputFile out;
    if (Status opened = out.Open(target); !opened) return Refuse(opened.Message());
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
    if (Status committed = out.Commit(options_.SyncEach); !committed) return Refuse(committed.Message());
    wrote_ = true;
    if (auto time = MemberTime(entry); time && !SetFileTime(target, *time, error)) Warn(error);
    return Say(entry, "extracted");
  }

  // Flushes what was written to disk, once for all files.
  bool Finish() {
    if (!wrote_ || options_.SyncEach) return true;
    const int fd = open(options_.Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    return synced || Refuse(SystemError("flush the files written in", options_.Directory, errno));
  }

  int KeptUnasked() const { return question_.KeptUnasked(); }

 private:
  bool Say(const LzhEntry& entry, const std::string& what) const {
    if (!options_.Quiet) std::printf("%s %s\n", Printable(entry.Name).c_str(), Printable(what).c_str());
    return true;
  }

  const ToolOptions& options_;
  FolderMaker folders_;
  ReplaceQuestion question_;
  bool wrote_ = false;
};

bool PrepareFolder(const std::string& folder) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return Refuse(SystemError("extract into", folder, errno));
  if (!S_ISDIR(info.st_mode)) return Refuse("cannot extract into " + folder + ": not a directory");
  return true;
}

int Run(const ToolOptions& options, Mode mode) {
  auto archive = OpenArchive(options.Archive);
  if (!archive) return 1;
  if (mode == Mode::Extract && !options.DryRun && !PrepareFolder(options.Directory)) return 1;
  int unmatched = 0;
  const auto members = SelectMembers(archive->Listing, options.Names, unmatched);
  Extractor extractor(options);
  int failures = 0;
  for (const LzhEntry* entry : members) {
    bool ok = true;
    if (mode == Mode::Extract) {
      ok = extractor.Member(*archive, *entry);
    } else if (entry->Folder) {
      continue;
    } else if (mode == Mode::Test) {
      ok = Unpack(*archive, *entry, [](std::span<const uint8_t>) { return true; });
      if (ok && !options.Quiet) std::printf("%s ok\n", Printable(entry->Name).c_str());
    } else {
      bool outputFailed = false;
      ok = Unpack(*archive, *entry, [&](std::span<const uint8_t> block) {
        if (std::fwrite(block.data(), 1, block.size(), stdout) == block.size()) return true;
        outputFailed = true;
        return Refuse(std::string("cannot write to standard output: ") + std::strerror(errno));
      });
      if (outputFailed) return 1;
      if (std::fflush(stdout) != 0) return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    if (!ok) ++failures;
  }
  if (mode == Mode::Extract && !extractor.Finish()) ++failures;
  return failures || unmatched || archive->Damaged || extractor.KeptUnasked() ? 1 : 0;
}

}  // namespace

int TestArchive(const ToolOptions& options) { return Run(options, Mode::Test); }
int ExtractArchive(const ToolOptions& options) { return Run(options, Mode::Extract); }
int PrintArchive(const ToolOptions& options) { return Run(options, Mode::Print); }
