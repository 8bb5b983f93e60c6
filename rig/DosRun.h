#pragma once
// One run of a DOS program under RIG.COM, as every backend does it: the drives and their
// files, the program and its tail, the key script, the time limit, and what the run left
// behind (RunResult, the drives' files afterwards). A backend (rig/DosBox.h,
// rig/DosBoxX.h, rig/Qemu.h) derives from it: it adds the options only it has, and owns its
// command line, its images, how it watches the run and how the results come back.
//
// The rig's own folder (RIG.COM, RIG.CTL, RIG.OUT; rigfile:: in rig/RigFiles.h) is a
// drive of the run too, Y: unless the backend says otherwise.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig/Dos.h"
#include "rig/DiskImages.h"
#include "rig/KeyScript.h"
#include "rig/RigFiles.h"
#include "rig/RunResult.h"

class DosRun {
 public:
  virtual ~DosRun();
  DosRun(const DosRun&) = delete;
  DosRun& operator=(const DosRun&) = delete;

  Dos On() const { return dos_; }
  // Keep the run's folder afterwards, or not, whatever KEEP_DOS_RUNS (or its older name
  // KEEP_DOSBOX_RUNS) says, and without the note on stderr: the caller tells where it is.
  void Keep(bool keep) { keep_ = keep; }

  // ---- Drives: each returns the host folder that the drive shows; fill it before Run().
  // A hard disk: a folder mount on DOSBox and DOSBox-X (about 250 MB free), a 16 MB
  // partitioned FAT16 image on QEMU.
  std::filesystem::path HardDisk(char letter);
  // A FAT12 image (360, 720, 1200, 1440 or 2880 KB) made from the folder's files at Run().
  // Writes really stop when it is full. 'freeBytes' leaves that much free (rounded up to a
  // 512-byte cluster) by a hidden, system, read-only FILLER.SYS in the root.
  std::filesystem::path FloppyImage(char letter, unsigned imageKB = 1440, std::optional<uint32_t> freeBytes = {});
  // The file has no write permission: read-only on an image (mattrib +r); DOSBox-X's folder
  // drives then refuse to write, create or truncate it (5); DOSBox 0.74-3 run as root
  // ignores it.
  void ReadOnly(char letter, std::string_view dosPath);

  // The drive's host folder; for an image, after Run(), the image's files copied out.
  std::filesystem::path Folder(char letter) const;
  // The image that holds the drive's volume.
  std::filesystem::path ImageFile(char letter) const;
  // The host file for a DOS path on a drive ("SUB\\A.TXT", relative to the root),
  // matching existing names without regard to case.
  std::filesystem::path HostPath(char letter, std::string_view dosPath) const;
  // Put and Write make the drive a hard disk (HardDisk) if it was not set up yet.
  void Put(char letter, std::string_view dosPath, const std::filesystem::path& hostFile);
  void Write(char letter, std::string_view dosPath, std::string_view bytes);
  std::optional<std::string> Read(char letter, std::string_view dosPath) const;
  // The free bytes of an image drive's file system after Run(), as mtools counts them.
  uint64_t FreeBytesAfter(char letter) const;

  // ---- The program.
  // Where it starts: default drive and its current directory (C:\ unless set).
  void StartIn(char drive, std::string_view directory = "\\");
  // Its DOS name and arguments (the tail gets a leading blank, as from the DOS prompt).
  // RawTail sets the tail exactly.
  void Program(std::string_view dosName, std::string_view arguments = "");
  void RawTail(std::string_view tail);
  // One burst: keys typed ahead at one key wait.
  void Type(std::string_view keys) { Type(Keys(keys)); }
  void Type(Burst burst);
  // Leaves no free memory block above 'paragraphs' when the program is started.
  void SqueezeMemory(uint16_t paragraphs);
  // Start on the DOS prompt's screen instead of a cleared 80x25 screen.
  void KeepScreen() { keepScreen_ = true; }
  // The time limit: 30 s unless the backend says otherwise.
  void Timeout(int seconds) { timeout_ = seconds; }

