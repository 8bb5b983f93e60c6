#include "kelbuild/SelfCheckBuild.h"

#include <algorithm>
#include <cstddef>

#include "layout/SelfCheck.h"

namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void Put(Bytes& b, size_t at, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint16_t ImageSum(const Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset) {
  uint16_t sum = 0;
  for (uint32_t at = installer.HeaderSize; at < installer.ImageSize && at < file.size(); ++at) {
    const bool zero = (at - PatchedAt(selfMarkerOffset) < PatchedBytes) || (at - ImageSumAt(selfMarkerOffset) < 6);
    if (!zero) sum = uint16_t(sum + file[at]);
  }
  return sum;
}

uint32_t FileSum(const Bytes& file, uint32_t selfMarkerOffset) {
  SelfSum sum = {0, 0};
  Bytes copy = file;
  for (size_t at = 0; at < copy.size(); at += 0x8000) {
    const uint16_t size = uint16_t(std::min<size_t>(0x8000, copy.size() - at));
    AddToSelfSum(sum, copy.data() + at, size, uint32_t(at), selfMarkerOffset);
  }
  return SelfSumValue(sum);
}

}  // namespace

void StoreSelfCheck(Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset) {
  const size_t values = BuildValuesAt(selfMarkerOffset) + offsetof(BuildValues, SelfCheck);
  Put(file, values + offsetof(SelfCheckData, FileSize), uint32_t(file.size()), 4);
  Put(file, ImageSumAt(selfMarkerOffset), ImageSum(file, installer, selfMarkerOffset), 2);
  Put(file, FileSumAt(selfMarkerOffset), FileSum(file, selfMarkerOffset), 4);
}

std::vector<std::string> CheckSelfCheck(const Bytes& file, const MzFacts& installer, uint32_t selfMarkerOffset) {
  std::vector<std::string> problems;
  const size_t values = BuildValuesAt(selfMarkerOffset) + offsetof(BuildValues, SelfCheck);
  if (values + sizeof(SelfCheckData) > installer.ImageSize || values + sizeof(SelfCheckData) > file.size())
    return {"the self-check values run past the installer's image"};
  const uint32_t size = Get32(file, values + offsetof(SelfCheckData, FileSize));
  const uint16_t image = uint16_t(file[ImageSumAt(selfMarkerOffset)] | file[ImageSumAt(selfMarkerOffset) + 1] << 8);
  const uint32_t sum = Get32(file, FileSumAt(selfMarkerOffset));
  if (size != file.size())
    problems.push_back("the self-check states " + std::to_string(size) + " bytes for a file of " +
                       std::to_string(file.size()));
  if (image != ImageSum(file, installer, selfMarkerOffset))
    problems.push_back("the installer's image does not match its stored ImageSum");
  if (sum != FileSum(file, selfMarkerOffset)) problems.push_back("the file does not match its stored FileSum");
  return problems;
}
