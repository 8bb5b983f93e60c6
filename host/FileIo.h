// Whole-file reads and writes for the host programs. Every failure comes back as a
// Status whose message names the file, what was being done and the system's reason;
// nothing throws.
//
// Inputs: only regular files are read. A file is opened without blocking and looked at
// before a byte is read, so a FIFO, a device or a folder is refused at once with what it
// is (a FIFO never hangs the program), and a file above the caller's limit is refused
// from its size.
// Outputs: written to a temporary file in the target's folder and renamed into place only
// when complete, so no half-written file ever stands under the final name. A target that
// exists and is not a regular file (a device, a FIFO, a folder) is refused, never replaced,
// whether it stood there at the start or was put there while the file was written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Result.h"

using FileBytes = std::vector<uint8_t>;

// Reads larger than this stop with a message.
constexpr size_t DefaultReadLimit = size_t(1) << 30;

// Which file a path names: its device and inode; for a path with nothing there yet, its
// folder's device and inode and its own name (so two outputs of one name still clash).
struct FileIdentity {
  uint64_t Device = 0, Inode = 0;
  std::string Absent;  // the name in that folder when nothing is there yet

  bool operator==(const FileIdentity&) const = default;
};

struct InputFile {
  FileBytes Bytes;
  FileIdentity Identity;
  std::time_t Modified = 0;  // the file's modification time, in seconds since 1970
};

// The whole of a regular file, with what it is. Fails on anything but a regular file
// ("cannot read F: it is a FIFO, not a regular file") and above `limit` bytes.
Result<InputFile> ReadInput(const std::filesystem::path& path, size_t limit = DefaultReadLimit);
// The same, the bytes only.
Result<FileBytes> ReadFile(const std::filesystem::path& path, size_t limit = DefaultReadLimit);

// Which file `path` names now (see FileIdentity).
Result<FileIdentity> IdentifyFile(const std::filesystem::path& path);

// A file a program reads or writes, by the role it plays ("the output", "the report").
struct NamedFile {
  std::string Role;
  std::filesystem::path Path;
};
// Refuses when two of `files` are one file (compared by device and inode): "the report R
// is the output O". Call it before the first write, with every input and output.
Status CheckDistinctFiles(const std::vector<NamedFile>& files);

// Refuses a path that exists and is not a regular file: "cannot write F: it is a
// character device, not a regular file; only a regular file is replaced".
Status CheckOutputPath(const std::filesystem::path& path);
// The same refusal for what stands at `path` with this mode (done for a regular file).
Status ReplaceableOutput(const std::filesystem::path& path, mode_t mode);

// How CommitTogether keeps each earlier file until every new one is in place.
enum class KeepEarlier {
  LinkOrRename,  // a hard link where the file system has them, else renamed aside
  RenameAside,   // renamed aside always: what FAT and network file systems get
};

// A file being written: it lives under a temporary name in the target's folder until
// Commit() renames it into place. A file dropped without Commit() is removed again.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file. `mode` is the final file's permission bits (less umask).
  Status Open(const std::filesystem::path& path, unsigned mode = 0666);
  Status Write(const void* data, size_t size);
  // Flushes to disk, closes and renames into place; nothing renamed on failure. Without
  // `flush` the data is left to the system (a caller writing many files syncs once).
  Status Commit(bool flush = true);
  // Removes the temporary file without touching the target.
  void Abandon();

  const std::filesystem::path& Target() const { return target_; }

 private:
  friend Status CommitTogether(const std::vector<OutputFile*>& files, KeepEarlier how);
  // Flushes to disk (unless told not to) and closes, without the rename.
  Status Finish(bool flush = true);

  std::filesystem::path target_, temporary_;
  int fd_ = -1;
};

// Puts every file in place or none: all are flushed first, and when one rename fails
// the targets already replaced get their earlier content back (or go, when they were
// new). A failed write anywhere leaves every target as it was. Works where the file
// system has no hard links: the earlier files are then renamed aside, and put back on
// failure.
Status CommitTogether(const std::vector<OutputFile*>& files, KeepEarlier how = KeepEarlier::LinkOrRename);

// The whole of `size` bytes as the new content of `path`, through an OutputFile.
Status WriteFile(const std::filesystem::path& path, const void* data, size_t size);
inline Status WriteFile(const std::filesystem::path& path, const FileBytes& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}
inline Status WriteFile(const std::filesystem::path& path, const std::string& text) {
  return WriteFile(path, text.data(), text.size());
}

// "cannot DOING PATH: reason of errno".
std::string SystemError(const char* doing, const std::filesystem::path& path, int error);
Status SystemFailure(const char* doing, const std::filesystem::path& path, int error);

// What a file of this mode is, for messages: "a FIFO", "a character device", ...
std::string FileKind(mode_t mode);
// Done for a regular file; otherwise "cannot DOING PATH: it is KIND, not a regular file".
Status RegularFileOnly(const char* doing, const std::filesystem::path& path, mode_t mode);
