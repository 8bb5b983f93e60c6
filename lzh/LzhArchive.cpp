#include "LzhArchive.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Crc16.h"
#include "Crc16Fast.h"
#include "Lh1Decoder.h"
#include "Lh1Encoder.h"
#include "LzhFind.h"
#include "LzhMemberHeader.h"
#include "LzhNext.h"

namespace {

struct MemoryInput {
  const uint8_t* Next;
  size_t Left;
};

uint16_t ReadMemory(void* context, uint8_t* buffer, uint16_t size) {
  auto* input = static_cast<MemoryInput*>(context);
  uint16_t count = input->Left < size ? static_cast<uint16_t>(input->Left) : size;
  __builtin_memcpy(buffer, input->Next, count);
  input->Next += count;
  input->Left -= count;
  return count;
}

}  // namespace

std::vector<uint8_t> WriteLzhMember(const LzhMemberInput& member) {
  const size_t longest = member.Level == 2 ? 0xFF00 : LzhMaxNameLength;
  if (member.Name.empty() || member.Name.size() > longest) {
    throw std::invalid_argument("member name must be 1 to " + std::to_string(longest) + " bytes: " + member.Name);
  }
  std::vector<uint8_t> packed = Lh1Encode(member.Data);
  const bool store = member.MayStore && packed.size() >= member.Data.size();
  if (store) packed = member.Data;
  const uint16_t crc = Crc16UpdateFast(0, member.Data.data(), member.Data.size());
  std::vector<uint8_t> bytes;
  if (member.Level == 2) {
    LzhMemberHeader header;
    header.Method = store ? "-lh0-" : "-lh1-";
    header.PackedSize = static_cast<uint32_t>(packed.size());
    header.UnpackedSize = static_cast<uint32_t>(member.Data.size());
    header.UnixTime = member.UnixTime;
    header.Attribute = member.Attribute;
    header.Crc = crc;
    header.Name = member.Name;
    bytes = WriteLzhLevel2Header(header);
    if (bytes.empty()) throw std::invalid_argument("member name too long for a header: " + member.Name);
  } else {
    LzhHeader header{};
    header.Method = store ? LzhMethod::Lh0 : LzhMethod::Lh1;
    header.PackedSize = static_cast<uint32_t>(packed.size());
    header.UnpackedSize = static_cast<uint32_t>(member.Data.size());
    header.Time = member.Time;
    header.Date = member.Date;
    header.Attribute = member.Attribute;
    header.NameLength = static_cast<uint8_t>(member.Name.size());
    member.Name.copy(header.Name, member.Name.size());
    header.Crc = crc;
    uint8_t raw[LzhMaxHeaderBytes];
    bytes.assign(raw, raw + WriteLzhHeader(header, raw));
  }
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return bytes;
}

std::vector<uint8_t> WriteLzhArchive(std::span<const LzhMemberInput> members) {
  std::vector<uint8_t> archive;
  for (const LzhMemberInput& member : members) {
    const std::vector<uint8_t> bytes = WriteLzhMember(member);
    archive.insert(archive.end(), bytes.begin(), bytes.end());
  }
  archive.push_back(LzhEndOfArchive);
  return archive;
}

