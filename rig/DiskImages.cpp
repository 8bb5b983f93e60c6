/*
 * Builds FAT disk images by running mkfs.fat and mtools, and writes by hand what those leave out:
 * the partition tables and the OEM name. Hard disk volumes start where HardDiskVolumeStarts puts
 * them, and MtoolsName turns such a start sector into the image name that the copying and
 * measuring methods take. An image has to be made before files are copied in, and LeaveFree
 * measures what is free when it is called, so it belongs after the copying. The tools run in
 * directory_, which also holds their logs and temporary files.
 */
#include "rig/DiskImages.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/LittleEndian.h"
#include "rig/HostTools.h"

namespace fs = std::filesystem;

namespace rig {

namespace {

// A cylinder is 16 * 63 = 1008 sectors. Each volume starts 63 sectors, one track, into its first
// cylinder, which leaves the cylinder's first sector for a partition table.
constexpr uint32_t Heads = 16, SectorsPerTrack = 63, FirstSector = 63;
constexpr uint32_t CylinderSectors = Heads * SectorsPerTrack;
// Given to each mkfs.fat call, which would otherwise derive a serial number from the clock.
constexpr const char* VolumeId = "4B454C56";

// Free bytes on a FAT12 image, from its boot sector and first FAT.
uint32_t Fat12FreeBytes(const fs::path& image, uint32_t& clusterBytes) {
  const std::string bytes = ReadAll(image);
  if (bytes.size() < 512) throw std::runtime_error("not a FAT image: " + image.string());
  const uint32_t sector = ReadLe16(bytes, 11), perCluster = uint8_t(bytes[13]), reserved = ReadLe16(bytes, 14);
  const uint32_t fats = uint8_t(bytes[16]), rootEntries = ReadLe16(bytes, 17), fatSectors = ReadLe16(bytes, 22);
  uint32_t total = ReadLe16(bytes, 19);
  // A zero 16-bit sector count means that the 32-bit field at offset 32 holds it.
  if (total == 0) total = ReadLe32(bytes, 32);
  // Rounded up to whole sectors: 224 entries of 32 bytes in 512-byte sectors take 14.
  const uint32_t rootSectors = (rootEntries * 32 + sector - 1) / sector;
  const uint32_t dataSectors = total - reserved - fats * fatSectors - rootSectors;
  const uint32_t clusters = dataSectors / perCluster;
  if (clusters >= 4085) throw std::runtime_error("not FAT12: " + image.string());
  const size_t fat = reserved * sector;
  uint32_t free = 0;
  // Data clusters are numbered from 2, so the last one is clusters + 1.
  for (uint32_t n = 2; n < clusters + 2; ++n) {
    // Two 12-bit entries share three bytes: entry 2 is the low 12 bits of the word at byte 3,
    // entry 3 the high 12 bits of the word at byte 4.
    const uint16_t pair = ReadLe16(bytes, fat + n * 3 / 2);
    const uint16_t entry = n & 1 ? pair >> 4 : pair & 0xFFF;
    if (entry == 0) ++free;
  }
  clusterBytes = sector * perCluster;
  return free * sector * perCluster;
}

// Overwrites bytes of an existing file in place.
void WriteAt(const fs::path& file, uint64_t offset, std::string_view bytes) {
  // Opening for both reading and writing keeps the rest of the image; output alone would truncate
  // it.
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(offset));
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Cylinder, head and sector of an absolute sector, as a partition entry holds them.
void PutChs(std::string& sector, size_t at, uint32_t lba) {
  uint32_t cylinder = lba / CylinderSectors;
  // The field has ten bits, so later cylinders are stored as 1023 and only the entry's LBA fields
  // locate them.
  if (cylinder > 1023) cylinder = 1023;
  const uint32_t head = lba / SectorsPerTrack % Heads, number = lba % SectorsPerTrack + 1;
  sector[at] = char(head);
  // The cylinder's top two bits go above the six-bit sector number. Sector 63 becomes cylinder 0,
  // head 1, sector 1.
  sector[at + 1] = char(number | (cylinder >> 8) << 6);
  sector[at + 2] = char(cylinder);
}

// Partition entry 'index' of a table: status, type, first sector, its LBA relative to the
// table's frame, sector count.
void PutEntry(std::string& sector, int index, uint8_t status, uint8_t type, uint32_t absoluteStart,
              uint32_t relativeStart, uint32_t count) {
  const size_t at = 0x1BE + 16 * size_t(index);
  sector[at] = char(status);
  PutChs(sector, at + 1, absoluteStart);
  sector[at + 4] = char(type);
  // The end address is inclusive, hence the last sector and not the one after it.
  PutChs(sector, at + 5, absoluteStart + count - 1);
  WriteLe32(sector, at + 8, relativeStart);
  WriteLe32(sector, at + 12, count);
}

}  // namespace

// Sizes round down to whole cylinders: 32 MB gives 65, so volumes of 32 and 32 MB start at sectors
// 63 and 65 * 1008 + 63 = 65583.
std::vector<uint32_t> HardDiskVolumeStarts(const std::vector<unsigned>& volumesMB) {
  std::vector<uint32_t> starts;
  uint32_t cylinder = 0;
  for (unsigned mb : volumesMB) {
    starts.push_back(cylinder * CylinderSectors + FirstSector);
    cylinder += mb * 1024u * 1024u / (CylinderSectors * 512u);
  }
  return starts;
}

// Runs one tool and turns a nonzero exit status into an exception that carries the log's text.
void ImageTools::Tool(const std::vector<std::string>& args, const std::string& what) const {
  const fs::path log = directory_ / "tools.log";
  if (Spawn(args, {.Directory = directory_, .Log = log, .Home = directory_ / "home"}) != 0)
    throw std::runtime_error(args[0] + " failed for " + what + ":\n" + ReadAll(log));
}

void ImageTools::MakeDiskette(const fs::path& image, unsigned kilobytes) const {
  Tool({"mkfs.fat", "-C", "-F", "12", "-i", VolumeId, image.string(), std::to_string(kilobytes)}, image.string());
}

void ImageTools::MakeHardDisk(const fs::path& image, const std::vector<unsigned>& volumesMB) const {
  if (volumesMB.empty()) throw std::invalid_argument("a hard disk with no volume");
  std::vector<uint32_t> cylinders;  // of each volume
  // Must round as HardDiskVolumeStarts does, or the tables' counts and the volumes' starts would
  // disagree.
  for (unsigned mb : volumesMB) cylinders.push_back(mb * 1024u * 1024u / (CylinderSectors * 512u));
  const std::vector<uint32_t> starts = HardDiskVolumeStarts(volumesMB);
  uint32_t total = 0;
  for (uint32_t c : cylinders) total += c * CylinderSectors;
  WriteAll(image, "");
  // Growing the empty file fills it with zeros, so unused table entries and gaps read as zero.
  fs::resize_file(image, uint64_t(total) * 512);
  // The partition tables: the MBR's primary partition and, for the other volumes, an
  // extended partition whose chain has one logical drive per table.
  const uint32_t extendedStart = cylinders[0] * CylinderSectors, extendedCount = total - extendedStart;
  for (size_t i = 0; i < starts.size(); ++i) {
    const uint32_t table = starts[i] - FirstSector;  // the MBR, or the volume's EBR
    const uint32_t count = cylinders[i] * CylinderSectors - FirstSector;
    std::string sector(512, '\0');
    // Only the first volume is marked active. Type 04h is for volumes below 32 MB, 06h for larger
    // ones: 65 cylinders less one track are 65457 sectors, just below the limit. The start is
    // relative to this table, so it is 63 for every volume.
    PutEntry(sector, 0, i == 0 ? 0x80 : 0x00, count * 512ull < 32ull << 20 ? 0x04 : 0x06, starts[i], FirstSector,
             count);
    if (i == 0 && starts.size() > 1) {
      PutEntry(sector, 1, 0x00, 0x05, extendedStart, extendedStart, extendedCount);
    } else if (i > 0 && i + 1 < starts.size()) {
      // Links in the chain count from the start of the extended partition, not from the current
      // table. With three 32 MB volumes, the second table at 65520 points to the third at 131040
      // as 65520. The last table gets no link.
      const uint32_t next = starts[i + 1] - FirstSector;
      PutEntry(sector, 1, 0x00, 0x05, next, next - extendedStart, cylinders[i + 1] * CylinderSectors);
    }
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    WriteAt(image, uint64_t(table) * 512, sector);
    // The boot sector's geometry is the partition table's: FreeDOS reads by it. One reserved
    // sector (-a keeps mkfs.fat from aligning it up), the OEM name MS-DOS's FORMAT writes.
    Tool({"mkfs.fat", "-F", "16", "-a", "-R", "1", "-g", std::to_string(Heads) + "/" + std::to_string(SectorsPerTrack),
          "-h", std::to_string(starts[i]), "--offset", std::to_string(starts[i]), "-i", VolumeId, image.string(),
          std::to_string(count / 2)},
         image.string());
    // Has to follow mkfs.fat, which writes the whole boot sector, including these eight bytes at
    // offset 3.
    WriteAt(image, uint64_t(starts[i]) * 512 + 3, "MSDOS4.0");
  }
}

void ImageTools::CopyIn(const std::string& mtoolsImage, const fs::path& folder) const {
  for (const auto& entry : fs::directory_iterator(folder))
    Tool({"mcopy", "-s", "-m", "-D", "o", "-i", mtoolsImage, entry.path().string(), "::/"}, mtoolsImage);
  // A second pass, since mattrib needs the files to be in the image: those the owner cannot write
  // become read-only there.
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
  // Rounded down to whole clusters, so at least freeBytes stay free: with 10240 free, 1000 wanted
  // and 512-byte clusters, the filler is 9216 and 1024 remain.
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
  // The exit status is not examined, so a caller learns what was copied from the folder itself.
  Spawn({"mcopy", "-s", "-m", "-n", "-i", mtoolsImage, "::/*", folder.string() + "/"},
        {.Directory = directory_, .Log = directory_ / "tools.log", .Home = directory_ / "home"});
}

uint64_t ImageTools::FreeBytes(const std::string& mtoolsImage) const {
  const fs::path listing = directory_ / "mdir.txt";
  // Removed first so that the text parsed below comes from this run alone.
  fs::remove(listing);
  if (Spawn({"mdir", "-i", mtoolsImage, "::"},
            {.Directory = directory_, .Log = listing, .Home = directory_ / "home"}) != 0)
    throw std::runtime_error("mdir failed for " + mtoolsImage + ":\n" + ReadAll(listing));
  // The last line: "16 416 768 bytes free", thousands apart.
  const std::string text = ReadAll(listing);
  const size_t end = text.rfind(" bytes free");
  if (end == std::string::npos) throw std::runtime_error("no free space in mdir's listing:\n" + text);
  uint64_t free = 0, scale = 1;
  // Reads the number from its last digit backwards, skipping spaces and raising the scale per
  // digit, until another character such as the line break ends it.
  for (size_t at = end; at-- > 0 && (std::isdigit(uint8_t(text[at])) || text[at] == ' ');)
    if (text[at] != ' ') {
      free += uint64_t(text[at] - '0') * scale;
      scale *= 10;
    }
  return free;
}

std::string ImageTools::MtoolsName(const fs::path& image, uint32_t firstSector) {
  // mtools takes a byte offset after @@: sector 63 gives @@32256. Sector 0 means an image without
  // partitions and leaves the path plain.
  return image.string() + (firstSector ? "@@" + std::to_string(uint64_t(firstSector) * 512) : "");
}

}  // namespace rig
