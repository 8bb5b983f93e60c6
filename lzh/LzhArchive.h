#pragma once
// LZH archives on the host: writing level 0 (-lh1-, or -lh0- where packing does not pay),
// listing levels 0 to 2 and extracting their -lh0- and -lh1- members.

#include <stdint.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Lh1Decoder.h"
#include "LzhHeader.h"
#include "LzhStatus.h"

struct LzhMemberInput {
  std::string Name;  // stored as given, 1..233 bytes
  std::vector<uint8_t> Data;
  uint16_t Time;
  uint16_t Date;
  uint8_t Attribute;
  bool MayStore = false;  // -lh0- when -lh1- would not be smaller
  uint8_t Level = 0;      // 0, or 2: the name may hold folders ('/'), the stamp is UnixTime
  int64_t UnixTime = 0;   // level 2
};

// One member as WriteLzhArchive writes it: its header, then its packed data. Throws
// std::invalid_argument for an empty or over-long name.
[[nodiscard]] std::vector<uint8_t> WriteLzhMember(const LzhMemberInput& member);

// The header WriteLzhMember writes, for a member packed elsewhere (member.Data is not
// read): -lh0- when `stored`, else -lh1-, with the sizes and CRC given. Throws as
// WriteLzhMember does.
[[nodiscard]] std::vector<uint8_t> WriteLzhMemberHeader(const LzhMemberInput& member, bool stored, uint32_t packedSize,
                                                        uint32_t size, uint16_t crc);

// The members packed with -lh1- (or stored, where allowed and not larger), each behind its
// header, then the end byte. Throws std::invalid_argument for an empty or over-long name.
[[nodiscard]] std::vector<uint8_t> WriteLzhArchive(std::span<const LzhMemberInput> members);

// Whether a packed member would have been smaller stored: for a builder that keeps -lh1-
// and wants to say so.
[[nodiscard]] inline bool SmallerStored(uint32_t packedSize, uint32_t unpackedSize) {
  return unpackedSize < packedSize;
}

struct LzhEntry {
  LzhHeader
      Header;  // method (-lh0- for any other), sizes cut to 32 bits, DOS stamp, attribute, CRC; name cut to 233 bytes
  uint64_t Offset;          // of the header in the file
  uint64_t DataOffset;      // of the packed data
  uint64_t PackedSize = 0;  // whole, also from a 64-bit size extension
  uint64_t UnpackedSize = 0;
  uint8_t Level = 0;
  std::string Method;     // as written, "-lh1-"
  bool Supported = true;  // -lh0- or -lh1-
  bool Folder = false;    // -lhd-, or an empty -lh0- member whose name ends in '/': a directory, no data
  bool Cut = false;       // its data runs past the end of the file: the last member read
  std::string Name;       // the whole name, directories joined by '/'
  std::string Comment;    // levels 0 and 1: what follows a zero byte in the name field
  int64_t UnixTime = -1;  // level 2 or 3 (or a Unix time extension or area), else -1
};

struct LzhListing {
  LzhStatus Status;               // Ok when the archive ends cleanly (end byte or end of file)
  uint64_t Start;                 // offset of the first header, or of the failure
  uint64_t FailOffset;            // where Status was found when not Ok
  std::string FailName;           // DataTruncated: the member whose data the file cuts short
  std::vector<LzhEntry> Entries;  // the whole members before any failure (never a cut one)
  bool Found = false;             // a valid first header was found
  bool EndByte = false;           // the members end with the end-of-archive byte
};

// Finds the archive and lists its members. The archive starts at offset 0 when a valid
// header stands there (its data may be cut short: the listing then says so). Else the
// file is taken as a program with the archive behind it: the first offset within the
// first LzhSearchBytes that holds a valid header of a method the format knows, of level 0
// to 3, whose data fits in the file and which is followed by the end byte, the end of the
// file or another valid header.
[[nodiscard]] LzhListing ListLzhArchive(std::span<const uint8_t> file);

// Enough bytes for any header a reader takes (none is longer than 0xFFFF bytes).
constexpr size_t LzhWindowBytes = 0x10000;
// How far into a file the search for an archive behind a program looks.
constexpr size_t LzhSearchBytes = size_t(4) << 20;

// The same members one at a time, in memory that does not grow with their number: the
// archive is found when the reader is made (Found, Start), each Next() reads one member,
// and the rest of the listing (Status, FailOffset, FailName, EndByte) is known once
// Next() has returned false. A member whose header is whole but whose data the file cuts
// short is given (with Cut set) as the last. Entries stays empty.
class LzhMemberReader {
 public:
  explicit LzhMemberReader(std::span<const uint8_t> file);
  // Reading through `fetch` instead of the file's bytes: fetch(offset) gives the bytes
  // from offset on, all up to the end of the file or at least LzhWindowBytes of them
  // (fewer only on a read error). For a reader that keeps only a window of the file in
  // memory. `wide(0)`, asked only when no archive starts at offset 0, gives the first
  // LzhSearchBytes + LzhWindowBytes bytes (or all the file has) for the search, which keeps
  // reading them while it fetches other offsets; without it fetch(0) must give them.
  using Fetch = std::function<std::span<const uint8_t>(uint64_t offset)>;
  LzhMemberReader(uint64_t fileSize, Fetch fetch, Fetch wide = nullptr);
  // The next member; false at the end of the archive or at a failure.
  bool Next(LzhEntry& entry);
  const LzhListing& Listing() const { return listing_; }

 private:
  void Find(const Fetch& wide);
  uint64_t fileSize_;
  Fetch fetch_;
  LzhListing listing_;
  uint64_t offset_ = 0;
  bool done_ = false;
};

// Unpacks one listed member and checks its CRC: Ok, DataTruncated, CrcMismatch, or
// UnsupportedMethod for a method other than -lh0- and -lh1-.
// data holds what was unpacked, also on failure.
[[nodiscard]] LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry,
                                        std::vector<uint8_t>& data);

// The same, handing the data over in blocks of at most 4 KiB as it is unpacked, with the
// count of packed bytes read so far. The sink returns false to stop: the result is then End.
// -lh1- data that ends the decoder's input early although all of it was there is damaged,
// and called a CRC mismatch; DataTruncated means the file held less than the packed size.
using LzhBlockSink = std::function<bool(std::span<const uint8_t> block, size_t packedRead)>;
[[nodiscard]] LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, const LzhBlockSink& sink);

// The same with the packed data read through `read` (the member's data from its first
// byte on, as the decoder asks for it: fewer bytes than asked only at the end of the file).
[[nodiscard]] LzhStatus ExtractLzhEntry(const LzhEntry& entry, Lh1ReadFunction read, void* context,
                                        const LzhBlockSink& sink);
