#pragma once
// Where the next member header lies. Every header must lie strictly after the one before
// it and within the file: a packed size that would carry the offset past the end of the
// file, or around 32 bits back to an earlier header, makes the archive unreadable (a
// reader that followed it would read the same header forever). Freestanding.

#include <stdint.h>

#include "LzhHeader.h"

// The offset of the header behind the member whose header lies at 'at': 'at' plus the
// header's bytes and its packed size. False when that passes 'end' (the size of the file;
// a reader that cannot tell it passes 0xFFFFFFFF and finds the end by reading) or does not
// fit 32 bits.
[[nodiscard]] bool LzhNextHeaderOffset(uint32_t at, const LzhHeader& header, uint32_t end, uint32_t& next);
