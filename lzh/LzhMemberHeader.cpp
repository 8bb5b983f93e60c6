#include "LzhMemberHeader.h"

#include <ctime>

#include "Crc16.h"
#include "LzhHeader.h"

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | static_cast<uint32_t>(Read16(p + 2)) << 16; }
uint64_t Read64(const uint8_t* p) { return Read32(p) | static_cast<uint64_t>(Read32(p + 4)) << 32; }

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

// Reads the extension chain that starts with `size` at `at`, up to `limit`; each
// extension ends with the next one's size, `width` bytes (2, or 4 at level 3). Fills
// what it knows and returns the offset after the chain, or 0 when the chain is broken.
// `crcAt` gets the offset of a header-CRC extension's value (0 when there is none).
size_t ReadExtensions(std::span<const uint8_t> bytes, size_t at, uint32_t size, unsigned width, size_t limit,
                      LzhMemberHeader& h, std::string& directory, size_t& crcAt) {
  crcAt = 0;
  while (size != 0) {
    if (size < width + 1 || at > limit || size > limit - at) return 0;
    const uint8_t* p = bytes.data() + at;
    const uint8_t type = p[0];
    const size_t length = size - 1 - width;  // the data between type and the next size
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
      case 0x3F:
        h.Comment.assign(reinterpret_cast<const char*>(data), length);
        break;
      case 0x40:
        if (length >= 1) h.Attribute = data[0];
        break;
      case 0x42:
        if (length >= 16) {
          h.PackedSize = Read64(data);
          h.UnpackedSize = Read64(data + 8);
          h.WideSizes = true;
        }
        break;
      case 0x54:
        if (length >= 4) h.UnixTime = Read32(data);
        break;
      default:
        break;
    }
    at += size;
    size = width == 2 ? Read16(p + size - 2) : Read32(p + size - 4);
  }
  return at;
}

void JoinDirectory(const std::string& directory, LzhMemberHeader& h) {
  if (directory.empty()) return;
  h.Name = directory + (directory.back() == '/' ? "" : "/") + h.Name;
}

// What a header's extension chain gives: the offset after it (0 when broken), read
// from the bytes (names, attribute, stamp, the header CRC's place) or from the ends known.
struct ExtensionReader {
  std::span<const uint8_t> Bytes;  // from the header's first byte to the end of the file
  size_t Offset;                   // of the header in the file
  LzhExtensionEnds* Ends;          // nullptr: read every extension
  LzhMemberHeader& Header;
  std::string Directory;
  size_t CrcAt = 0;

  // 32-bit chains (level 3) are read whatever Ends says: their header bounds them.
  size_t Read(size_t at, uint32_t size, size_t limit, unsigned width = 2) {
    if (!Ends || width != 2) return ReadExtensions(Bytes, at, size, width, limit, Header, Directory, CrcAt);
    const size_t end = Ends->End(Offset + at);
    return end == 0 || end - Offset > limit ? 0 : end - Offset;
  }
};

// Level 2 and 3: a header of `total` bytes whose chain ended at `end`; its header CRC, if
// it has one, checked.
LzhStatus CheckWholeHeader(const uint8_t* b, size_t total, size_t end, size_t crcAt) {
  // Some writers add one zero byte so that the size's low byte is never zero.
  if (end == 0 || (end != total && !(end + 1 == total && b[end] == 0))) return LzhStatus::BadHeaderSize;
  if (crcAt) {
    uint8_t zero[2] = {0, 0};
    uint16_t crc = Crc16Update(0, b, static_cast<uint32_t>(crcAt));
    crc = Crc16Update(crc, zero, 2);
    crc = Crc16Update(crc, b + crcAt + 2, static_cast<uint32_t>(total - crcAt - 2));
    if (crc != Read16(b + crcAt)) return LzhStatus::BadChecksum;
  }
  return LzhStatus::Ok;
}

