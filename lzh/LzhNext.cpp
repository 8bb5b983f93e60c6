/*
 * Computes the next header's offset, comparing by subtraction so that adding PackedSize cannot
 * wrap.
 */
#include "LzhNext.h"

bool LzhNextHeaderOffset(uint32_t at, const LzhHeader& header, uint32_t end, uint32_t& next) {
  const uint32_t data = at + header.HeaderBytes;
  if (data < at || data > end) return false;
  if (header.PackedSize > end - data) return false;
  next = data + header.PackedSize;
  return true;
}
