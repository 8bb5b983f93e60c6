/*
 * Talks to QEMU's human monitor over a Unix stream socket and turns its text dumps of guest memory
 * into bytes and screen text. Memory and ScreenText build on Command, which connects when needed,
 * sends one line and reads up to the next prompt. Poll takes the steps strictly in order: it tests
 * the current step's trigger through memory or the screen, and only then sends that step's
 * commands and moves on.
 */
#include "rig/QemuMonitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Segment 40h times 16 plus F0h gives the physical address 4F0h that xp takes.
constexpr uint32_t HostCount = 0x4F0;  // RIG.COM counts its host waits here (0040:00F0)
constexpr auto PollEvery = std::chrono::milliseconds(50);

// "xp" prints lines "00000000000b8000: 0x0720 0x0741 ..."; the values in order.
std::vector<unsigned> XpValues(const std::string& text) {
  std::vector<unsigned> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only what follows the colon is parsed, so the address is not taken for a value; lines
    // without a dump, such as the closing prompt, are skipped.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || line.find("0x", colon) == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 2));
    std::string word;
    while (words >> word)
      if (word.starts_with("0x")) values.push_back(unsigned(std::stoul(word.substr(2), nullptr, 16)));
  }
  return values;
}

}  // namespace

QemuMonitor::~QemuMonitor() {
  if (fd_ >= 0) close(fd_);
}

bool QemuMonitor::Connect() {
  if (fd_ >= 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  // The path needs room for its closing zero, hence >= and not >.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("monitor socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  // The greeting and the first prompt are read here; left unread, they would pass for the answer
  // to the first command.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !Prompt(std::chrono::milliseconds(2000))) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

// What the monitor prints up to its next "(qemu) " prompt.
std::optional<std::string> QemuMonitor::Prompt(std::chrono::milliseconds limit) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!text.ends_with("(qemu) ")) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline test, which ends the loop.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    text.append(buffer, size_t(n));
  }
  return text;
}

std::optional<std::string> QemuMonitor::Command(const std::string& command) {
  if (!Connect()) return std::nullopt;
  const std::string line = command + "\n";
  // QEMU may have ended between two commands: a closed socket is an answer, not a signal.
  if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return std::nullopt;
  auto text = Prompt(std::chrono::milliseconds(2000));
  // After a missed prompt the connection is dropped, so a late answer cannot be taken for the next
  // command's; the next call connects anew.
  if (!text) {
    close(fd_);
    fd_ = -1;
  }
  return text;
}

std::optional<std::vector<uint8_t>> QemuMonitor::Memory(uint32_t address, unsigned count) {
  const auto text = Command("xp /" + std::to_string(count) + "bx " + std::to_string(address));
  if (!text) return std::nullopt;
  const std::vector<unsigned> values = XpValues(*text);
  if (values.size() != count) return std::nullopt;
  return std::vector<uint8_t>(values.begin(), values.end());
}

std::optional<std::string> QemuMonitor::ScreenText() {
  const auto text = Command("xp /2000hx 0xb8000");
  if (!text) return std::nullopt;
  const std::vector<unsigned> cells = XpValues(*text);
  if (cells.size() != 2000) return std::nullopt;
  std::string screen;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The low byte is the character, the high byte its attribute: 0x0741 gives 'A'.
    const char c = char(cells[i] & 0xFF);
    screen += c >= 0x20 && c < 0x7F ? c : ' ';
    // The break comes after cells 79, 159 and so on, so a step's text that runs over a row's end
    // must contain it to match.
    if (i % 80 == 79) screen += '\n';
  }
  return screen;
}

// Only a reference to the steps is kept, so the vector must outlive the driver.
QemuDriver::QemuDriver(const fs::path& monitorSocket, const std::vector<QemuStep>& steps)
    : steps_(steps), monitor_(monitorSocket) {}

void QemuDriver::Poll() {
  const auto now = std::chrono::steady_clock::now();
  // The screen now and then: what a run that times out was showing.
  if (now - lastScreen_ > std::chrono::seconds(1)) {
    lastScreen_ = now;
    if (auto screen = monitor_.ScreenText()) screen_ = std::move(*screen);
  }
  if (done_ >= steps_.size()) return;
  if (now - last_ < PollEvery) return;
  last_ = now;
  const QemuStep& step = steps_[done_];
  if (step.HostWait) {
    // With the steps wait, text, wait, the third has one wait before it and fires once the guest's
    // count reaches 2.
    size_t waitsBefore = 0;
    for (size_t i = 0; i < done_; ++i) waitsBefore += steps_[i].HostWait;
    const auto count = monitor_.Memory(HostCount, 1);
    if (!count || (*count)[0] <= waitsBefore) return;
  } else {
    const auto screen = monitor_.ScreenText();
    if (!screen || screen->find(step.Text) == std::string::npos) return;
  }
  for (const std::string& command : step.Commands) {
    const auto answer = monitor_.Command(command);
    log_ += "monitor: " + command + (answer ? "\n" : " (no answer)\n");
  }
  // Sent last, so that the guest goes on only after the step's commands.
  if (step.HostWait) monitor_.Command("sendkey ret");
  ++done_;
}
