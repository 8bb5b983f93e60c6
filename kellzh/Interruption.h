#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP while x writes files: the temporary file being
// written is removed and kellzh ends at once with 128 + the signal (130 for Ctrl-C, 143
// for SIGTERM), saying so on stderr. Members already renamed into place are whole and
// stay. A signal that was ignored when kellzh started (nohup, a background job) stays
// ignored.

#include <signal.h>

// Installs the handlers; x calls it once, before its first file.
void RemoveTemporaryFileOnInterruption();

// Holds the signals back while the temporary file changes hands (created, renamed into
// place or removed), so that the handler never sees half of a change.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  sigset_t before_;
};

// The temporary file a signal removes: `name` in the folder open as `folder`. With
// interruptions held.
void SetTemporaryFile(int folder, const char* name);
// No temporary file any more (it was renamed into place or removed). With interruptions held.
void ForgetTemporaryFile();
