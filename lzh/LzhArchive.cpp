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

// The header at offset, with its data inside the file of fileSize bytes; `bytes` are the
// file's from offset on, all of them or at least LzhWindowBytes.
LzhStatus ParseEntryAt(std::span<const uint8_t> bytes, size_t offset, size_t fileSize, LzhEntry& entry) {
  LzhMemberHeader h;
  LzhStatus status = ParseLzhMemberHeader(bytes, h);
  // Past a window's end lies no header we take: none is longer than 0xFFFF bytes.
  if (status == LzhStatus::HeaderTruncated && bytes.size() < fileSize - offset) return LzhStatus::BadHeaderSize;
  if (status != LzhStatus::Ok) return status;
  entry = {};
  entry.Name = h.Name;
  if (fileSize - offset - h.HeaderBytes < h.PackedSize) return LzhStatus::DataTruncated;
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
  const uint32_t size = fileSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(fileSize);
  uint32_t next = 0;
  if (!LzhNextHeaderOffset(static_cast<uint32_t>(offset), header, size, next)) return LzhStatus::DataTruncated;
  return LzhStatus::Ok;
}

LzhStatus ParseEntry(std::span<const uint8_t> file, size_t offset, LzhEntry& entry) {
  return ParseEntryAt(file.subspan(offset), offset, file.size(), entry);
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

LzhMemberReader::LzhMemberReader(std::span<const uint8_t> file)
    : fileSize_(file.size()),
      fetch_([file](size_t offset) { return file.subspan(offset); }),
      listing_{LzhStatus::Ok, 0, 0, {}} {
  const size_t start = FindArchive(file);
  listing_.Found = start != SIZE_MAX;
  // No valid header anywhere: the first Next() says what is wrong at the start.
  offset_ = listing_.Found ? start : 0;
  listing_.Start = offset_;
}

LzhMemberReader::LzhMemberReader(const LzhMemberReader& found, Fetch fetch)
    : fileSize_(found.fileSize_), fetch_(std::move(fetch)), listing_(found.listing_), offset_(found.offset_) {}

bool LzhMemberReader::Next(LzhEntry& entry) {
  if (done_) return false;
  entry = {};
  const LzhStatus status = offset_ >= fileSize_ ? LzhStatus::End : ParseEntryAt(fetch_(offset_), offset_, fileSize_, entry);
  if (status == LzhStatus::Ok) {
    offset_ = entry.DataOffset + entry.Header.PackedSize;
    return true;
  }
  done_ = true;
  if (status == LzhStatus::End) {
    listing_.EndByte = offset_ < fileSize_;
  } else {
    listing_.Status = status;
    listing_.FailOffset = offset_;
    if (status == LzhStatus::DataTruncated) listing_.FailName = entry.Name;
  }
  return false;
}

LzhListing ListLzhArchive(std::span<const uint8_t> file) {
  LzhMemberReader reader(file);
  std::vector<LzhEntry> entries;
  for (LzhEntry entry; reader.Next(entry);) entries.push_back(std::move(entry));
  LzhListing listing = reader.Listing();
  listing.Entries = std::move(entries);
  return listing;
}

LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, std::vector<uint8_t>& data) {
  data.clear();
  return ExtractLzhEntry(file, entry, [&data](std::span<const uint8_t> block, size_t) {
    data.insert(data.end(), block.begin(), block.end());
    return true;
  });
}

LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, const LzhBlockSink& sink) {
  const size_t available = entry.DataOffset <= file.size() ? file.size() - entry.DataOffset : 0;
  MemoryInput input{file.data() + entry.DataOffset, std::min<size_t>(available, entry.Header.PackedSize)};
  return ExtractLzhEntry(entry, ReadMemory, &input, sink);
}

namespace {

// Counts what the decoder (or the copy of a stored member) has read.
struct CountedInput {
  Lh1ReadFunction Read;
  void* Context;
  uint32_t Left;  // of the packed size
  size_t Count = 0;

  static uint16_t Next(void* context, uint8_t* buffer, uint16_t size) {
    auto* in = static_cast<CountedInput*>(context);
    const uint16_t asked = in->Left < size ? static_cast<uint16_t>(in->Left) : size;
    const uint16_t got = asked ? in->Read(in->Context, buffer, asked) : 0;
    in->Left -= got;
    in->Count += got;
    return got;
  }
};

}  // namespace

LzhStatus ExtractLzhEntry(const LzhEntry& entry, Lh1ReadFunction read, void* context, const LzhBlockSink& sink) {
  const LzhHeader& header = entry.Header;
  if (!entry.Supported) return LzhStatus::UnsupportedMethod;
  CountedInput input{read, context, header.PackedSize};
  uint16_t crc = 0;
  if (header.Method == LzhMethod::Lh0) {
    uint8_t block[4096];
    for (size_t done = 0; done < header.UnpackedSize;) {
      const uint16_t want = static_cast<uint16_t>(std::min<size_t>(header.UnpackedSize - done, sizeof block));
      const uint16_t got = CountedInput::Next(&input, block, want);
      if (got == 0) return LzhStatus::DataTruncated;
      crc = Crc16UpdateFast(crc, block, got);
      done += got;
      if (!sink({block, got}, input.Count)) return LzhStatus::End;
    }
  } else {
    auto decoder = std::make_unique<Lh1Decoder>();
    decoder->Start(header.PackedSize, header.UnpackedSize, CountedInput::Next, &input);
    for (;;) {
      Lh1Block block = decoder->NextBlock();
      if (block.Status == Lh1Status::Truncated) return LzhStatus::DataTruncated;
      if (block.Status == Lh1Status::Done) break;
      crc = Crc16UpdateFast(crc, block.Data, block.Size);
      if (!sink({block.Data, block.Size}, input.Count)) return LzhStatus::End;
    }
  }
  if (crc != header.Crc) return LzhStatus::CrcMismatch;
  return LzhStatus::Ok;
}
