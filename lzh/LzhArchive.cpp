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

std::vector<uint8_t> WriteLzhMemberHeader(const LzhMemberInput& member, bool stored, uint32_t packedSize, uint32_t size,
                                          uint16_t crc) {
  const size_t longest = member.Level == 2 ? 0xFF00 : LzhMaxNameLength;
  if (member.Name.empty() || member.Name.size() > longest) {
    throw std::invalid_argument("member name must be 1 to " + std::to_string(longest) + " bytes: " + member.Name);
  }
  if (member.Level == 2) {
    LzhMemberHeader header;
    header.Method = stored ? "-lh0-" : "-lh1-";
    header.PackedSize = packedSize;
    header.UnpackedSize = size;
    header.UnixTime = member.UnixTime;
    header.Attribute = member.Attribute;
    header.Crc = crc;
    header.Name = member.Name;
    std::vector<uint8_t> bytes = WriteLzhLevel2Header(header);
    if (bytes.empty()) throw std::invalid_argument("member name too long for a header: " + member.Name);
    return bytes;
  }
  LzhHeader header{};
  header.Method = stored ? LzhMethod::Lh0 : LzhMethod::Lh1;
  header.PackedSize = packedSize;
  header.UnpackedSize = size;
  header.Time = member.Time;
  header.Date = member.Date;
  header.Attribute = member.Attribute;
  header.NameLength = static_cast<uint8_t>(member.Name.size());
  member.Name.copy(header.Name, member.Name.size());
  header.Crc = crc;
  uint8_t raw[LzhMaxHeaderBytes];
  return std::vector<uint8_t>(raw, raw + WriteLzhHeader(header, raw));
}

