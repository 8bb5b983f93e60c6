#pragma once
// Outcomes of reading level-0 LZH archives and -lh1- data.

#include <stdint.h>

enum class LzhStatus : uint8_t {
  Ok,
  End,                // the end-of-archive zero byte, or no bytes left
  HeaderTruncated,    // fewer bytes than the header claims
  BadHeaderSize,      // header size below 22
  BadChecksum,        // header checksum does not match
  BadLevel,           // not a level-0 header
  BadNameLength,      // name runs past the header
  UnsupportedMethod,  // neither -lh0- nor -lh1-
  DataTruncated,      // packed data ends before the unpacked size is reached
  CrcMismatch,        // unpacked data does not match the stored CRC
};

// A short English description, e.g. "bad header checksum".
[[nodiscard]] const char* LzhStatusText(LzhStatus status);
