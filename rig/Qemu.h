#pragma once
// Runs on a real DOS kernel booted on QEMU (qemu-system-i386, SeaBIOS): FreeDOS
// (rig/FreeDos.h) or MS-DOS 4.00 (rig/MsDos.h). The machine boots a copy of the DOS's diskette (read where it stands)
// whose AUTOEXEC.BAT starts RIG.COM and then QUIT.COM, which ends QEMU through its
// isa-debug-exit port (status 1).
//
// The drives are images: A: the boot diskette (with a run's own files added), B: a
// diskette image or an empty drive, C: to F: FAT16 volumes without a gap, the rig's own
// after them. MS-DOS 4.00 sets up two BIOS hard disks only (a third and a fourth get a
// letter and "Not ready"), so there are two: C: (with E: and F: as logical drives in an
// extended partition behind it) and D:; DOS names them so. The host acts on the machine through QEMU's monitor
// (rig/QemuMonitor.h) on the socket m.sock in the run's folder.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rig/DosRun.h"
#include "rig/QemuMonitor.h"

// What differs between the DOSes booted on QEMU.
struct QemuGuest {
  std::filesystem::path Diskette;  // the boot diskette; empty when it is not there
  std::string Missing;             // why runs cannot work here, or empty
  // The AUTOEXEC.BAT that runs these lines, CR LF.
  std::string (*Autoexec)(const std::vector<std::string>& lines);
  // A CONFIG.SYS put in place of the diskette's, or empty to keep the diskette's.
  std::string Config;
};

// The AUTOEXEC.BAT both DOSes run: echo off, then the lines.
std::string QuietAutoexec(const std::vector<std::string>& lines);

class QemuRun : public DosRun {
 public:
  // 'dos': Dos::FreeDos or Dos::MsDos.
  explicit QemuRun(std::string_view label = "run", Dos dos = Dos::FreeDos);

  // Hard disks are images here (HardDisk and Put make 16 MB ones).
  using DosRun::HardDiskImage;
  // The diskette in A: or B: is write-protected (readonly=on).
  void WriteProtect(char letter);
  // Every read of this 512-byte sector of the drive's image fails (QEMU's blkdebug: EIO);
  // A: to D:.
  void BadSector(char letter, uint32_t sector);
  // A line of AUTOEXEC.BAT before the rig starts (e.g. "BREAK ON").
  void DosLine(std::string_view line) { dosLines_.emplace_back(line); }
  // The keys come from the BIOS keyboard (sendkey in OnScreen steps), not a script.
  void BiosKeys() { biosKeys_ = true; }
  // At the start of the next burst, the program waits while the host gives these monitor
  // commands ("eject -f floppy1", "change floppy1 FILE raw"); its keys follow.
  void Host(std::vector<std::string> monitorCommands);
  // Before the program starts: RIG.COM waits while the host gives these commands (the
  // first step; the program's own file must not be on a diskette taken out).
  void HostBeforeStart(std::vector<std::string> monitorCommands);
  // Once the screen shows 'text' (after the steps before), the host gives these commands.
  void OnScreen(std::string_view text, std::vector<std::string> monitorCommands);

 protected:
  void CheckDrive(char letter, Mount kind) const override;
  Mount HardDiskMount() const override { return Mount::HardDiskImage; }
  char DiskOf(char letter) const override { return letter == 'E' || letter == 'F' ? 'C' : letter; }
  void Prepare(RigControl& control) override;
  std::filesystem::path StartingImage(char letter) const override;
  void Launch() override;
  std::filesystem::path ResultFile() const override;
  std::string LogName() const override { return "qemu.log"; }

 private:
  struct Faults {
    bool WriteProtected = false;
    std::optional<uint32_t> BadSector;
  };
  std::vector<std::string> CommandLine() const;
  QemuGuest guest_;
  std::map<char, Faults> faults_;
  std::vector<std::string> dosLines_;
  bool biosKeys_ = false;
  bool hostBeforeStart_ = false;
  std::vector<size_t> hostWaitBursts_;  // the bursts that start with a host wait
  std::vector<QemuStep> steps_;
};

// The guest for a DOS booted on QEMU; std::invalid_argument for another DOS.
QemuGuest QemuGuestFor(Dos dos);
// QUIT.COM: writes 0 to the isa-debug-exit port (QEMU ends with status 1).
std::string QemuQuitCom();
// Empty when runs of this DOS on QEMU can work here, else why not (for GTEST_SKIP).
std::string QemuMissing(Dos dos);
