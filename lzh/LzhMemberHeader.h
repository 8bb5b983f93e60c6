#pragma once
// Member headers of levels 0 to 3, of any method, as archivers write them. Host only:
// the DOS extractor reads level 0 through LzhHeader.h.
//   level 0: the name field may hold the name, a zero byte and the member's comment; an
//            area behind the CRC that starts with 'U' or 'K' and a zero holds a Unix time.
//   level 1: the level-0 fields, then CRC, OS byte and the size of the first extension;
//            the packed size counts the extensions, which follow the base header.
//   level 2: a 16-bit size of the whole header, a Unix time at 15, CRC at 21, OS byte at
//            23, extensions from 24 (name, directory, attribute, a CRC of the header).
//            OS-9/68k's archivers (OS byte 'K') store a size two bytes short.
//   level 3: 4 (the word size) at 0, level 2's fields to 23, a 32-bit size of the whole
//            header at 24, extensions from 28 with 32-bit sizes.
// Extension 42h holds 64-bit packed and unpacked sizes, which replace the 32-bit ones.

#include <stdint.h>

#include <cstddef>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "LzhStatus.h"

struct LzhMemberHeader {
  std::string Method;  // five characters, "-lh1-"
  uint8_t Level = 0;
  uint64_t PackedSize = 0;  // of the data alone
  uint64_t UnpackedSize = 0;
  bool WideSizes = false;  // the sizes came from extension 42h
  uint16_t Time = 0;       // DOS time and date (level 2: from the Unix time, local)
  uint16_t Date = 0;
  int64_t UnixTime = -1;  // level 2, or a level-1 Unix time extension; -1 when none
  uint8_t Attribute = 0x20;
  uint16_t Crc = 0;
  std::string Name;        // directories joined by '/', then the file name
  std::string Comment;     // levels 0 and 1: what follows a zero byte in the name field
  uint8_t OsType = 0;      // levels 1 to 3: the OS byte ('M', 'U', 'K', ...)
  size_t HeaderBytes = 0;  // from the header's first byte to the data
};

// Parses the header at the start of bytes (which run to the end of the file). End for a
// zero first byte or no bytes at all. Level 0 and 1 checksums and a level-2 header CRC are
// checked; the data is not.
[[nodiscard]] LzhStatus ParseLzhMemberHeader(std::span<const uint8_t> bytes, LzhMemberHeader& header);

// Whether the data is one of the methods we unpack (-lh0-, -lh1-).
[[nodiscard]] bool IsSupportedLzhMethod(const std::string& method);

// Where the extension chains of a file end. A chain is fixed by the offset of its first
// extension (whose size is in the two bytes before it), and chains that meet run on
// together: headers packed inside other headers' extensions share one. Each offset is
// walked once however many headers lead there, so a search that tries every offset of a
// file stays linear in its size.
class LzhExtensionEnds {
 public:
  explicit LzhExtensionEnds(std::span<const uint8_t> file) : file_(file) {}
  // The offset just after the chain that starts at `at` (at >= 2), or 0 when the chain
  // is broken: an extension shorter than 3 bytes, or one running past the file's end.
  size_t End(size_t at);

 private:
  static constexpr unsigned PageBits = 12;
  uint32_t* Slot(size_t at);
  std::span<const uint8_t> file_;
  std::vector<std::unique_ptr<uint32_t[]>> pages_;  // per offset: 0 not known, 1 broken, else end + 1
};

// The header at `offset` of the file checked as ParseLzhMemberHeader checks it, except
// for the level-2 header CRC, and with its extension chain's end taken from `ends`:
// sizes, level, method and stamp are filled in, the name is not, and the 32-bit sizes
// stand (extension 42h is read by the full parse only). A header refused here is refused
// by the full parse too.
[[nodiscard]] LzhStatus CheckLzhMemberHeader(std::span<const uint8_t> file, size_t offset, LzhExtensionEnds& ends,
                                             LzhMemberHeader& header);

// A level-2 header for the member: method, sizes, CRC and Unix time from `header`, the
// name's last part as the file name extension, what comes before its last '/' as the
// directory extension, the attribute, and a header CRC. Empty when it would not fit the
// 16-bit header size.
[[nodiscard]] std::vector<uint8_t> WriteLzhLevel2Header(const LzhMemberHeader& header);
