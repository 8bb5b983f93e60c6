#pragma once
// Level-0 member headers:
//   0 H (bytes after the first two)  1 checksum of bytes 2..H+1  2 method "-lh1-"
//   7 packed size  11 unpacked size  15 DOS time  17 DOS date  19 attribute  20 level 0
//   21 N  22 name[N]  22+N CRC-16 of the unpacked data  24+N extension area up to H+2.
// All numbers little-endian. Freestanding: the DOS extractor parses with this.

#include <stdint.h>

#include "LzhStatus.h"

enum class LzhMethod : uint8_t { Lh0, Lh1 };

constexpr uint16_t LzhMinHeaderBytes = 24;   // H = 22, empty name
constexpr uint16_t LzhMaxHeaderBytes = 257;  // H = 255
constexpr uint8_t LzhMaxNameLength = 233;    // 22 + N <= H <= 255

struct LzhHeader {
  LzhMethod Method;
  uint32_t PackedSize;
  uint32_t UnpackedSize;
  uint16_t Time;
  uint16_t Date;
  uint8_t Attribute;
  uint8_t NameLength;
  char Name[LzhMaxNameLength + 1];  // zero-terminated
  uint16_t Crc;
  uint16_t HeaderBytes;  // H + 2: the packed data starts this far after the header
};

// Parses the header at bytes[0..available). End for a zero first byte or no bytes at all.
// The header checksum of levels 0 and 1: the bytes after the first two, added modulo 256.
[[nodiscard]] uint8_t LzhHeaderChecksum(const uint8_t* p, uint16_t size);

[[nodiscard]] LzhStatus ParseLzhHeader(const uint8_t* bytes, uint32_t available, LzhHeader& header);

// Writes a header without extension area; returns its size (24 + name length).
// Name lengths above LzhMaxNameLength are cut.
[[nodiscard]] uint16_t WriteLzhHeader(const LzhHeader& header, uint8_t* out);

// The byte written after the last member.
constexpr uint8_t LzhEndOfArchive = 0;
