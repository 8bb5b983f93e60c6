#include "rig/DiskImages.h"

#include <cctype>
#include <iterator>
#include <stdexcept>

#include "rig/HostTools.h"

namespace fs = std::filesystem;

namespace rig {

namespace {

constexpr uint32_t Heads = 16, SectorsPerTrack = 63, FirstSector = 63;
constexpr const char* VolumeId = "4B454C56";

uint16_t Word(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Free bytes on a FAT12 image, from its boot sector and first FAT.
uint32_t Fat12FreeBytes(const fs::path& image, uint32_t& clusterBytes) {
  const std::string bytes = ReadAll(image);
  if (bytes.size() < 512) throw std::runtime_error("not a FAT image: " + image.string());
  const uint32_t sector = Word(bytes, 11), perCluster = uint8_t(bytes[13]), reserved = Word(bytes, 14);
  const uint32_t fats = uint8_t(bytes[16]), rootEntries = Word(bytes, 17), fatSectors = Word(bytes, 22);
  uint32_t total = Word(bytes, 19);
  if (total == 0) total = Word(bytes, 32) | uint32_t(Word(bytes, 34)) << 16;
  const uint32_t rootSectors = (rootEntries * 32 + sector - 1) / sector;
  const uint32_t dataSectors = total - reserved - fats * fatSectors - rootSectors;
  const uint32_t clusters = dataSectors / perCluster;
  if (clusters >= 4085) throw std::runtime_error("not FAT12: " + image.string());
  const size_t fat = reserved * sector;
  uint32_t free = 0;
  for (uint32_t n = 2; n < clusters + 2; ++n) {
    const uint16_t pair = Word(bytes, fat + n * 3 / 2);
    const uint16_t entry = n & 1 ? pair >> 4 : pair & 0xFFF;
    if (entry == 0) ++free;
  }
  clusterBytes = sector * perCluster;
  return free * sector * perCluster;
}

}  // namespace

void ImageTools::Tool(const std::vector<std::string>& args, const std::string& what) const {
  const fs::path log = directory_ / "tools.log";
  if (Spawn(args, {.Directory = directory_, .Log = log, .Home = directory_ / "home"}) != 0)
    throw std::runtime_error(args[0] + " failed for " + what + ":\n" + ReadAll(log));
}

void ImageTools::MakeDiskette(const fs::path& image, unsigned kilobytes) const {
  Tool({"mkfs.fat", "-C", "-F", "12", "-i", VolumeId, image.string(), std::to_string(kilobytes)}, image.string());
}

void ImageTools::MakeHardDisk(const fs::path& image, unsigned megabytes) const {
  const uint32_t cylinders = megabytes * 1024u * 1024u / (Heads * SectorsPerTrack * 512u);
  const uint32_t total = cylinders * Heads * SectorsPerTrack, count = total - FirstSector;
  std::string mbr(512, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) mbr[at + i] = char(v >> (8 * i));
  };
  const uint32_t last = cylinders - 1;
  // Active; from head 1, sector 1 of cylinder 0; FAT16 below 32 MB (04h) or above (06h);
  // to head 15, sector 63 of the last cylinder.
  const uint8_t entry[8] = {0x80, 1, 1, 0, uint8_t(count * 512ull < 32ull << 20 ? 0x04 : 0x06), Heads - 1,
                            uint8_t(SectorsPerTrack | (last >> 8) << 6), uint8_t(last)};
  std::copy(std::begin(entry), std::end(entry), mbr.begin() + 0x1BE);
  put32(0x1BE + 8, FirstSector);
  put32(0x1BE + 12, count);
  mbr[510] = char(0x55);
  mbr[511] = char(0xAA);
  WriteAll(image, mbr);
  fs::resize_file(image, uint64_t(total) * 512);
  // The boot sector's geometry is the partition table's: FreeDOS reads by it.
  Tool({"mkfs.fat", "-F", "16", "-g", std::to_string(Heads) + "/" + std::to_string(SectorsPerTrack), "-h",
        std::to_string(FirstSector), "--offset", std::to_string(FirstSector), "-i", VolumeId, image.string(),
        std::to_string(count / 2)},
       image.string());
}

void ImageTools::CopyIn(const std::string& mtoolsImage, const fs::path& folder) const {
  for (const auto& entry : fs::directory_iterator(folder))
    Tool({"mcopy", "-s", "-m", "-D", "o", "-i", mtoolsImage, entry.path().string(), "::/"}, mtoolsImage);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none)
      Tool({"mattrib", "-i", mtoolsImage, "+r", "::/" + fs::relative(entry.path(), folder).generic_string()},
           mtoolsImage);
}

void ImageTools::LeaveFree(const fs::path& image, uint32_t freeBytes) const {
  uint32_t cluster = 0;
  const uint32_t free = Fat12FreeBytes(image, cluster);
  if (freeBytes > free)
    throw std::invalid_argument(image.filename().string() + ": only " + std::to_string(free) + " bytes free");
  const uint32_t filler = (free - freeBytes) / cluster * cluster;
  if (filler == 0) return;
  const fs::path file = directory_ / "FILLER.SYS";
  WriteAll(file, std::string(filler, '\0'));
  Tool({"mcopy", "-i", image.string(), file.string(), "::/FILLER.SYS"}, image.string());
  Tool({"mattrib", "-i", image.string(), "+h", "+s", "+r", "::/FILLER.SYS"}, image.string());
  fs::remove(file);
}

void ImageTools::CopyOut(const std::string& mtoolsImage, const fs::path& folder) const {
  fs::create_directories(folder);
  Spawn({"mcopy", "-s", "-m", "-n", "-i", mtoolsImage, "::/*", folder.string() + "/"},
        {.Directory = directory_, .Log = directory_ / "tools.log", .Home = directory_ / "home"});
}

uint64_t ImageTools::FreeBytes(const std::string& mtoolsImage) const {
  const fs::path listing = directory_ / "mdir.txt";
  fs::remove(listing);
  if (Spawn({"mdir", "-i", mtoolsImage, "::"}, {.Directory = directory_, .Log = listing, .Home = directory_ / "home"}) != 0)
    throw std::runtime_error("mdir failed for " + mtoolsImage + ":\n" + ReadAll(listing));
  // The last line: "16 416 768 bytes free", thousands apart.
  const std::string text = ReadAll(listing);
  const size_t end = text.rfind(" bytes free");
  if (end == std::string::npos) throw std::runtime_error("no free space in mdir's listing:\n" + text);
  uint64_t free = 0, scale = 1;
  for (size_t at = end; at-- > 0 && (std::isdigit(uint8_t(text[at])) || text[at] == ' ');)
    if (text[at] != ' ') {
      free += uint64_t(text[at] - '0') * scale;
      scale *= 10;
    }
  return free;
}

std::string ImageTools::MtoolsName(const fs::path& image, bool hardDisk) {
  return image.string() + (hardDisk ? "@@" + std::to_string(FirstSector * 512) : "");
}

}  // namespace rig
