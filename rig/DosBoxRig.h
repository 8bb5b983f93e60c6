#pragma once
// End-to-end runs in DOSBox: one DOS program started by RIG.COM under a key script, and
// what it left behind (exit code, screen, snapshots, files).
//
// DOSBox 0.74-3 cannot show read-only files, critical errors (INT 24h is never called),
// file time stamps (5701h is ignored) or a Ctrl-C raised by DOS itself; those behaviours
// belong to the simulated PC's tests. A run can name DOSBox-X instead
// (rig/DosBoxX.h), which shows stamps on FAT images, read-only files on its
// folder drives and a Ctrl-C that DOS raises in a console read; or FreeDOS on QEMU
// (rig/FreeDos.h), a real kernel and BIOS: critical errors, Ctrl-Break from the keyboard,
// diskettes write-protected, missing or taken out while the program runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig/ScreenView.h"
#include "rig/KeyScript.h"
#include "rig/FreeDos.h"

// The DOS a run uses: Debian's DOSBox 0.74-3, DOSBox-X from the npm package emulators, or
// the FreeDOS diskette booted on QEMU.
enum class Dos { DosBox, DosBoxX, FreeDos };
const char* DosName(Dos dos);

enum class RunOutcome {
  Exited,      // the program ended by itself (ExitCode, TerminationType)
  ExecFailed,  // 4B00h failed (ExecError)
  OutOfKeys,   // the program waited for a key with the script used up; the rig ended it
  TimedOut,    // DOSBox was killed; no result
  RigFailed,   // no usable result file (see Log)
};
const char* OutcomeName(RunOutcome outcome);

struct RunResult {
  ::Dos Dos = ::Dos::DosBox;
  RunOutcome Outcome = RunOutcome::RigFailed;
  uint16_t ExecError = 0;   // AX of a failed 4B00h
  uint16_t ExitWord = 0;    // 4Dh: termination type high, exit code low
  uint8_t ExitCode() const { return uint8_t(ExitWord); }
  uint8_t TerminationType() const { return uint8_t(ExitWord >> 8); }
  // Out of keys inside a DOS console read: DOSBox then hangs or crashes; the run kills it
  // two seconds after the result is complete.
  bool OutOfKeysInDosRead = false;
  bool DefaultCtrlC = false;         // the program invoked the INT 23h it inherited (exit code 3)
  int BurstsReleased = 0;
  int KeysRead = 0;
  int BreaksRaised = 0;
  int LargestFreeAfterSqueeze = -1;  // paragraphs
  int VectorsChanged = -1;           // left changed by the program (22h-24h not counted)
  uint8_t BiosBreakFlag = 0;         // byte 0040:0071 after the program (bit 7: a Ctrl-Break pending)
  DosScreen Screen;                  // when the program had ended
  // Snapshots[i]: the screen when the program waited and burst i was released.
  std::vector<DosScreen> Snapshots;
  int DosBoxStatus = -1;             // of timeout/dosbox (or node): 0; 124, 137: killed; 139: crashed
                                     // (QEMU ended by QUIT.COM: 1)
  int HostStepsDone = 0;             // FreeDOS: the monitor steps that were done
  double Seconds = 0;
  std::string Log;                   // what DOSBox printed

  // Outcome, exit code, keys, and the final screen in plain text with row numbers: for
  // SCOPED_TRACE or an EXPECT message.
  std::string Describe() const;
};

// Reads a result file that RIG.COM wrote. False when it is not one.
bool ReadResultFile(const std::filesystem::path& file, RunResult& result);

// Empty when DOSBox runs can work here, else why not (for GTEST_SKIP).
std::string DosBoxMissing();
std::string DosMissing(Dos dos);

