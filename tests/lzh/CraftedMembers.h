#pragma once
// Members as other archivers write them, made byte by byte at test time: level 0 and 1
// headers with any name field and extras, level 2 and 3 headers with any extensions.
// Data is stored (-lh0-) unless a method is given.

#include <string>
#include <vector>

#include "host/LittleEndian.h"
#include "lzh/Crc16.h"

namespace crafted {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) { AppendLe16(b, uint16_t(v)); }
inline void Put32(Bytes& b, uint32_t v) { AppendLe32(b, v); }
inline void Put64(Bytes& b, uint64_t v) {
  Put32(b, uint32_t(v));
  Put32(b, uint32_t(v >> 32));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes Of(const std::string& text) { return {text.begin(), text.end()}; }
inline uint16_t Crc(const Bytes& data) { return Crc16Update(0, data.data(), uint32_t(data.size())); }

// One extension: its type and data (the size of the next one is added when chained).
struct Extension {
  uint8_t Type;
  Bytes Data;
};

inline Extension Extension64BitSizes(uint64_t packed, uint64_t size) {
  Bytes data;
  Put64(data, packed);
  Put64(data, size);
  return {0x42, data};
}
inline Extension ExtensionUnixTime(uint32_t time) {
  Bytes data;
  Put32(data, time);
  return {0x54, data};
}

struct Member {
  std::string NameField;  // levels 0 and 1: the name field as stored (may hold a zero byte)
  Bytes Data;
  std::string Method = "-lh0-";
  std::vector<Extension> Extensions;  // levels 1 to 3
  Bytes Level0Area;                   // level 0: bytes behind the CRC
  uint8_t Os = 'M';                   // levels 1 to 3
  uint32_t UnixTime = 0;              // levels 2 and 3
  uint16_t DosTime = 0x6000, DosDate = 0x1585;
  bool BadSum = false;               // levels 0 and 1: a checksum one off
  uint64_t PackedSize = UINT64_MAX;  // UINT64_MAX: the data's size
  uint64_t Size = UINT64_MAX;        // UINT64_MAX: the data's size
  bool WithData = true;              // false: the header alone
};

inline uint64_t PackedOf(const Member& m) { return m.PackedSize == UINT64_MAX ? m.Data.size() : m.PackedSize; }
inline uint64_t SizeOf(const Member& m) { return m.Size == UINT64_MAX ? m.Data.size() : m.Size; }

// Extensions chained, each followed by the next one's size (`width` bytes), the last by 0.
inline Bytes Chain(const std::vector<Extension>& extensions, unsigned width) {
  Bytes chain;
  for (size_t i = 0; i < extensions.size(); ++i) {
    chain.push_back(extensions[i].Type);
    Append(chain, extensions[i].Data);
    const uint32_t next = i + 1 < extensions.size() ? uint32_t(1 + extensions[i + 1].Data.size() + width) : 0;
    width == 2 ? Put16(chain, next) : Put32(chain, next);
  }
  return chain;
}
inline uint32_t FirstSize(const std::vector<Extension>& extensions, unsigned width) {
  return extensions.empty() ? 0 : uint32_t(1 + extensions[0].Data.size() + width);
}

inline Bytes Level01(const Member& m, uint8_t level) {
  Bytes h = {0, 0};
  Append(h, Of(m.Method));
  const Bytes chain = Chain(m.Extensions, 2);
  Put32(h, uint32_t(PackedOf(m) + (level == 1 ? chain.size() : 0)));
  Put32(h, uint32_t(SizeOf(m)));
  Put16(h, m.DosTime);
  Put16(h, m.DosDate);
  h.push_back(0x20);
  h.push_back(level);
  h.push_back(uint8_t(m.NameField.size()));
  Append(h, Of(m.NameField));
  Put16(h, Crc(m.Data));
  if (level == 0) {
    Append(h, m.Level0Area);
  } else {
    h.push_back(m.Os);
    Put16(h, FirstSize(m.Extensions, 2));
  }
  h[0] = uint8_t(h.size() - 2);
  uint8_t sum = 0;
  for (size_t i = 2; i < h.size(); ++i) sum = uint8_t(sum + h[i]);
  h[1] = uint8_t(sum + (m.BadSum ? 1 : 0));
  Append(h, chain);
  if (m.WithData) Append(h, m.Data);
  return h;
}

inline Bytes Level23(const Member& m, uint8_t level) {
  const unsigned width = level == 3 ? 4 : 2;
  Bytes h;
  if (level == 3)
    Put16(h, 4);
  else
    Put16(h, 0);
  Append(h, Of(m.Method));
  Put32(h, uint32_t(PackedOf(m)));
  Put32(h, uint32_t(SizeOf(m)));
  Put32(h, m.UnixTime);
  h.push_back(0x20);
  h.push_back(level);
  Put16(h, Crc(m.Data));
  h.push_back(m.Os);
  if (level == 3) Put32(h, 0);  // the header's size, set below
  width == 2 ? Put16(h, FirstSize(m.Extensions, 2)) : Put32(h, FirstSize(m.Extensions, 4));
  Append(h, Chain(m.Extensions, width));
  if (level == 3) {
    const uint32_t total = uint32_t(h.size());
    WriteLe32(h, 24, total);
  } else {
    // OS-9/68k's archivers leave two bytes out of the size.
    const uint32_t total = uint32_t(h.size()) - (m.Os == 'K' ? 2 : 0);
    WriteLe16(h, 0, uint16_t(total));
  }
  if (m.WithData) Append(h, m.Data);
  return h;
}

inline Extension NameExtension(const std::string& name) { return {0x01, Of(name)}; }

}  // namespace crafted
