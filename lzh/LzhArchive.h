#pragma once
// Level-0 archives on the host: writing (always -lh1-), listing and extracting.

#include <stdint.h>

#include <span>
#include <string>
#include <vector>

#include "LzhHeader.h"
#include "LzhStatus.h"

struct LzhMemberInput {
  std::string Name;  // stored as given, 1..233 bytes
  std::vector<uint8_t> Data;
  uint16_t Time;
  uint16_t Date;
  uint8_t Attribute;
};

// The members packed with -lh1-, each behind its header, then the end byte.
// Throws std::invalid_argument for an empty or over-long name.
[[nodiscard]] std::vector<uint8_t> WriteLzhArchive(std::span<const LzhMemberInput> members);

struct LzhEntry {
  LzhHeader Header;
  size_t Offset;      // of the header in the file
  size_t DataOffset;  // of the packed data
};

struct LzhListing {
  LzhStatus Status;  // Ok when the archive ends cleanly (end byte or end of file)
  size_t Start;      // offset of the first header, or of the failure
  size_t FailOffset; // where Status was found when not Ok
  std::vector<LzhEntry> Entries;  // the members before any failure
};

// Finds the archive (at offset 0, or behind a self-extracting program: the first offset
// that holds a valid header with matching checksum) and lists its members.
[[nodiscard]] LzhListing ListLzhArchive(std::span<const uint8_t> file);

// Unpacks one listed member and checks its CRC: Ok, DataTruncated or CrcMismatch.
// data holds what was unpacked, also on failure.
[[nodiscard]] LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry,
                                        std::vector<uint8_t>& data);