class DosBoxRun {
 public:
  // A fresh folder for this run under the temporary directory; 'label' (e.g. the test's
  // name) goes into its name. It is removed afterwards unless KEEP_DOSBOX_RUNS=1.
  explicit DosBoxRun(std::string_view label = "run", Dos dos = Dos::DosBox);
  ~DosBoxRun();
  // Keep the folder afterwards, or not, whatever KEEP_DOSBOX_RUNS says, and without the
  // note on stderr: the caller tells where it is.
  void Keep(bool keep) { keep_ = keep; }
  DosBoxRun(const DosBoxRun&) = delete;
  DosBoxRun& operator=(const DosBoxRun&) = delete;

  // Drives. Each returns the host folder that the drive shows; fill it before Run().
  // mount X dir: about 250 MB free, or 'freeMB' (in steps of 63.5 KB). Writes never fail.
  std::filesystem::path HardDisk(char letter, std::optional<unsigned> freeMB = {});
  // mount X dir -t floppy -freesize KB: 36h reports exactly freeKB * 1024; not enforced.
  std::filesystem::path Floppy(char letter, unsigned freeKB);
  // A FAT12 image (imgmount -t floppy; 360, 720, 1200, 1440 or 2880 KB) made from the
  // folder's files at Run(). Writes really stop when it is full. 'freeBytes' leaves that
  // much free (rounded up to a 512-byte cluster) by a hidden, system, read-only FILLER.SYS
  // in the root.
  std::filesystem::path FloppyImage(char letter, unsigned imageKB = 1440,
                                    std::optional<uint32_t> freeBytes = {});
  // DOSBox-X only: a partitioned FAT16 hard-disk image (imgmount -t hdd) of about
  // 'imageMB' made from the folder's files (with their modification times) at Run().
  // On FreeDOS every hard disk is one (HardDisk and Put make 16 MB ones), C: onwards
  // without a gap; A: is the boot diskette with the folder's files added, B: a
  // diskette image or, unless set up, a drive with no diskette.
  std::filesystem::path HardDiskImage(char letter, unsigned imageMB = 16);
  // FreeDOS only: the diskette in A: or B: is write-protected.
  void WriteProtect(char letter);
  // FreeDOS only: every read of this 512-byte sector of the drive's image fails.
  void BadSector(char letter, uint32_t sector);
  // The file has no write permission. DOSBox-X's folder drives then refuse to write,
  // create or truncate it (5); DOSBox 0.74-3 run as root ignores it.
  void ReadOnly(char letter, std::string_view dosPath);

  // The drive's host folder; for an image, after Run(), the image's files copied out.
  std::filesystem::path Folder(char letter) const;
  std::filesystem::path ImageFile(char letter) const;
  // The host file for a DOS path on a drive ("SUB\\A.TXT", relative to the root),
  // matching existing names without regard to case.
  std::filesystem::path HostPath(char letter, std::string_view dosPath) const;
  // Put and Write make the drive a plain hard disk if it was not set up yet.
  void Put(char letter, std::string_view dosPath, const std::filesystem::path& hostFile);
  void Write(char letter, std::string_view dosPath, std::string_view bytes);
  std::optional<std::string> Read(char letter, std::string_view dosPath) const;
  // The free bytes of an image drive's file system after Run(), as mtools counts them.
  uint64_t FreeBytesAfter(char letter) const;

  // Where the program starts: default drive and its current directory (C:\ unless set).
  void StartIn(char drive, std::string_view directory = "\\");
  // The program by its DOS name, and its arguments (the tail gets a leading blank, as
  // from the DOS prompt). RawTail sets the tail exactly.
  void Program(std::string_view dosName, std::string_view arguments = "");
  void RawTail(std::string_view tail);
  // One burst: keys typed ahead at one key wait.
  void Type(std::string_view keys) { Type(Keys(keys)); }
  void Type(Burst burst);
  // Leaves no free memory block above 'paragraphs' when the program is started.
  void SqueezeMemory(uint16_t paragraphs);
  // Start on the DOSBox prompt's screen instead of a cleared 80x25 screen.
  void KeepScreen() { keepScreen_ = true; }
  void Timeout(int seconds) { timeout_ = seconds; }  // 30 s; 60 s on FreeDOS (a busy host slows QEMU)
  // DOSBox-X only: cputype (auto, 8086, 286, 386, ...). Below the 386 the run uses RIG86.COM,
  // which has no key script.
  void Cpu(std::string_view cputype);
  Dos On() const { return dos_; }
  // DOSBox's [cpu] cycles setting ("max" unless changed; "fixed 3000" for a slow PC).
  void Cycles(std::string_view cycles) { cycles_ = cycles; }
  // The rig's own folder is mounted here (Y: unless changed; on FreeDOS the hard disk
  // after the run's ones).
  void RigDrive(char letter);