// A level-0 area behind the name and CRC as Unix and OS-9/68k archivers write it: OS
// byte, a zero, a Unix time, then mode, user and group.
void ReadLevel0Area(const uint8_t* area, size_t length, LzhMemberHeader& h) {
  if (length < 12 || (area[0] != 'U' && area[0] != 'K') || area[1] != 0) return;
  h.OsType = area[0];
  h.UnixTime = Read32(area + 2);
}

// The name field of levels 0 and 1: the name, then perhaps a zero byte and a comment.
void SplitNameField(LzhMemberHeader& h) {
  const size_t zero = h.Name.find('\0');
  if (zero == std::string::npos) return;
  h.Comment = h.Name.substr(zero + 1);
  h.Name.resize(zero);
}

LzhStatus ParseHeader(std::span<const uint8_t> file, size_t offset, LzhMemberHeader& h, LzhExtensionEnds* ends) {
  h = {};
  const std::span<const uint8_t> bytes = file.subspan(offset);
  if (bytes.empty() || bytes[0] == 0) return LzhStatus::End;
  if (bytes.size() < 22) return LzhStatus::HeaderTruncated;
  const uint8_t* b = bytes.data();
  h.Level = b[20];
  if (h.Level > 3) return LzhStatus::BadLevel;
  if (!IsMethodText(b + 2)) return LzhStatus::UnsupportedMethod;
  h.Method.assign(reinterpret_cast<const char*>(b + 2), 5);
  h.PackedSize = Read32(b + 7);
  h.UnpackedSize = Read32(b + 11);
  ExtensionReader extensions{bytes, offset, ends, h, {}};

  if (h.Level >= 2) {
    if (bytes.size() < 24) return LzhStatus::HeaderTruncated;
    h.OsType = b[23];
    size_t total = 0, end = 0;
    if (h.Level == 2) {
      total = Read16(b) + (h.OsType == 'K' ? 2u : 0u);  // OS-9/68k: the size leaves out two bytes
      if (total < 26) return LzhStatus::BadHeaderSize;
      if (bytes.size() < total) return LzhStatus::HeaderTruncated;
      end = extensions.Read(26, Read16(b + 24), total);
    } else {
      if (Read16(b) != 4) return LzhStatus::BadHeaderSize;
      if (bytes.size() < 32) return LzhStatus::HeaderTruncated;
      total = Read32(b + 24);
      if (total < 32 || total > 0xFFFF) return LzhStatus::BadHeaderSize;
      if (bytes.size() < total) return LzhStatus::HeaderTruncated;
      end = extensions.Read(32, Read32(b + 28), total, 4);
    }
    if (const LzhStatus whole = CheckWholeHeader(b, total, end, extensions.CrcAt); whole != LzhStatus::Ok) return whole;
    h.UnixTime = h.UnixTime >= 0 ? h.UnixTime : Read32(b + 15);
    h.Crc = Read16(b + 21);
    h.HeaderBytes = total;
    if (!ends) DosFromUnix(h.UnixTime, h);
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
    SplitNameField(h);
    h.Crc = Read16(b + 22 + nameLength);
    if (h.Level == 0) {
      ReadLevel0Area(b + 24 + nameLength, size - 24 - nameLength, h);
      h.HeaderBytes = size;
    } else {
      h.OsType = b[24 + nameLength];
      std::string name = std::move(h.Name);
      h.Name.clear();
      const size_t end = extensions.Read(size, Read16(b + size - 2), bytes.size());
      if (end == 0) return LzhStatus::HeaderTruncated;
      if (h.Name.empty()) h.Name = std::move(name);
      // The 32-bit packed size counts the extensions; a 64-bit one is the data's alone.
      const size_t extensionBytes = end - size;
      if (!h.WideSizes) {
        if (h.PackedSize < extensionBytes) return LzhStatus::BadHeaderSize;
        h.PackedSize -= extensionBytes;
      }
      h.HeaderBytes = end;
    }
    for (char& c : h.Name)
      if (c == '\\' || static_cast<uint8_t>(c) == 0xFF) c = '/';
  }
  JoinDirectory(extensions.Directory, h);
  return LzhStatus::Ok;
}

}  // namespace

