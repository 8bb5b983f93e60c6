#pragma once
// The rules a distribution file keeps, each written once: the build refuses inputs that
// break them and verify reports a file that breaks them, with the same words.

#include <cstdint>
#include <string>

#include "host/Result.h"
#include "kelbuild/Distribution.h"

// The memory each program may take: the installer leaves room for the extractor, whose
// header must state what it needs and no more than ExtractorMemoryMax. The installer's
// heap (from its stack's top to the end of its memory), or why the budget is broken.
Result<uint32_t> CheckBudgets(const MzFacts& installer, const MzFacts& extractor);

// KEL.EXE's block behind the marker at `mainMarkerOffset` (a marker offset, as the patch
// table holds it): the marker there, and the whole block before the file ends.
Status CheckMainBlock(const Bytes& kel, uint32_t mainMarkerOffset);

// The marker offset that the build stores for KEL.EXE: its first block marker's.
Result<uint32_t> FindMainMarkerOffset(const Bytes& kel);

// KEL.EXE's block markers other than the one at `mainMarkerOffset`, as marker offsets.
std::vector<uint32_t> OtherMarkerOffsets(const Bytes& kel, uint32_t mainMarkerOffset);

// The product data and colour set of the block at `blockAt`, into the report.
void ReadBlockContent(const Bytes& file, uint32_t blockAt, DistributionReport& report);

// The bytes the installation writes before the members: the installer's copy of the
// distribution file and the payload written out of it.
uint32_t PayloadCopyBytes(const DistributionReport& report);
// While the extractor runs, the master directory holds those and the unpacked members.
uint32_t PeakDiskNeed(const DistributionReport& report, uint32_t unpacked);

// Thousands set apart by commas, as the report and the messages write limits.
std::string Grouped(uint64_t value);

// Member names as DOS sees them: without regard to case.
bool SameMemberName(const std::string& a, const char* b);