std::vector<uint8_t> WriteLzhMember(const LzhMemberInput& member) {
  // The name is checked before the data is packed.
  (void)WriteLzhMemberHeader(member, false, 0, 0, 0);
  std::vector<uint8_t> packed = Lh1Encode(member.Data);
  const bool store = member.MayStore && packed.size() >= member.Data.size();
  if (store) packed = member.Data;
  const uint16_t crc = Crc16UpdateFast(0, member.Data.data(), member.Data.size());
  std::vector<uint8_t> bytes = WriteLzhMemberHeader(member, store, static_cast<uint32_t>(packed.size()),
                                                    static_cast<uint32_t>(member.Data.size()), crc);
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

// The header at offset of a file of fileSize bytes; `bytes` are the file's from offset on,
// all of them or at least LzhWindowBytes. A header whose data runs past the end of the
// file is taken, marked Cut.
LzhStatus ParseEntryAt(std::span<const uint8_t> bytes, uint64_t offset, uint64_t fileSize, LzhEntry& entry) {
  LzhMemberHeader h;
  LzhStatus status = ParseLzhMemberHeader(bytes, h);
  // Past a window's end lies no header we take: none is longer than 0xFFFF bytes.
  if (status == LzhStatus::HeaderTruncated && bytes.size() < fileSize - offset) return LzhStatus::BadHeaderSize;
  if (status != LzhStatus::Ok) return status;
  if (h.HeaderBytes > 0xFFFF) return LzhStatus::BadHeaderSize;
  entry = {};
  entry.Name = h.Name;
  entry.Comment = h.Comment;
  entry.Offset = offset;
  entry.DataOffset = offset + h.HeaderBytes;
  entry.PackedSize = h.PackedSize;
  entry.UnpackedSize = h.UnpackedSize;
  entry.Cut = fileSize - entry.DataOffset < h.PackedSize;
  entry.Level = h.Level;
  entry.Method = h.Method;
  entry.Supported = IsSupportedLzhMethod(h.Method);
  // Some archivers store a folder as an empty stored member named with a separator last.
  entry.Folder = h.Method == "-lhd-" || (h.Method == "-lh0-" && h.PackedSize == 0 && h.UnpackedSize == 0 &&
                                         !h.Name.empty() && h.Name.back() == '/');
  entry.UnixTime = h.UnixTime;
  LzhHeader& header = entry.Header;
  header.Method = h.Method == "-lh1-" ? LzhMethod::Lh1 : LzhMethod::Lh0;
  header.PackedSize = static_cast<uint32_t>(std::min<uint64_t>(h.PackedSize, 0xFFFFFFFFu));
  header.UnpackedSize = static_cast<uint32_t>(std::min<uint64_t>(h.UnpackedSize, 0xFFFFFFFFu));
  header.Time = h.Time;
  header.Date = h.Date;
  header.Attribute = h.Attribute;
  header.NameLength = static_cast<uint8_t>(std::min<size_t>(h.Name.size(), LzhMaxNameLength));
  h.Name.copy(header.Name, header.NameLength);
  header.Name[header.NameLength] = 0;
  header.Crc = h.Crc;
  header.HeaderBytes = static_cast<uint16_t>(h.HeaderBytes);
  return LzhStatus::Ok;
}

bool LooksLikeMethod(const uint8_t* p) { return p[2] == '-' && p[3] == 'l' && p[6] == '-'; }

// The methods of the format: a header behind a program must name one of them.
bool KnownMethod(const uint8_t* p) {
  static const char* const known[] = {"lh0", "lh1", "lh2", "lh3", "lh4", "lh5", "lh6",
                                      "lh7", "lhd", "lhx", "lzs", "lz4", "lz5"};
  for (const char* method : known)
    if (__builtin_memcmp(p + 3, method, 3) == 0) return true;
  return false;
}

// The search's view of the start of the file: `window` holds its first bytes, the rest is
// fetched when a candidate's follower lies beyond them.
class Search {
 public:
  Search(std::span<const uint8_t> window, uint64_t fileSize, const LzhMemberReader::Fetch& fetch)
      : window_(window), fileSize_(fileSize), fetch_(fetch), ends_(window) {}

  // The first offset where the archive starts, or UINT64_MAX.
  uint64_t Find() {
    LzhEntry entry;
    const size_t last = std::min(window_.size(), LzhSearchBytes + 21);
    for (size_t i = 0; i + 22 <= last; ++i) {
      if (!LooksLikeMethod(window_.data() + i)) continue;
      // At the very start no program can stand before it: a plain archive, whatever follows
      // its first member (a cut, or a damaged second header, is the listing's to report).
      if (i == 0) {
        if (ParseEntryAt(window_, 0, fileSize_, entry) == LzhStatus::Ok) return 0;
        continue;
      }
      if (!KnownMethod(window_.data() + i)) continue;
      const uint64_t after = CheckedNext(i);
      if (after == UINT64_MAX || !ValidFollower(after, true)) continue;
      if (ParseEntryAt(window_.subspan(i), i, fileSize_, entry) != LzhStatus::Ok || entry.Cut) continue;
      if (ValidFollower(entry.DataOffset + entry.PackedSize, false)) return i;
    }
    return UINT64_MAX;
  }

 private:
  // The header at offset as ParseEntryAt would take it, but without reading its names or
  // its level-2 header CRC, and with extension chains walked once for the whole search:
  // where the next header would be, or UINT64_MAX (also when its data runs past the end).
  uint64_t CheckedNext(size_t offset) {
    LzhMemberHeader h;
    if (CheckLzhMemberHeader(window_, offset, ends_, h) != LzhStatus::Ok) return UINT64_MAX;
    if (h.HeaderBytes > 0xFFFF || fileSize_ - offset - h.HeaderBytes < h.PackedSize) return UINT64_MAX;
    return offset + h.HeaderBytes + h.PackedSize;
  }

  // Whether what lies at `after` may follow a first header: the end byte, the end of the
  // file or another valid header (checked quickly where the window holds it whole).
  bool ValidFollower(uint64_t after, bool quick) {
    if (after == fileSize_) return true;
    const bool inside = after + LzhWindowBytes <= window_.size() || window_.size() == fileSize_;
    const std::span<const uint8_t> bytes = inside ? window_.subspan(after) : fetch_(after);
    if (bytes.empty()) return false;
    if (bytes[0] == 0) return true;
    if (quick && inside) return CheckedNext(after) != UINT64_MAX;
    LzhEntry next;
    return ParseEntryAt(bytes, after, fileSize_, next) == LzhStatus::Ok && !next.Cut;
  }

  std::span<const uint8_t> window_;
  uint64_t fileSize_;
  const LzhMemberReader::Fetch& fetch_;
  LzhExtensionEnds ends_;
};

}  // namespace

LzhMemberReader::LzhMemberReader(std::span<const uint8_t> file)
    : fileSize_(file.size()), fetch_([file](uint64_t offset) { return file.subspan(offset); }) {
  Find(fetch_);
}

LzhMemberReader::LzhMemberReader(uint64_t fileSize, Fetch fetch, Fetch wide)
    : fileSize_(fileSize), fetch_(std::move(fetch)) {
  Find(wide ? wide : fetch_);
}

