/*
 * Converts between a level-0 header's bytes and LzhHeader, building numbers byte by byte so that
 * alignment and host byte order do not matter. The parser checks sizes, checksum, level, name
 * length and method before it fills in the fields; the writer computes the checksum last, over the
 * finished bytes.
 */
#include "LzhHeader.h"

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(Read16(p)) | static_cast<uint32_t>(Read16(p + 2)) << 16;
}

void Write16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void Write32(uint8_t* p, uint32_t value) {
  Write16(p, static_cast<uint16_t>(value));
  Write16(p + 2, static_cast<uint16_t>(value >> 16));
}

bool IsMethod(const uint8_t* p, char digit) {
  return p[0] == '-' && p[1] == 'l' && p[2] == 'h' && p[3] == digit && p[4] == '-';
}

}  // namespace

LzhStatus ParseLzhHeader(const uint8_t* bytes, uint32_t available, LzhHeader& header) {
  if (available == 0 || bytes[0] == 0) return LzhStatus::End;
  // The size byte leaves out itself and the checksum: 22 gives 24, the smallest header, and 255
  // gives 257, too large for 8 bits.
  uint16_t size = static_cast<uint16_t>(bytes[0] + 2);
  if (available < LzhMinHeaderBytes || available < size) return LzhStatus::HeaderTruncated;
  if (size < LzhMinHeaderBytes) return LzhStatus::BadHeaderSize;
  if (LzhHeaderChecksum(bytes + 2, bytes[0]) != bytes[1]) return LzhStatus::BadChecksum;
  if (bytes[20] != 0) return LzhStatus::BadLevel;
  uint8_t nameLength = bytes[21];
  // 24 is the 22 bytes before the name plus the CRC behind it. As size is at most 257, this also
  // holds nameLength to 233, leaving room in Name for the final zero.
  if (24 + nameLength > size) return LzhStatus::BadNameLength;
  if (IsMethod(bytes + 2, '1')) {
    header.Method = LzhMethod::Lh1;
  } else if (IsMethod(bytes + 2, '0')) {
    header.Method = LzhMethod::Lh0;
  } else {
    return LzhStatus::UnsupportedMethod;
  }
  header.PackedSize = Read32(bytes + 7);
  header.UnpackedSize = Read32(bytes + 11);
  header.Time = Read16(bytes + 15);
  header.Date = Read16(bytes + 17);
  header.Attribute = bytes[19];
  header.NameLength = nameLength;
  __builtin_memcpy(header.Name, bytes + 22, nameLength);
  header.Name[nameLength] = 0;
  header.Crc = Read16(bytes + 22 + nameLength);
  // Taken from the size byte, not the name length, so that an extension area is skipped too.
  header.HeaderBytes = size;
  return LzhStatus::Ok;
}

uint16_t WriteLzhHeader(const LzhHeader& header, uint8_t* out) {
  // At 233 the size is 257 and the size byte 255, its maximum.
  uint8_t nameLength = header.NameLength > LzhMaxNameLength ? LzhMaxNameLength : header.NameLength;
  uint16_t size = static_cast<uint16_t>(24 + nameLength);
  out[0] = static_cast<uint8_t>(size - 2);
  __builtin_memcpy(out + 2, header.Method == LzhMethod::Lh1 ? "-lh1-" : "-lh0-", 5);
  Write32(out + 7, header.PackedSize);
  Write32(out + 11, header.UnpackedSize);
  Write16(out + 15, header.Time);
  Write16(out + 17, header.Date);
  out[19] = header.Attribute;
  out[20] = 0;
  out[21] = nameLength;
  __builtin_memcpy(out + 22, header.Name, nameLength);
  Write16(out + 22 + nameLength, header.Crc);
  out[1] = LzhHeaderChecksum(out + 2, static_cast<uint16_t>(size - 2));
  return size;
}

uint8_t LzhHeaderChecksum(const uint8_t* p, uint16_t size) {
  uint8_t sum = 0;
  while (size--) sum = static_cast<uint8_t>(sum + *p++);
  return sum;
}
