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
#include <string>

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