uint32_t* LzhExtensionEnds::Slot(size_t at) {
  const size_t page = at >> PageBits;
  if (pages_.empty()) pages_.resize((file_.size() >> PageBits) + 1);
  if (!pages_[page]) pages_[page] = std::make_unique<uint32_t[]>(size_t(1) << PageBits);  // zeroed
  return &pages_[page][at & ((size_t(1) << PageBits) - 1)];
}

size_t LzhExtensionEnds::End(size_t first) {
  // Ends are kept as 32-bit offsets; a larger file is walked each time.
  const bool keep = file_.size() < 0xFFFFFFF0u;
  size_t end = 0;
  for (size_t at = first;;) {
    if (at < 2 || at > file_.size()) break;
    if (keep) {
      if (const uint32_t known = *Slot(at)) {
        end = known == 1 ? 0 : known - 1;
        break;
      }
    }
    const size_t size = Read16(file_.data() + at - 2);
    if (size == 0) {
      end = at;
      break;
    }
    if (size < 3 || size > file_.size() - at) break;
    at += size;
  }
  // Every offset walked now leads to the same end.
  for (size_t at = first; keep && at >= 2 && at < file_.size();) {
    uint32_t& slot = *Slot(at);
    const size_t size = Read16(file_.data() + at - 2);
    if (slot != 0 || size == 0) break;
    slot = end == 0 ? 1 : static_cast<uint32_t>(end + 1);
    if (size < 3 || size > file_.size() - at) break;
    at += size;
  }
  return end;
}

bool IsSupportedLzhMethod(const std::string& method) { return method == "-lh0-" || method == "-lh1-"; }

LzhStatus ParseLzhMemberHeader(std::span<const uint8_t> bytes, LzhMemberHeader& h) {
  return ParseHeader(bytes, 0, h, nullptr);
}

LzhStatus CheckLzhMemberHeader(std::span<const uint8_t> file, size_t offset, LzhExtensionEnds& ends,
                               LzhMemberHeader& h) {
  return ParseHeader(file, offset, h, &ends);
}

std::vector<uint8_t> WriteLzhLevel2Header(const LzhMemberHeader& h) {
  std::vector<uint8_t> b;
  auto put16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const size_t slash = h.Name.rfind('/');
  const std::string file = slash == std::string::npos ? h.Name : h.Name.substr(slash + 1);
  std::string directory = slash == std::string::npos ? std::string() : h.Name.substr(0, slash + 1);
  for (char& c : directory)
    if (c == '/') c = static_cast<char>(0xFF);
  if (h.Method.size() != 5 || 26 + 5 + 3 + file.size() + 3 + directory.size() + 4 + 1 > 0xFFFF) return {};
  put16(0);  // the header's size, set at the end
  b.insert(b.end(), h.Method.begin(), h.Method.end());
  put32(h.PackedSize);
  put32(h.UnpackedSize);
  put32(static_cast<uint32_t>(h.UnixTime < 0 ? 0 : h.UnixTime));
  b.push_back(0x20);
  b.push_back(2);
  put16(h.Crc);
  b.push_back('U');
  put16(5);  // header CRC: type, CRC, next size
  b.push_back(0x00);
  const size_t crcAt = b.size();
  put16(0);
  auto extension = [&](uint8_t type, const std::string& data) {
    put16(static_cast<uint32_t>(3 + data.size()));
    b.push_back(type);
    b.insert(b.end(), data.begin(), data.end());
  };
  extension(0x01, file);
  if (!directory.empty()) extension(0x02, directory);
  extension(0x40, std::string{static_cast<char>(h.Attribute), 0});
  put16(0);
  if ((b.size() & 0xFF) == 0) b.push_back(0);  // as other writers: the size's low byte never zero
  b[0] = static_cast<uint8_t>(b.size());
  b[1] = static_cast<uint8_t>(b.size() >> 8);
  const uint16_t crc = Crc16Update(0, b.data(), static_cast<uint32_t>(b.size()));
  b[crcAt] = static_cast<uint8_t>(crc);
  b[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
  return b;
}
