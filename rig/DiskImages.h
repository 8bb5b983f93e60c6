#pragma once
// The FAT images of a run's drives, made on the host with dosfstools and mtools and read
// back the same way: FAT12 diskettes and partitioned FAT16 hard disks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rig {

// Where MakeHardDisk puts each volume: its first sector (of its boot sector).
std::vector<uint32_t> HardDiskVolumeStarts(const std::vector<unsigned>& volumesMB);

// Runs the tools in a run's folder; a tool that fails throws std::runtime_error with what
// it printed.
class ImageTools {
 public:
  explicit ImageTools(std::filesystem::path runDirectory) : directory_(std::move(runDirectory)) {}

  // A FAT12 diskette image of 360, 720, 1200, 1440 or 2880 KB.
  void MakeDiskette(const std::filesystem::path& image, unsigned kilobytes) const;
  // A hard disk with one FAT16 volume of about volumesMB[i] each (16 heads, 63 sectors a
  // track, the boot sector's geometry the partition table's): the first a primary
  // partition from sector 63, the others logical drives in an extended partition behind it.
  // Every volume has one reserved sector and the OEM name "MSDOS4.0": MS-DOS 4.00 trusts a
  // boot sector's BPB only under a name it knows, and then takes one reserved sector
  // whatever the BPB says. FreeDOS, DOSBox-X and mtools read it as well.
  void MakeHardDisk(const std::filesystem::path& image, const std::vector<unsigned>& volumesMB) const;
  // The folder's files and directories into the image's root, with their modification
  // times; files without write permission become read-only.
  void CopyIn(const std::string& mtoolsImage, const std::filesystem::path& folder) const;
  // Leaves 'freeBytes' free on a FAT12 image (rounded up to a cluster) by a hidden, system,
  // read-only FILLER.SYS in the root; std::invalid_argument if not that much is free.
  void LeaveFree(const std::filesystem::path& image, uint32_t freeBytes) const;
  // Every file of the image into 'folder' (made), with their times; a failure is ignored
  // (the run's result tells what went wrong).
  void CopyOut(const std::string& mtoolsImage, const std::filesystem::path& folder) const;
  // The free bytes of the image's file system, as mdir counts them.
  uint64_t FreeBytes(const std::string& mtoolsImage) const;

  // How mtools names a volume: the image file, and "@@offset" of a hard disk's volume
  // ('firstSector' 0: a diskette).
  static std::string MtoolsName(const std::filesystem::path& image, uint32_t firstSector);

 private:
  void Tool(const std::vector<std::string>& args, const std::string& what) const;
  std::filesystem::path directory_;
};

}  // namespace rig
