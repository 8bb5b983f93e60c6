#pragma once
// Member headers of levels 0, 1 and 2, of any method, as archivers write them. Host only:
// the DOS extractor reads level 0 through LzhHeader.h.
//   level 1: the level-0 fields, then CRC, OS byte and the size of the first extension;
//            the packed size counts the extensions, which follow the base header.
//   level 2: a 16-bit size of the whole header, a Unix time at 15, CRC at 21, OS byte at
//            23, extensions from 24 (name, directory, attribute, a CRC of the header).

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
  uint32_t PackedSize = 0;  // of the data alone
  uint32_t UnpackedSize = 0;
  uint16_t Time = 0;  // DOS time and date (level 2: from the Unix time, local)
  uint16_t Date = 0;
  int64_t UnixTime = -1;  // level 2, or a level-1 Unix time extension; -1 when none
  uint8_t Attribute = 0x20;
  uint16_t Crc = 0;
  std::string Name;  // directories joined by '/', then the file name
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
// sizes, level, method and stamp are filled in, the name is not. A header refused here
// is refused by the full parse too.
[[nodiscard]] LzhStatus CheckLzhMemberHeader(std::span<const uint8_t> file, size_t offset, LzhExtensionEnds& ends,
                                             LzhMemberHeader& header);

// A level-2 header for the member: method, sizes, CRC and Unix time from `header`, the
// name's last part as the file name extension, what comes before its last '/' as the
// directory extension, the attribute, and a header CRC. Empty when it would not fit the
// 16-bit header size.
[[nodiscard]] std::vector<uint8_t> WriteLzhLevel2Header(const LzhMemberHeader& header);
