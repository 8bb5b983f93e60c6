#pragma once
// The first six bytes of a DOS program's MZ header, read for the one thing several places
// need: how long a file its header says it is (the load image with the header).

#include <stdint.h>

constexpr uint8_t MzSizeFieldsBytes = 6;

// The size the header states, or 0 when the bytes are no MZ header or state no pages.
constexpr uint32_t MzStatedSize(const uint8_t* header) {
  if (header[0] != 'M' || header[1] != 'Z') return 0;
  const uint16_t lastPage = uint16_t(header[2] | header[3] << 8), pages = uint16_t(header[4] | header[5] << 8);
  if (pages == 0) return 0;
  return uint32_t(pages - 1) * 512 + (lastPage ? lastPage : 512);
}
