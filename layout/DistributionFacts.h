#pragma once
// Figures that the build system and the code share, written once: CMake reads this file
// (cmake/DistributionFacts.cmake) for the DOS images' memory options and the product's
// member list, and kelbuild checks every file it builds or verifies against the same
// values. One "#define NAME value" a line; CMake takes a value as it stands (numbers) or
// the quoted words (names).

// The installer: at most 49,216 bytes in all with its prefix, of which a 4,096-byte stack
// and a heap of at most 34,000 bytes that holds the copy buffer (and its 8-byte block
// header) whole.
#define KELVANE_INSTALLER_MEMORY_MAX 49216
#define KELVANE_INSTALLER_STACK 4096
#define KELVANE_INSTALLER_HEAP_MAX 34000
#define KELVANE_COPY_BUFFER_BYTES 32768
#define KELVANE_HEAP_BLOCK_HEADER 8
// The extractor: all it takes, prefix included, while the installer waits for it.
#define KELVANE_EXTRACTOR_MEMORY_MAX 32768

// The product's files, in archive order.
#define KELVANE_PRODUCT_MEMBERS "DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"
#define KELVANE_PRODUCT_MEMBER_COUNT 7