void LzhMemberReader::Find(const Fetch& wide) {
  listing_ = {LzhStatus::Ok, 0, 0, {}, {}};
  listing_.Found = true;
  // A plain archive needs no more than its first header.
  LzhEntry first;
  const std::span<const uint8_t> start = fileSize_ ? fetch_(0) : std::span<const uint8_t>();
  if (start.size() >= 22 && LooksLikeMethod(start.data()) && ParseEntryAt(start, 0, fileSize_, first) == LzhStatus::Ok)
    return;
  const std::span<const uint8_t> all = fileSize_ ? wide(0) : std::span<const uint8_t>();
  const std::span<const uint8_t> window = all.subspan(0, std::min<size_t>(all.size(), LzhSearchBytes + LzhWindowBytes));
  const uint64_t found = Search(window, fileSize_, fetch_).Find();
  listing_.Found = found != UINT64_MAX;
  // No valid header anywhere: the first Next() says what is wrong at the start.
  offset_ = listing_.Found ? found : 0;
  listing_.Start = offset_;
}

bool LzhMemberReader::Next(LzhEntry& entry) {
  if (done_) return false;
  entry = {};
  const LzhStatus status =
      offset_ >= fileSize_ ? LzhStatus::End : ParseEntryAt(fetch_(offset_), offset_, fileSize_, entry);
  if (status == LzhStatus::Ok && !entry.Cut) {
    offset_ = entry.DataOffset + entry.PackedSize;
    return true;
  }
  done_ = true;
  if (status == LzhStatus::End) {
    listing_.EndByte = offset_ < fileSize_;
  } else {
    listing_.Status = status == LzhStatus::Ok ? LzhStatus::DataTruncated : status;
    listing_.FailOffset = offset_;
    if (entry.Cut) listing_.FailName = entry.Name;
  }
  return status == LzhStatus::Ok;
}

LzhListing ListLzhArchive(std::span<const uint8_t> file) {
  LzhMemberReader reader(file);
  std::vector<LzhEntry> entries;
  for (LzhEntry entry; reader.Next(entry);)
    if (!entry.Cut) entries.push_back(std::move(entry));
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
  const uint64_t available = entry.DataOffset <= file.size() ? file.size() - entry.DataOffset : 0;
  MemoryInput input{file.data() + std::min<uint64_t>(entry.DataOffset, file.size()),
                    static_cast<size_t>(std::min<uint64_t>(available, entry.PackedSize))};
  return ExtractLzhEntry(entry, ReadMemory, &input, sink);
}

namespace {

// Counts what the decoder (or the copy of a stored member) has read.
struct CountedInput {
  Lh1ReadFunction Read;
  void* Context;
  uint64_t Left;  // of the packed size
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
  CountedInput input{read, context, entry.PackedSize};
  uint16_t crc = 0;
  if (header.Method == LzhMethod::Lh0) {
    uint8_t block[4096];
    for (uint64_t done = 0; done < entry.UnpackedSize;) {
      const uint16_t want = static_cast<uint16_t>(std::min<uint64_t>(entry.UnpackedSize - done, sizeof block));
      const uint16_t got = CountedInput::Next(&input, block, want);
      if (got == 0) return LzhStatus::DataTruncated;
      crc = Crc16UpdateFast(crc, block, got);
      done += got;
      if (!sink({block, got}, input.Count)) return LzhStatus::End;
    }
  } else {
    // The decoder counts in 32 bits.
    if (entry.PackedSize > 0xFFFFFFFFu || entry.UnpackedSize > 0xFFFFFFFFu) return LzhStatus::UnsupportedMethod;
    auto decoder = std::make_unique<Lh1Decoder>();
    decoder->Start(header.PackedSize, header.UnpackedSize, CountedInput::Next, &input);
    for (;;) {
      Lh1Block block = decoder->NextBlock();
      // Out of input with the whole packed size read: the data is damaged, not cut.
      if (block.Status == Lh1Status::Truncated) return input.Left ? LzhStatus::DataTruncated : LzhStatus::CrcMismatch;
      if (block.Status == Lh1Status::Done) break;
      crc = Crc16UpdateFast(crc, block.Data, block.Size);
      if (!sink({block.Data, block.Size}, input.Count)) return LzhStatus::End;
    }
  }
  if (crc != header.Crc) return LzhStatus::CrcMismatch;
  return LzhStatus::Ok;
}