namespace {

// The header at offset, with its data inside the file.
LzhStatus ParseEntry(std::span<const uint8_t> file, size_t offset, LzhEntry& entry) {
  LzhMemberHeader h;
  LzhStatus status = ParseLzhMemberHeader(file.subspan(offset), h);
  if (status != LzhStatus::Ok) return status;
  entry = {};
  entry.Name = h.Name;
  if (file.size() - offset - h.HeaderBytes < h.PackedSize) return LzhStatus::DataTruncated;
  if (h.HeaderBytes > 0xFFFF || offset > 0xFFFFFFFFu) return LzhStatus::BadHeaderSize;
  entry.Offset = offset;
  entry.DataOffset = offset + h.HeaderBytes;
  entry.Level = h.Level;
  entry.Method = h.Method;
  entry.Supported = IsSupportedLzhMethod(h.Method);
  entry.Folder = h.Method == "-lhd-";
  entry.UnixTime = h.UnixTime;
  LzhHeader& header = entry.Header;
  header.Method = h.Method == "-lh1-" ? LzhMethod::Lh1 : LzhMethod::Lh0;
  header.PackedSize = h.PackedSize;
  header.UnpackedSize = h.UnpackedSize;
  header.Time = h.Time;
  header.Date = h.Date;
  header.Attribute = h.Attribute;
  header.NameLength = static_cast<uint8_t>(std::min<size_t>(h.Name.size(), LzhMaxNameLength));
  h.Name.copy(header.Name, header.NameLength);
  header.Name[header.NameLength] = 0;
  header.Crc = h.Crc;
  header.HeaderBytes = static_cast<uint16_t>(h.HeaderBytes);
  // Each header strictly after the one before and within the file, as every reader of ours.
  const uint32_t size = file.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(file.size());
  uint32_t next = 0;
  if (!LzhNextHeaderOffset(static_cast<uint32_t>(offset), header, size, next)) return LzhStatus::DataTruncated;
  return LzhStatus::Ok;
}

bool LooksLikeMethod(const uint8_t* p) { return p[2] == '-' && p[3] == 'l' && p[6] == '-'; }

// The header at offset as ParseEntry would take it, but without reading its names or its
// level-2 header CRC, and with extension chains walked once for the whole search: where
// the next header would be, or SIZE_MAX.
size_t CheckedNext(std::span<const uint8_t> file, size_t offset, LzhExtensionEnds& ends) {
  LzhMemberHeader h;
  if (CheckLzhMemberHeader(file, offset, ends, h) != LzhStatus::Ok) return SIZE_MAX;
  if (h.HeaderBytes > 0xFFFF || offset > 0xFFFFFFFFu) return SIZE_MAX;
  if (file.size() - offset - h.HeaderBytes < h.PackedSize) return SIZE_MAX;
  return offset + h.HeaderBytes + h.PackedSize;
}

// Whether what lies at `after` may follow a first header: the end byte, the end of the file
// or another valid header.
bool ValidFollower(std::span<const uint8_t> file, size_t after, LzhExtensionEnds* ends) {
  if (after == file.size() || file[after] == 0) return true;
  LzhEntry next;
  return ends ? CheckedNext(file, after, *ends) != SIZE_MAX : ParseEntry(file, after, next) == LzhStatus::Ok;
}

// A first header: valid, its data in the file, and (unless it is at offset 0) followed by
// the end byte, the end of the file or another valid header. Method names inside a program or inside a member's
// data rarely pass all three. Each offset is checked in time that does not depend on the
// file's size (extension chains are walked once for all), and only an offset that passes
// is parsed in full.
size_t FindArchive(std::span<const uint8_t> file) {
  LzhExtensionEnds ends(file);
  LzhEntry entry;
  for (size_t i = 0; i + 22 <= file.size(); ++i) {
    if (!LooksLikeMethod(file.data() + i)) continue;
    // At the very start no program can stand before it: a plain archive, whatever follows
    // its first member (a cut or damaged second header is the listing's to report).
    const size_t after = CheckedNext(file, i, ends);
    if (after == SIZE_MAX || (i > 0 && !ValidFollower(file, after, &ends))) continue;
    if (ParseEntry(file, i, entry) == LzhStatus::Ok && (i == 0 || ValidFollower(file, after, nullptr))) return i;
  }
  return SIZE_MAX;
}

}  // namespace

LzhListing ListLzhArchive(std::span<const uint8_t> file) {
  LzhListing listing{LzhStatus::Ok, 0, 0, {}};
  size_t start = FindArchive(file);
  listing.Found = start != SIZE_MAX;
  // No valid header anywhere: report what is wrong at the start.
  size_t offset = listing.Found ? start : 0;
  listing.Start = offset;
  for (;;) {
    LzhEntry entry{};
    LzhStatus status = ParseEntry(file, offset, entry);
    if (status == LzhStatus::End) {
      listing.EndByte = offset < file.size();
      return listing;
    }
    if (status != LzhStatus::Ok) {
      listing.Status = status;
      listing.FailOffset = offset;
      if (status == LzhStatus::DataTruncated) listing.FailName = entry.Name;
      return listing;
    }
    offset = entry.DataOffset + entry.Header.PackedSize;
    listing.Entries.push_back(std::move(entry));
  }
}

LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, std::vector<uint8_t>& data) {
  data.clear();
  return ExtractLzhEntry(file, entry, [&data](std::span<const uint8_t> block, size_t) {
    data.insert(data.end(), block.begin(), block.end());
    return true;
  });
}

LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, const LzhBlockSink& sink) {
  const LzhHeader& header = entry.Header;
  if (!entry.Supported) return LzhStatus::UnsupportedMethod;
  size_t available = entry.DataOffset <= file.size() ? file.size() - entry.DataOffset : 0;
  const size_t packed = std::min<size_t>(available, header.PackedSize);
  MemoryInput input{file.data() + entry.DataOffset, packed};
  uint16_t crc = 0;
  if (header.Method == LzhMethod::Lh0) {
    const size_t stored = std::min<size_t>(input.Left, header.UnpackedSize);
    for (size_t at = 0; at < stored;) {
      const size_t n = std::min<size_t>(stored - at, 4096);
      const std::span<const uint8_t> block(input.Next + at, n);
      crc = Crc16UpdateFast(crc, block.data(), n);
      at += n;
      if (!sink(block, at)) return LzhStatus::End;
    }
    if (stored < header.UnpackedSize) return LzhStatus::DataTruncated;
  } else {
    auto decoder = std::make_unique<Lh1Decoder>();
    decoder->Start(header.PackedSize, header.UnpackedSize, ReadMemory, &input);
    for (;;) {
      Lh1Block block = decoder->NextBlock();
      if (block.Status == Lh1Status::Truncated) return LzhStatus::DataTruncated;
      if (block.Status == Lh1Status::Done) break;
      crc = Crc16UpdateFast(crc, block.Data, block.Size);
      if (!sink({block.Data, block.Size}, packed - input.Left)) return LzhStatus::End;
    }
  }
  if (crc != header.Crc) return LzhStatus::CrcMismatch;
  return LzhStatus::Ok;
}
