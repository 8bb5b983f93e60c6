#pragma once
// The real distribution file and product files as the build left them, and what their
// bytes say.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "installer/Built.h"
#include "kelbuild/Distribution.h"

namespace payloadtest {

inline const std::filesystem::path DistFile = DIST_FILE;
inline const std::filesystem::path ProductDir = PRODUCT_DIR;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::filesystem::path& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct DistFacts {
  std::string Bytes;
  uint32_t PayloadOffset = 0;
  size_t TableAt = 0;          // PatchTable, then BlockMarker and ConfigBlock
  uint32_t ExtractorNeed = 0;  // memory DOS must find to load the payload's program
  BuildValues Values{};
};

// PayloadOffset from the header, the patch table as the 12 bytes before the one marker
// inside the installer's image.
inline const DistFacts& Dist() {
  static const DistFacts facts = [] {
    DistFacts f;
    f.Bytes = ReadText(DistFile);
    const ::Bytes raw(f.Bytes.begin(), f.Bytes.end());
    const Result<MzFacts> installer = ReadMz(raw, 0);
    if (!installer) return f;
    f.PayloadOffset = installer->ImageSize;
    const size_t marker = f.Bytes.find(std::string(reinterpret_cast<const char*>(Built.BlockMarker), BlockMarkerSize));
    if (marker == std::string::npos || marker < sizeof(PatchTableData) || marker > f.PayloadOffset) return f;
    f.TableAt = marker - sizeof(PatchTableData);
    std::memcpy(&f.Values, f.Bytes.data() + f.TableAt, sizeof f.Values);
    if (const Result<MzFacts> extractor = ReadMz(raw, f.PayloadOffset)) f.ExtractorNeed = extractor->MinMemory();
    return f;
  }();
  return facts;
}

}  // namespace payloadtest
