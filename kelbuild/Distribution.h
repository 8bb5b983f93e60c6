#pragma once
// The distribution file: the installer's image with its patch table filled in, then the
// payload (the extractor's program followed by a level-0 -lh1- archive of the product's
// seven files and one zero byte). Host code, in one file per job over one parse of the
// installer's frame (InstallerFrame.h) and one set of rules (DistributionRules.h):
// DistributionBuild.cpp, DistributionVerify.cpp, DistributionReport.cpp.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Result.h"
#include "kelbuild/MemberDates.h"
#include "layout/BuildValues.h"
#include "layout/DistributionFacts.h"

using Bytes = std::vector<uint8_t>;

// The product's files in archive order.
inline constexpr const char* ProductMembers[KELVANE_PRODUCT_MEMBER_COUNT] = {KELVANE_PRODUCT_MEMBERS};

// The date of the stand-in product's members (kelbuild --date 1990-12-05T12:00).
constexpr uint16_t MemberTime = 0x6000;  // 12:00:00
constexpr uint16_t MemberDate = 0x1585;  // 5 December 1990
constexpr uint8_t MemberAttribute = 0x20;
constexpr uint32_t InstallerMemoryMax = KELVANE_INSTALLER_MEMORY_MAX;
constexpr uint32_t InstallerStackMin = KELVANE_INSTALLER_STACK;
constexpr uint32_t CopyBufferBytes = KELVANE_COPY_BUFFER_BYTES;
constexpr uint32_t CopyBufferOverhead = KELVANE_HEAP_BLOCK_HEADER;
constexpr uint32_t ExtractorMemoryMax = KELVANE_EXTRACTOR_MEMORY_MAX;
constexpr uint32_t InstallerHeapBudget = KELVANE_INSTALLER_HEAP_MAX;
constexpr uint32_t PayloadOffsetLimit = 65536;  // PayloadOffset stays below it
// The largest distribution file the build writes and verify reads (no DOS distribution
// comes near it); each input of the build is held to it too.
constexpr uint32_t DistributionSizeLimit = uint32_t(16) << 20;
// The free space the installer asks of the master directory's drive. A product whose
// installation needs more at its peak still builds, with a warning.
constexpr uint32_t PeakDiskMax = 400000;

struct ProductFile {
  std::string Name;
  Bytes Data;
  DosDateTime Stamp = {MemberTime, MemberDate};  // the member's date in the archive
};

struct MzFacts {
  uint32_t ImageSize = 0;  // header included, as the header states it
  uint32_t HeaderSize = 0;
  uint16_t MinExtra = 0, MaxExtra = 0, Ss = 0, Sp = 0, Cs = 0, Ip = 0, Relocations = 0;
  uint32_t LoadParagraphs() const { return (ImageSize - HeaderSize + 15) / 16; }
  uint32_t MinMemory() const { return 256 + (LoadParagraphs() + MinExtra) * 16; }
  uint32_t MaxMemory() const { return 256 + (LoadParagraphs() + MaxExtra) * 16; }
};

struct MemberFigures {
  std::string Name;
  uint32_t Unpacked = 0, Packed = 0;
  DosDateTime Stamp;
};

struct DistributionReport {
  uint32_t TotalSize = 0, PayloadOffset = 0, SelfMarkerOffset = 0, MainMarkerOffset = 0;
  uint32_t ExtractorSize = 0, ArchiveOffset = 0, ArchiveSize = 0, PeakDisk = 0;
  MzFacts Installer, Extractor;
  uint32_t InstallerHeapMax = 0;
  // What the installer's block carries into every installed KEL.EXE.
  std::array<uint8_t, ProductDataSize> ProductData{};
  std::array<uint8_t, ColourCount> Colours{};
  // KEL.EXE's block markers other than the one at MainMarkerOffset (as marker offsets):
  // the installer writes only there.
  std::vector<uint32_t> OtherMainMarkers;
  std::vector<MemberFigures> Members;
  std::string Sha256;  // of the whole file, as sha256sum prints it
};

struct BuiltDistribution {
  std::vector<std::string> Warnings;  // what the file's builder should know
  Bytes File;
  DistributionReport Report;
};

// What verify found: the report as far as the file allowed, and each problem as a failed
// Status (none: the file is sound).
struct Verified {
  DistributionReport Report;
  std::vector<Status> Problems;
  bool Sound() const { return Problems.empty(); }
};

// The MZ header at `at`: its facts, or why there is none.
Result<MzFacts> ReadMz(const Bytes& file, size_t at);

struct BlockContent;

// Builds the distribution file, or says why it cannot. `block`: the product data and the
// colour set for the installer's block (BlockContent.h), where not as the image holds them.
Result<BuiltDistribution> BuildDistribution(const Bytes& installerImage, const Bytes& extractorImage,
                                            const std::vector<ProductFile>& product, const BlockContent& block);
Result<BuiltDistribution> BuildDistribution(const Bytes& installerImage, const Bytes& extractorImage,
                                            const std::vector<ProductFile>& product);

// Checks a distribution file from its bytes alone, by the rules the build follows.
Verified VerifyDistribution(const Bytes& file);

// Done when the file has the shape of a distribution file, so that VerifyDistribution has
// something to check; else why it is none at all ("no MZ header", ...).
Status CheckDistributionShape(const Bytes& file);

// What a sound distribution file still means for its users (the peak disk need above
// what the installer checks for).
std::vector<std::string> DistributionWarnings(const DistributionReport& report);

// The report: the file's size and SHA-256, each figure beside its limit, the members with
// their dates, then the warnings: `builderWarnings` (what only the build knows, such as
// files left out of the product folder) and those of DistributionWarnings.
std::string FormatReport(const DistributionReport& report, const std::vector<std::string>& builderWarnings = {});
