// Whole-file reads and writes for the host programs. Every failure comes back as a
// message that names the file, what was being done and the system's reason; nothing
// throws. Writes go to a temporary file in the target's folder that is renamed into
// place only when complete, so no half-written file ever stands under the final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using FileBytes = std::vector<uint8_t>;

// Reads larger than this stop with a message (a stream like /dev/zero never ends).
constexpr size_t DefaultReadLimit = size_t(1) << 30;

// Reads the whole file into `bytes`; false with `error` set ("cannot read F: reason").
bool ReadWholeFile(const std::filesystem::path& path, FileBytes& bytes, std::string& error,
                   size_t limit = DefaultReadLimit);

// A file being written: it lives under a temporary name in the target's folder until
// Commit() renames it into place. A file dropped without Commit() is removed again.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file. `mode` is the final file's permission bits (less umask).
  bool Open(const std::filesystem::path& path, std::string& error, unsigned mode = 0666);
  bool Write(const void* data, size_t size, std::string& error);
  // Flushes to disk, closes and renames into place; false (and nothing renamed) on failure.
  // Without `flush` the data is left to the system (a caller writing many files syncs once).
  bool Commit(std::string& error, bool flush = true);
  // Removes the temporary file without touching the target.
  void Abandon();

  const std::filesystem::path& Target() const { return target_; }

 private:
  std::filesystem::path target_, temporary_;
  int fd_ = -1;
};

// The whole of `size` bytes as the new content of `path`, through an OutputFile.
bool WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size, std::string& error);
inline bool WriteWholeFile(const std::filesystem::path& path, const FileBytes& bytes, std::string& error) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}
inline bool WriteWholeFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
  return WriteWholeFile(path, text.data(), text.size(), error);
}

// "cannot DOING PATH: reason of errno".
std::string SystemError(const char* doing, const std::filesystem::path& path, int error);
