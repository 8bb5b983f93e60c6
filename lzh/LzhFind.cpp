/*
 * Scans byte by byte for an archive's start, either by the method pattern alone or by that cheap
 * test followed by a full header parse.
 */
#include "LzhFind.h"

#include "LzhHeader.h"

namespace {

bool HasPattern(const uint8_t* p) { return p[2] == '-' && p[3] == 'l' && p[4] == 'h' && p[6] == '-'; }

}  // namespace

uint32_t FindLzhMethodPattern(const uint8_t* bytes, uint32_t size) {
  // HasPattern reads up to p[6], hence the 7.
  for (uint32_t i = 0; i + 7 <= size; ++i) {
    if (HasPattern(bytes + i)) return i;
  }
  return LzhNotFound;
}

uint32_t FindLzhArchive(const uint8_t* bytes, uint32_t size) {
  LzhHeader header;
  for (uint32_t i = 0; i + LzhMinHeaderBytes <= size; ++i) {
    if (HasPattern(bytes + i) && ParseLzhHeader(bytes + i, size - i, header) == LzhStatus::Ok) return i;
  }
  return LzhNotFound;
}
