/*
 * Packs one file as an archive member and passes the header, then the data, to the caller's write
 * function. The encoder's output goes to an unnamed temporary file first, because the header
 * precedes the data but needs its size and the CRC. After that either the packed bytes are copied,
 * or the file is read a second time and stored as it is.
 */
#include "kellzh/PackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "host/FileIo.h"
#include "kellzh/UnnamedFile.h"
#include "lzh/Crc16Fast.h"
#include "lzh/Lh1Encoder.h"

namespace {

// The input file, read in order or again from the start.
class Input {
 public:
  explicit Input(std::string path) : path_(std::move(path)) {}
  ~Input() {
    if (fd_ >= 0) close(fd_);
  }
  Status Open(uint64_t& size) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the check of the file
    // type below then deals with it.
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return SystemFailure("read", path_, errno);
    struct stat info {};
    if (fstat(fd_, &info) != 0) return SystemFailure("read", path_, errno);
    TRY(RegularFileOnly("read", path_, info.st_mode));
    size = uint64_t(info.st_size);
    return Status::Done();
  }
  // Exactly `size` bytes from `offset`; fails at a read error or an early end.
  Status Read(uint64_t offset, uint8_t* buffer, size_t size) {
    for (size_t done = 0; done < size;) {
      const ssize_t got = pread(fd_, buffer + done, size - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return SystemFailure("read", path_, errno);
      // The end came before the size seen at Open: the file has shrunk.
      if (got == 0) return Changed();
      done += size_t(got);
    }
    return Status::Done();
  }
  // Whether more bytes follow `end`: a file that grew while it was packed.
  Status EndsAt(uint64_t end) {
    uint8_t byte;
    const ssize_t got = pread(fd_, &byte, 1, off_t(end));
    if (got < 0) return SystemFailure("read", path_, errno);
    return got == 0 ? Status::Done() : Changed();
  }
  Status Changed() const { return Status::Failed("cannot pack " + path_ + ": it changed while it was packed"); }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

Status PackFile(const std::string& path, const LzhMemberInput& member, const std::string& spoolFolder,
                const ArchiveWrite& write) {
  Input input(path);
  uint64_t size = 0;
  TRY(input.Open(size));
  // The sizes are cast to 32 bits for the header, so 4294967295 bytes is the most that fits.
  if (size > 0xFFFFFFFFu) return Status::Failed(path + ": larger than 4 GiB, too large for an LZH member");
  try {
    (void)WriteLzhMemberHeader(member, false, 0, 0, 0);  // the name, before any packing
  } catch (const std::exception& e) {
    return Status::Failed("cannot pack " + path + ": " + e.what());
  }
  UnnamedFile packed;
  TRY(packed.Open(spoolFolder, "the packed data of " + path));
  uint16_t crc = 0;
  uint64_t read = 0;
  // The encoder's callbacks can only answer true or false; they leave the reason here for the
  // return after it.
  Status failure;
  const bool encoded = Lh1EncodeStream(
      size,
      [&](uint8_t* buffer, size_t count) {
        failure = input.Read(read, buffer, count);
        if (!failure) return false;
        // Taken over the file's own bytes, not the packed ones, so it holds for a stored member
        // too.
        crc = Crc16UpdateFast(crc, buffer, count);
        read += count;
        return true;
      },
      [&](std::span<const uint8_t> bytes) {
        failure = packed.Append(bytes.data(), bytes.size());
        return failure.Ok();
      });
  if (!encoded) return failure;
  TRY(input.EndsAt(size));
  // Equal size counts as no gain: 100 bytes packed to 100 are stored, packed to 99 they stay
  // packed. An empty file is stored when MayStore allows it, as 0 >= 0.
  const bool store = member.MayStore && packed.Size() >= size;
  const uint64_t dataSize = store ? size : packed.Size();
  std::vector<uint8_t> block;
  try {
    block = WriteLzhMemberHeader(member, store, uint32_t(dataSize), uint32_t(size), crc);
  } catch (const std::exception& e) {
    return Status::Failed("cannot pack " + path + ": " + e.what());
  }
  TRY(write(block));
  // The data: the packed bytes, or the file's own read again (and checked against the CRC).
  block.resize(1 << 16);
  uint16_t again = 0;
  for (uint64_t at = 0; at < dataSize;) {
    // The last block is short: 150000 bytes go out as 65536, 65536 and 18928.
    const size_t count = size_t(std::min<uint64_t>(block.size(), dataSize - at));
    if (store) {
      TRY(input.Read(at, block.data(), count));
      again = Crc16UpdateFast(again, block.data(), count);
    } else if (packed.ReadAt(at, block.data(), count) != count) {
      return SystemFailure("read the packed data of", path, errno);
    }
    TRY(write({block.data(), count}));
    at += count;
  }
  // Same size but other content on the second read. The header and data have already gone to write
  // by now, so on this failure the caller is left with a member whose CRC does not match.
  if (store && again != crc) return input.Changed();
  return Status::Done();
}
