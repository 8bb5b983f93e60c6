#pragma once
// QEMU's monitor, through which the host acts on the machine while DOS runs (it takes
// diskettes out and puts them in, types keys, reads the screen and memory), and the
// driver that works through a run's steps, each when RIG.COM waits for it (key word
// FFFDh, counted at 0040:00F0) or when a text appears on the screen.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The key word that makes RIG.COM wait for the host's next step.
constexpr uint16_t QemuHostKey = 0xFFFD;

// What the host does to the machine, in order: each step waits for its trigger, runs its
// monitor commands ("eject -f floppy1", "sendkey ctrl-pause", ...) and then, for a host
// wait, types the key that lets RIG.COM go on.
struct QemuStep {
  bool HostWait = true;  // RIG.COM's next FFFDh key; else the screen showing Text
  std::string Text;
  std::vector<std::string> Commands;
};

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

// Works through a run's steps while QEMU runs: call Poll() now and then; it returns at once.
class QemuDriver {
 public:
  QemuDriver(const std::filesystem::path& monitorSocket, const std::vector<QemuStep>& steps);
  void Poll();
  size_t StepsDone() const { return done_; }
  const std::string& Log() const { return log_; }
  // The screen as the driver last read it (about once a second).
  const std::string& LastScreen() const { return screen_; }

 private:
  const std::vector<QemuStep>& steps_;
  QemuMonitor monitor_;
  size_t done_ = 0;
  std::chrono::steady_clock::time_point last_{}, lastScreen_{};
  std::string log_, screen_;
};
