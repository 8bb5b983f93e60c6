#pragma once
// The build's side of the self-check (layout/SelfCheck.h), on a distribution file's bytes.

#include <string>

#include "kelbuild/Distribution.h"

// Fills in SelfCheckData: FileSize and StackTop (the header's SP), then StartSum and ImageSum
// over the load image, then FileSum over the whole file, which thus covers the others.
void StoreSelfCheck(Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset);

// Each stored value that does not match the file; empty when all do. When they match, also
// whether the rule holds for this file: a copy patched as the installer patches its
// installed KELSW.EXE (for either colour answer) still checks out, and a flip of any other
// byte of the build values fails the file check and, but for FileSum's own bytes, the
// image check.
std::vector<Status> CheckSelfCheck(const Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset);
