#pragma once
// The build's side of the self-check (layout/SelfCheck.h), on a distribution file's bytes.

#include <string>

#include "kelbuild/Distribution.h"

// Fills in SelfCheckData: FileSize, then ImageSum over the load image, then FileSum over
// the whole file, which thus covers ImageSum.
void StoreSelfCheck(Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset);

// Each stored value that does not match the file; empty when all do.
std::vector<std::string> CheckSelfCheck(const Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset);
