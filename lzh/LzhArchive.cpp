#include "LzhArchive.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Crc16.h"
#include "Lh1Decoder.h"
#include "Lh1Encoder.h"
#include "LzhFind.h"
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

std::vector<uint8_t> WriteLzhArchive(std::span<const LzhMemberInput> members) {
  std::vector<uint8_t> archive;
  for (const LzhMemberInput& member : members) {
    if (member.Name.empty() || member.Name.size() > LzhMaxNameLength) {
      throw std::invalid_argument("member name must be 1 to 233 bytes: " + member.Name);
    }
    std::vector<uint8_t> packed = Lh1Encode(member.Data);
    LzhHeader header{};
    header.Method = LzhMethod::Lh1;
    header.PackedSize = static_cast<uint32_t>(packed.size());
    header.UnpackedSize = static_cast<uint32_t>(member.Data.size());
    header.Time = member.Time;
    header.Date = member.Date;
    header.Attribute = member.Attribute;
    header.NameLength = static_cast<uint8_t>(member.Name.size());
    member.Name.copy(header.Name, member.Name.size());
    header.Crc = Crc16Update(0, member.Data.data(), static_cast<uint32_t>(member.Data.size()));
    uint8_t bytes[LzhMaxHeaderBytes];
    uint16_t size = WriteLzhHeader(header, bytes);
    archive.insert(archive.end(), bytes, bytes + size);
    archive.insert(archive.end(), packed.begin(), packed.end());
  }
  archive.push_back(LzhEndOfArchive);
  return archive;
}

LzhListing ListLzhArchive(std::span<const uint8_t> file) {
  LzhListing listing{LzhStatus::Ok, 0, 0, {}};
  uint32_t size = file.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(file.size());
  uint32_t start = FindLzhArchive(file.data(), size);
  // No valid header anywhere: report what is wrong at the start.
  size_t offset = start == LzhNotFound ? 0 : start;
  listing.Start = offset;
  for (;;) {
    LzhEntry entry{};
    LzhStatus status = ParseLzhHeader(file.data() + offset, static_cast<uint32_t>(file.size() - offset), entry.Header);
    if (status == LzhStatus::End) return listing;
    uint32_t next = 0;
    if (status == LzhStatus::Ok && !LzhNextHeaderOffset(static_cast<uint32_t>(offset), entry.Header, size, next)) {
      status = LzhStatus::DataTruncated;
    }
    if (status != LzhStatus::Ok) {
      listing.Status = status;
      listing.FailOffset = offset;
      return listing;
    }
    entry.Offset = offset;
    entry.DataOffset = offset + entry.Header.HeaderBytes;
    offset = next;
    listing.Entries.push_back(entry);
  }
}

LzhStatus ExtractLzhEntry(std::span<const uint8_t> file, const LzhEntry& entry, std::vector<uint8_t>& data) {
  const LzhHeader& header = entry.Header;
  data.clear();
  size_t available = entry.DataOffset <= file.size() ? file.size() - entry.DataOffset : 0;
  MemoryInput input{file.data() + entry.DataOffset, std::min<size_t>(available, header.PackedSize)};
  if (header.Method == LzhMethod::Lh0) {
    data.assign(input.Next, input.Next + std::min<size_t>(input.Left, header.UnpackedSize));
    if (data.size() < header.UnpackedSize) return LzhStatus::DataTruncated;
  } else {
    auto decoder = std::make_unique<Lh1Decoder>();
    decoder->Start(header.PackedSize, header.UnpackedSize, ReadMemory, &input);
    for (;;) {
      Lh1Block block = decoder->NextBlock();
      if (block.Status == Lh1Status::Truncated) return LzhStatus::DataTruncated;
      if (block.Status == Lh1Status::Done) break;
      data.insert(data.end(), block.Data, block.Data + block.Size);
    }
  }
  if (Crc16Update(0, data.data(), static_cast<uint32_t>(data.size())) != header.Crc) return LzhStatus::CrcMismatch;
  return LzhStatus::Ok;
}