  // Runs once: RIG.CTL written, the images made, the emulator run, the drives read back.
  const RunResult& Run();
  const RunResult& Result() const { return result_; }
  const std::filesystem::path& Directory() const { return directory_; }

 protected:
  // A fresh folder for this run under the temporary directory (dos-runs/); 'label' (e.g.
  // the test's name) goes into its name. Removed afterwards unless kept.
  DosRun(std::string_view label, Dos dos, int timeoutSeconds);

  enum class Mount { HardDisk, Floppy, Image, HardDiskImage };
  struct Drive {
    Mount Kind = Mount::HardDisk;
    std::optional<unsigned> Size;  // free MB, free KB or image KB (MB for a hard-disk image)
    std::optional<uint32_t> FreeBytes;
    std::filesystem::path Folder;
    std::filesystem::path Unpacked;  // an image's files after the run
    bool IsImage() const { return Kind == Mount::Image || Kind == Mount::HardDiskImage; }
  };

  // Options some backends have; a backend names the ones it has with `using`.
  // A folder mount with 'freeMB' free (in steps of 63.5 KB). Writes never fail.
  std::filesystem::path HardDisk(char letter, unsigned freeMB);
  // A folder mount as a diskette: 36h reports exactly freeKB * 1024; not enforced.
  std::filesystem::path Floppy(char letter, unsigned freeKB);
  // A partitioned FAT16 hard-disk image of about 'imageMB' made from the folder's files
  // (with their modification times) at Run().
  std::filesystem::path HardDiskImage(char letter, unsigned imageMB = 16);
  // The rig's own folder is this drive (Y: unless changed).
  void RigDrive(char letter);

  // ---- What a backend does.
  // Refuses a drive it cannot show (std::invalid_argument).
  virtual void CheckDrive(char letter, Mount kind) const;
  // What HardDisk(letter) makes.
  virtual Mount HardDiskMount() const { return Mount::HardDisk; }
  // The drive whose image holds this drive's volume: itself, unless the backend puts
  // several hard-disk volumes on one disk (logical drives).
  virtual char DiskOf(char letter) const { return letter; }
  // Before RIG.CTL is written: the backend's own drives and files, its options bits.
  virtual void Prepare(RigControl& control);
  // The image a drive starts from instead of an empty one (the boot diskette), or empty.
  virtual std::filesystem::path StartingImage(char letter) const;
  // Runs the emulator until the program is done; sets result_'s EmulatorStatus, Log and
  // what else only it knows. The images are made before and read back after.
  virtual void Launch() = 0;
  // Where RIG.OUT is on the host after the run.
  virtual std::filesystem::path ResultFile() const;
  // What the emulator prints goes here, in the run's folder.
  virtual std::string LogName() const = 0;

  // The drive, if set up.
  const Drive* Find(char letter) const;
  Drive& AddDrive(char letter, Mount kind);
  rig::ImageTools Tools() const { return rig::ImageTools(directory_); }
  std::string MtoolsImage(char letter) const;
  // The hard-disk image drives whose volumes are on 'disk's image, in order.
  std::vector<char> VolumesOn(char disk) const;
  // The first sector of the drive's volume in its image (0: a diskette).
  uint32_t VolumeStart(char letter) const;
  std::filesystem::path RigFolder() const { return directory_ / "rig"; }
  // Runs a program in the run's folder with the run's environment (rig/HostTools.h).
  int SpawnHere(const std::vector<std::string>& args, std::function<bool()> finished = {}, bool window = false);

  Dos dos_;
  std::filesystem::path directory_;
  std::map<char, Drive> drives_;
  char startDrive_ = 'C';
  std::string startDirectory_ = "\\";
  std::string program_;
  std::string tail_;
  std::vector<Burst> bursts_;
  std::optional<uint16_t> squeeze_;
  bool keepScreen_ = false;
  int timeout_;
  char rigDrive_ = 'Y';
  bool ran_ = false;
  RunResult result_;

  // Every image drive made from its folder's files.
  void BuildImages();

 private:
  std::optional<bool> keep_;
};
