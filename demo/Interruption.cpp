#include "demo/Interruption.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::atomic<int> caught{0};
int wakeUp[2] = {-1, -1};

void OnSignal(int number) {
  caught.store(number);
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeUp[1], &byte, 1);
}

// The rig starts DOSBox (under timeout) in a process group of its own, out of reach of
// the terminal's Ctrl-C: end the groups of all our children.
void EndChildren() {
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent != self) continue;
    if (getpgid(pid_t(pid)) == pid_t(pid)) kill(-pid_t(pid), SIGTERM);
    kill(pid_t(pid), SIGTERM);
  }
  closedir(proc);
}

}  // namespace

void CatchInterruptions() {
  if (pipe2(wakeUp, O_CLOEXEC) != 0) return;
  std::thread([] {
    char byte;
    while (read(wakeUp[0], &byte, 1) == 1) EndChildren();
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

int Interruption() { return caught.load(); }
