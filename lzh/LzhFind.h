#pragma once
// Finding the archive behind a self-extracting program.

#include <stdint.h>

constexpr uint32_t LzhNotFound = 0xFFFFFFFFu;

// The first offset whose bytes parse as a level-0 header of a supported method with a
// matching checksum, or LzhNotFound. Offset 0 for a plain archive.
[[nodiscard]] uint32_t FindLzhArchive(const uint8_t* bytes, uint32_t size);

// The first offset i with "-lh?-" at i+2: where a scanning lister takes the archive to
// start without checking anything else, or LzhNotFound. A self-extracting program is
// read correctly by such listers only when this equals FindLzhArchive.
[[nodiscard]] uint32_t FindLzhMethodPattern(const uint8_t* bytes, uint32_t size);
