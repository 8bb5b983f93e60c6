/*
 * Ends the run on one of three signals after unlinking the temporary file on record. The record is
 * a folder descriptor and a name in two globals, which the handler reads without a lock. Whoever
 * changes them, through SetTemporaryFile or ForgetTemporaryFile, keeps an InterruptionsHeld alive
 * meanwhile.
 */
#include "kellzh/Interruption.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler only while the main program cannot change them (signals held).
int temporaryFolder = -1;
char temporaryName[NAME_MAX + 1];

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : Signals) sigaddset(&set, number);
  return set;
}

void Say(const char* text) { [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text, strlen(text)); }

// Only async-signal-safe calls from here on.
void OnSignal(int number) {
  Say(number == SIGINT    ? "kellzh: interrupted by Ctrl-C (SIGINT)"
      : number == SIGTERM ? "kellzh: interrupted by SIGTERM"
                          : "kellzh: interrupted by SIGHUP");
  if (temporaryFolder >= 0) {
    unlinkat(temporaryFolder, temporaryName, 0);
    Say("; the member being written is not kept");
  }
  Say("\n");
  // _exit runs no destructors and flushes no stdio buffers, neither of which a handler may do.
  // SIGHUP is 1, so it gives status 129.
  _exit(128 + number);
}

}  // namespace

void RemoveTemporaryFileOnInterruption() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // The other two signals wait while the handler runs, so a second one cannot cut the removal
  // short.
  action.sa_mask = SignalSet();
  for (const int number : Signals) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

InterruptionsHeld::InterruptionsHeld() {
  const sigset_t set = SignalSet();
  sigprocmask(SIG_BLOCK, &set, &before_);
}

InterruptionsHeld::~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void SetTemporaryFile(int folder, const char* name) {
  std::strncpy(temporaryName, name, NAME_MAX);
  // strncpy writes no closing 0 when the name fills all NAME_MAX bytes.
  temporaryName[NAME_MAX] = 0;
  temporaryFolder = folder;
}

void ForgetTemporaryFile() { temporaryFolder = -1; }
