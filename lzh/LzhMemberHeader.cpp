#include "LzhMemberHeader.h"

#include <ctime>

#include "Crc16.h"
#include "LzhHeader.h"

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | static_cast<uint32_t>(Read16(p + 2)) << 16; }

bool IsMethodText(const uint8_t* p) {
  if (p[0] != '-' || p[4] != '-') return false;
  for (int i = 1; i < 4; ++i)
    if (p[i] < 0x21 || p[i] > 0x7E) return false;
  return true;
}

void DosFromUnix(int64_t unixTime, LzhMemberHeader& h) {
  std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local{};
  if (!localtime_r(&t, &local) || local.tm_year < 80 || local.tm_year > 207) return;
  h.Time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  h.Date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// Reads the extension chain that starts with `size` at `at`, up to `limit`; fills what
// it knows and returns the offset after the chain, or 0 when the chain is broken.
// `crcAt` gets the offset of a header-CRC extension's value (0 when there is none).
size_t ReadExtensions(std::span<const uint8_t> bytes, size_t at, uint16_t size, size_t limit, LzhMemberHeader& h,
                      std::string& directory, size_t& crcAt) {
  crcAt = 0;
  while (size != 0) {
    if (size < 3 || at + size > limit) return 0;
    const uint8_t* p = bytes.data() + at;
    const uint8_t type = p[0];
    const size_t length = size - 3u;  // the data between type and the next size
    const uint8_t* data = p + 1;
    switch (type) {
      case 0x00:
        if (length >= 2) crcAt = at + 1;
        break;
      case 0x01:
        h.Name.assign(reinterpret_cast<const char*>(data), length);
        break;
      case 0x02:
        directory.assign(reinterpret_cast<const char*>(data), length);
        for (char& c : directory)
          if (static_cast<uint8_t>(c) == 0xFF || c == '\\') c = '/';
        break;
      case 0x40:
        if (length >= 1) h.Attribute = data[0];
        break;
      case 0x54:
        if (length >= 4) h.UnixTime = Read32(data);
        break;
      default:
        break;
    }
    at += size;
    size = Read16(p + size - 2);
  }
  return at;
}

void JoinDirectory(const std::string& directory, LzhMemberHeader& h) {
  if (directory.empty()) return;
  h.Name = directory + (directory.back() == '/' ? "" : "/") + h.Name;
}

}  // namespace

bool IsSupportedLzhMethod(const std::string& method) { return method == "-lh0-" || method == "-lh1-"; }

LzhStatus ParseLzhMemberHeader(std::span<const uint8_t> bytes, LzhMemberHeader& h) {
  h = {};
  if (bytes.empty() || bytes[0] == 0) return LzhStatus::End;
  if (bytes.size() < 22) return LzhStatus::HeaderTruncated;
  const uint8_t* b = bytes.data();
  h.Level = b[20];
  if (h.Level > 2) return LzhStatus::BadLevel;
  if (!IsMethodText(b + 2)) return LzhStatus::UnsupportedMethod;
  h.Method.assign(reinterpret_cast<const char*>(b + 2), 5);
  h.PackedSize = Read32(b + 7);
  h.UnpackedSize = Read32(b + 11);
  std::string directory;
  size_t crcAt = 0;

  if (h.Level == 2) {
    const size_t total = Read16(b);
    if (total < 26) return LzhStatus::BadHeaderSize;
    if (bytes.size() < total) return LzhStatus::HeaderTruncated;
    h.UnixTime = Read32(b + 15);
    h.Crc = Read16(b + 21);
    const size_t end = ReadExtensions(bytes, 26, Read16(b + 24), total, h, directory, crcAt);
    // Some writers add one zero byte so that the size's low byte is never zero.
    if (end == 0 || (end != total && !(end + 1 == total && b[end] == 0))) return LzhStatus::BadHeaderSize;
    if (crcAt) {
      uint8_t zero[2] = {0, 0};
      uint16_t crc = Crc16Update(0, b, static_cast<uint32_t>(crcAt));
      crc = Crc16Update(crc, zero, 2);
      crc = Crc16Update(crc, b + crcAt + 2, static_cast<uint32_t>(total - crcAt - 2));
      if (crc != Read16(b + crcAt)) return LzhStatus::BadChecksum;
    }
    h.HeaderBytes = total;
    DosFromUnix(h.UnixTime, h);
  } else {
    const size_t size = b[0] + 2u;
    if (bytes.size() < size) return LzhStatus::HeaderTruncated;
    if (size < 24) return LzhStatus::BadHeaderSize;
    if (LzhHeaderChecksum(b + 2, b[0]) != b[1]) return LzhStatus::BadChecksum;
    const size_t nameLength = b[21];
    h.Time = Read16(b + 15);
    h.Date = Read16(b + 17);
    h.Attribute = b[19];
    // The name, its CRC (and at level 1 the OS byte and the first extension's size) lie
    // inside the header: checked before anything is read there.
    if ((h.Level == 0 ? 24 : 27) + nameLength > size) return LzhStatus::BadNameLength;
    h.Name.assign(reinterpret_cast<const char*>(b + 22), nameLength);
    if (h.Level == 0) {
      h.Crc = Read16(b + 22 + nameLength);
      h.HeaderBytes = size;
    } else {
      h.Crc = Read16(b + 22 + nameLength);
      const size_t limit = bytes.size();
      std::string name = h.Name;
      h.Name.clear();
      const size_t end = ReadExtensions(bytes, size, Read16(b + size - 2), limit, h, directory, crcAt);
      if (end == 0) return LzhStatus::HeaderTruncated;
      if (h.Name.empty()) h.Name = name;
      const size_t extensions = end - size;
      if (h.PackedSize < extensions) return LzhStatus::BadHeaderSize;
      h.PackedSize -= static_cast<uint32_t>(extensions);
      h.HeaderBytes = end;
    }
    for (char& c : h.Name)
      if (c == '\\' || static_cast<uint8_t>(c) == 0xFF) c = '/';
  }
  JoinDirectory(directory, h);
  return LzhStatus::Ok;
}
