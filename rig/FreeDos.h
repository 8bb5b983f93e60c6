#pragma once
// FreeDOS (kernel 2040, FreeCOM) on QEMU with SeaBIOS, as a third DOS for the rig
// (rig/DosBoxRig.h): a real kernel and a real BIOS. The machine boots a copy of the FreeDOS
// diskette (read where it stands, ../shared/dos/freedos) whose AUTOEXEC.BAT starts RIG.COM
// and then QUIT.COM, which ends QEMU through its isa-debug-exit port. DosBoxRun calls these
// when a run names Dos::FreeDos.
//
// The drives are images: A: the boot diskette (with a run's own files added), B: a
// diskette image or an empty drive, C: onwards partitioned FAT16 hard disks, the rig's own
// disk last. The host drives the machine through QEMU's monitor while it runs: it takes
// diskettes out and puts them in, and types keys, each when RIG.COM waits for it (key word
// FFFDh) or when a text appears on the screen.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The key word that makes RIG.COM wait for the host's next step.
constexpr uint16_t FreeDosHostKey = 0xFFFD;

// The FreeDOS boot diskette, or empty when it is not there.
std::filesystem::path FreeDosDiskette();
// Empty when FreeDOS runs can work here, else why not (for GTEST_SKIP).
std::string FreeDosMissing();

// What the host does to the machine, in order: each step waits for its trigger, runs its
// monitor commands ("eject -f floppy1", "sendkey ctrl-pause", ...) and then, for a host
// wait, types the key that lets RIG.COM go on.
struct FreeDosStep {
  bool HostWait = true;      // RIG.COM's next FFFDh key; else the screen showing Text
  std::string Text;
  std::vector<std::string> Commands;
};

struct FreeDosDrive {
  int Index = 0;              // floppy 0-1, or IDE 0-3
  bool Floppy = false;
  std::filesystem::path Image;  // empty: a floppy drive with no diskette
  bool ReadOnly = false;
  std::optional<uint32_t> BadSector;  // every read of this 512-byte sector fails (blkdebug)
};

struct FreeDosJob {
  std::filesystem::path RunDirectory;
  std::vector<FreeDosDrive> Drives;
  std::vector<FreeDosStep> Steps;
  int Seconds = 30;
};

// The command line of one run: timeout, qemu-system-i386 and its options, the monitor on
// RunDirectory/monitor.sock.
std::vector<std::string> FreeDosCommandLine(const FreeDosJob& job);

// QEMU's human monitor on a Unix socket, one connection for the whole run.
class QemuMonitor {
 public:
  explicit QemuMonitor(std::filesystem::path socket) : socket_(std::move(socket)) {}
  ~QemuMonitor();
  QemuMonitor(const QemuMonitor&) = delete;
  QemuMonitor& operator=(const QemuMonitor&) = delete;
  // The command's output; nullopt when the monitor cannot be reached (yet).
  std::optional<std::string> Command(const std::string& command);
  // Bytes of guest memory from a physical address ("xp").
  std::optional<std::vector<uint8_t>> Memory(uint32_t address, unsigned count);
  // The text of the 80x25 screen, rows joined by '\n'.
  std::optional<std::string> ScreenText();

 private:
  bool Connect();
  std::optional<std::string> Prompt(std::chrono::milliseconds limit);
  std::filesystem::path socket_;
  int fd_ = -1;
};

// Works through a job's steps while QEMU runs: call Poll() now and then; it returns at once.
class FreeDosDriver {
 public:
  explicit FreeDosDriver(const FreeDosJob& job);
  void Poll();
  size_t StepsDone() const { return done_; }
  const std::string& Log() const { return log_; }
  // The screen as the driver last read it (about once a second).
  const std::string& LastScreen() const { return screen_; }

 private:
  const FreeDosJob& job_;
  QemuMonitor monitor_;
  size_t done_ = 0;
  std::chrono::steady_clock::time_point last_{}, lastScreen_{};
  std::string log_, screen_;
};

// The AUTOEXEC.BAT of a run: 'lines' then the rig's command and QUIT.COM, CR LF.
std::string FreeDosAutoexec(const std::vector<std::string>& lines);
// QUIT.COM: writes 0 to the isa-debug-exit port (QEMU ends with status 1).
std::string FreeDosQuitCom();
