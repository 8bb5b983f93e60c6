/*
 * Boots a DOS on QEMU and has its AUTOEXEC.BAT start RIG.COM. The setters collect faults, host
 * steps and the bursts these belong to; Prepare turns the steps into option bits and key words,
 * adds the rig's disk and writes the boot files. CommandLine then attaches the images, and Launch
 * runs QEMU while a QemuDriver is polled to work on the steps. QUIT.COM ends the emulator from
 * inside, and the exit status tells that end from a time-out.
 */
#include "rig/Qemu.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "host/ProgramOnPath.h"
#include "rig/FreeDos.h"
#include "rig/HostTools.h"
#include "rig/MsDos.h"

namespace fs = std::filesystem;

QemuGuest QemuGuestFor(Dos dos) {
  switch (dos) {
    case Dos::FreeDos:
      return FreeDosGuest();
    case Dos::MsDos:
      return MsDosGuest();
    default:
      break;
  }
  throw std::invalid_argument(std::string(DosName(dos)) + " is not booted on QEMU");
}

std::string QuietAutoexec(const std::vector<std::string>& lines) {
  std::string text = "@ECHO OFF\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The length is given because the second byte is 0, where a plain C string would end. Writing 0 to
// the isa-debug-exit port ends QEMU with status 0 * 2 + 1 = 1, the value Launch takes as the
// normal end.
std::string QemuQuitCom() {
  // mov al,0 / out 0F4h,al / int 20h (if no such port)
  return std::string("\xB0\x00\xE6\xF4\xCD\x20", 6);
}

// A busy host slows QEMU: 60 s.
QemuRun::QemuRun(std::string_view label, Dos dos) : DosRun(label, dos, 60), guest_(QemuGuestFor(dos)) {}

// The first test demands a diskette image for A: and B: and forbids one for later letters, so C:
// as a diskette image fails it, as does A: as a hard disk.
void QemuRun::CheckDrive(char letter, Mount kind) const {
  if ((letter <= 'B') != (kind == Mount::Image) || letter > 'F' ||
      (kind != Mount::Image && kind != Mount::HardDiskImage))
    throw std::invalid_argument(std::string(DosName(dos_)) +
                                " has diskette images in A: and B:, hard-disk images in C: to F:, not " + letter);
}

void QemuRun::WriteProtect(char letter) {
  const Drive* drive = Find(letter);
  if (!drive || drive->Kind != Mount::Image) throw std::invalid_argument("no diskette to write-protect");
  faults_[char(std::toupper(uint8_t(letter)))].WriteProtected = true;
}

// The number goes into QEMU's rule unchanged, so it counts from the start of the whole image, not
// of a volume inside it.
void QemuRun::BadSector(char letter, uint32_t sector) {
  if (!Find(letter)) throw std::invalid_argument(std::string("no drive ") + letter);
  if (DiskOf(char(std::toupper(uint8_t(letter)))) != char(std::toupper(uint8_t(letter))))
    throw std::invalid_argument("a logical drive's sectors are counted on C:'s disk: a bad sector on C: instead");
  faults_[char(std::toupper(uint8_t(letter)))].BadSector = sector;
}

// Notes the number of bursts so far, which is the index of the one to follow: after two bursts,
// Prepare puts the host key in front of burst 2. A second step at the same index is refused.
void QemuRun::Host(std::vector<std::string> monitorCommands) {
  if (!hostWaitBursts_.empty() && hostWaitBursts_.back() == bursts_.size())
    throw std::logic_error("a host step needs a burst after it");
  steps_.push_back({.HostWait = true, .Text = {}, .Commands = std::move(monitorCommands)});
  hostWaitBursts_.push_back(bursts_.size());
}

// No burst is tied to this step; Prepare sets an option bit for it instead.
void QemuRun::HostBeforeStart(std::vector<std::string> monitorCommands) {
  if (!steps_.empty()) throw std::logic_error("the step before the start comes first");
  steps_.push_back({.HostWait = true, .Text = {}, .Commands = std::move(monitorCommands)});
  hostBeforeStart_ = true;
}

void QemuRun::OnScreen(std::string_view text, std::vector<std::string> monitorCommands) {
  steps_.push_back({.HostWait = false, .Text = std::string(text), .Commands = std::move(monitorCommands)});
}

fs::path QemuRun::StartingImage(char letter) const { return letter == 'A' ? guest_.Diskette : fs::path(); }

fs::path QemuRun::ResultFile() const { return Folder(rigDrive_) / "RIG.OUT"; }

void QemuRun::Prepare(RigControl& control) {
  // Host can't know whether a burst will follow, so a last step without one is caught here, before
  // the loop would index past the end.
  if (!hostWaitBursts_.empty() && hostWaitBursts_.back() >= control.Bursts.size())
    throw std::logic_error("a host step needs a burst after it");
  for (size_t burst : hostWaitBursts_) control.Bursts[burst].insert(control.Bursts[burst].begin(), QemuHostKey);
  if (biosKeys_) control.Options |= rigfile::BiosKeys;
  if (hostBeforeStart_) control.Options |= rigfile::HostBeforeStart;

  if (!Find('A')) FloppyImage('A');
  char next = 'C';
  // The map runs in letter order, so 'next' moves on with each hard disk: C: and E: stop at E:,
  // where D: was due. Afterwards it is the first free letter, which the rig's disk takes.
  for (const auto& [letter, drive] : drives_)
    if (letter >= 'C' && letter != next++)
      throw std::invalid_argument(std::string(DosName(dos_)) + " hard disks go from C: without a gap");
  // The rig's disk: after the run's hard disks, as DOS names them.
  Drive& rig = AddDrive(next, Mount::HardDiskImage);
  fs::remove(rig.Folder);
  rig.Folder = RigFolder();
  rig.Size = 16;
  rigDrive_ = next;
  const std::string r(1, next);
  rig::WriteAll(RigFolder() / "QUIT.COM", QemuQuitCom());
  // With only C: set up and the default start, the lines after dosLines_ are C:, CD \, D:\RIG.COM
  // D:\RIG.CTL and D:\QUIT.COM. The rig needs full paths because the program's drive and directory
  // are current by then.
  std::vector<std::string> lines = dosLines_;
  lines.push_back(std::string(1, startDrive_) + ":");
  lines.push_back("CD " + startDirectory_);
  lines.push_back(r + ":\\RIG.COM " + r + ":\\RIG.CTL");
  lines.push_back(r + ":\\QUIT.COM");
  rig::WriteAll(drives_['A'].Folder / "AUTOEXEC.BAT", guest_.Autoexec(lines));
  if (!guest_.Config.empty()) rig::WriteAll(drives_['A'].Folder / "CONFIG.SYS", guest_.Config);
}

std::vector<std::string> QemuRun::CommandLine() const {
  // QEMU ends itself through QUIT.COM; timeout kills it if the run goes wrong.
  std::vector<std::string> args = {"timeout",
                                   "-k",
                                   "2",
                                   std::to_string(timeout_),
                                   "qemu-system-i386",
                                   "-nodefaults",
                                   "-no-user-config",
                                   "-machine",
                                   "pc",
                                   "-accel",
                                   "tcg",
                                   "-m",
                                   "8",
                                   "-vga",
                                   "std",
                                   "-display",
                                   "none",
                                   "-rtc",
                                   "base=utc",
                                   "-boot",
                                   "a,menu=off",
                                   "-no-reboot",
                                   "-device",
                                   "isa-debug-exit,iobase=0xf4,iosize=0x01",
                                   "-monitor",
                                   "unix:" + (directory_ / "m.sock").string() + ",server,nowait"};
  int ide = 0;
  auto drive = [&](char letter, const fs::path& image) {
    const bool floppy = letter <= 'B';
    const int index = floppy ? letter - 'A' : ide++;
    std::string option = std::string(floppy ? "if=floppy" : "if=ide") + ",index=" + std::to_string(index);
    const auto faults = faults_.find(letter);
    std::string file = image.string();
    if (faults != faults_.end() && faults->second.BadSector) {
      // QEMU's blkdebug layer fails the reads that touch the sector with EIO: the BIOS
      // reports a read error, as from a damaged or removed diskette.
      const fs::path rules = directory_ / ("bad" + std::to_string(index) + (floppy ? "f" : "h") + ".conf");
      std::ofstream out(rules, std::ios::trunc);
      out << "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nsector = \"" << *faults->second.BadSector << "\"\n";
      if (!out) throw std::runtime_error("cannot write " + rules.string());
      file = "blkdebug:" + rules.string() + ":" + file;
    }
    // With no image the option names no file, which leaves the drive there but empty.
    if (!image.empty()) option += ",format=raw,file=" + file;
    if (faults != faults_.end() && faults->second.WriteProtected) option += ",readonly=on";
    args.push_back("-drive");
    args.push_back(option);
  };
  // A drive whose volume lies on another's disk is passed over, so that disk is attached once.
  // Letter order also sets the IDE index, which starts at 0.
  for (const auto& [letter, d] : drives_)
    if (DiskOf(letter) == letter) drive(letter, ImageFile(letter));
  if (!Find('B')) drive('B', {});  // a drive with no diskette
  return args;
}

void QemuRun::Launch() {
  QemuDriver driver(directory_ / "m.sock", steps_);
  // The callback says false throughout, so it never asks for a kill: it is there for the regular
  // Poll, and the time limit is left to the timeout command.
  result_.EmulatorStatus = SpawnHere(CommandLine(), [&] {
    driver.Poll();
    return false;
  });
  result_.Log += driver.Log();
  if (result_.EmulatorStatus != 1) result_.Log += "the screen a second before QEMU ended:\n" + driver.LastScreen();
  result_.HostStepsDone = int(driver.StepsDone());
}

// Gives the first reason why a run can't start, or an empty string. A DOS with no QEMU guest makes
// QemuGuestFor throw instead.
std::string QemuMissing(Dos dos) {
  if (!fs::exists(DOS_RIG_COM)) return "RIG.COM was not built (nasm missing?)";
  if (const std::string why = QemuGuestFor(dos).Missing; !why.empty()) return why;
  if (!ProgramOnPath("qemu-system-i386")) return "qemu-system-i386 is not installed (Debian: qemu-system-x86)";
  if (!ProgramOnPath("mcopy") || !ProgramOnPath("mkfs.fat")) return "mtools or dosfstools is not installed";
  if (!ProgramOnPath("timeout")) return "timeout is not installed";
  return {};
}