  // FreeDOS only. A line of AUTOEXEC.BAT before the rig starts (e.g. "BREAK ON").
  void DosLine(std::string_view line) { dosLines_.emplace_back(line); }
  // The keys come from the BIOS keyboard (QEMU's sendkey in OnScreen steps), not a script.
  void BiosKeys() { biosKeys_ = true; }
  // At the start of the next burst, the program waits while the host gives these monitor
  // commands ("eject -f floppy1", "change floppy1 FILE raw"); its keys follow.
  void Host(std::vector<std::string> monitorCommands);
  // Before the program starts: RIG.COM waits while the host gives these commands (the
  // first step; the program's own file must not be on a diskette taken out).
  void HostBeforeStart(std::vector<std::string> monitorCommands);
  // Once the screen shows 'text' (after the steps before), the host gives these commands.
  void OnScreen(std::string_view text, std::vector<std::string> monitorCommands);

  const RunResult& Run();
  // Instead of Run(), for a person at the screen: DOSBox in a window on $DISPLAY (sound
  // off) with the drives mounted and the program started where StartIn says, without a key
  // script, and the DOS prompt left to the user afterwards (EXIT ends DOSBox). No time
  // limit and no result; what DOSBox printed is dosbox.log in Directory(). Returns
  // DOSBox's exit status (128 + N after signal N). DOSBox only.
  int RunInWindow();
  const RunResult& Result() const { return result_; }
  const std::filesystem::path& Directory() const { return directory_; }

 private:
  enum class Mount { HardDisk, Floppy, Image, HardDiskImage };
  struct Drive {
    bool WriteProtected = false;
    std::optional<uint32_t> BadSector;
    Mount Kind = Mount::HardDisk;
    std::optional<unsigned> Size;   // free MB, free KB or image KB
    std::optional<uint32_t> FreeBytes;
    std::filesystem::path Folder;
    std::filesystem::path Unpacked;  // an image's files after the run
  };
  Drive& AddDrive(char letter, Mount kind);
  void BuildImage(char letter, const Drive& drive);
  std::vector<std::string> Commands(bool windowed = false) const;
  void WriteConfiguration(const std::string& cycles) const;
  std::string MtoolsImage(char letter) const;  // for mtools: the image and its partition offset
  FreeDosJob FreeDosSetUp();                     // the rig's disk and the boot diskette's AUTOEXEC

  Dos dos_ = Dos::DosBox;
  std::string cpu_ = "auto";
  std::filesystem::path directory_;
  std::map<char, Drive> drives_;
  char startDrive_ = 'C';
  std::string startDirectory_ = "\\";
  std::string program_;
  std::string tail_;
  std::vector<Burst> bursts_;
  std::optional<uint16_t> squeeze_;
  bool keepScreen_ = false;
  int timeout_ = 30;
  std::string cycles_ = "max";
  char rigDrive_ = 'Y';
  bool ran_ = false;
  std::optional<bool> keep_;
  std::vector<std::string> dosLines_;
  bool biosKeys_ = false;
  bool hostWaitNext_ = false;
  bool hostBeforeStart_ = false;
  std::vector<FreeDosStep> steps_;
  RunResult result_;
};
