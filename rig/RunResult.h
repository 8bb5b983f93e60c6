#pragma once
// What one run of a DOS program left behind, as every backend reports it: how it ended,
// the counts RIG.COM kept, the final screen and one screen per key wait.

#include <cstdint>
#include <string>
#include <vector>

#include "rig/Dos.h"
#include "rig/ScreenView.h"

enum class RunOutcome {
  Exited,      // the program ended by itself (ExitCode, TerminationType)
  ExecFailed,  // 4B00h failed (ExecError)
  OutOfKeys,   // the program waited for a key with the script used up; the rig ended it
  TimedOut,    // the emulator was killed; no result
  RigFailed,   // no usable result file (see Log)
};
const char* OutcomeName(RunOutcome outcome);

struct RunResult {
  ::Dos Dos = ::Dos::DosBox;
  RunOutcome Outcome = RunOutcome::RigFailed;
  uint16_t ExecError = 0;  // AX of a failed 4B00h
  uint16_t ExitWord = 0;   // 4Dh: termination type high, exit code low
  uint8_t ExitCode() const { return uint8_t(ExitWord); }
  uint8_t TerminationType() const { return uint8_t(ExitWord >> 8); }
  // Out of keys inside a DOS console read: DOSBox then hangs or crashes; the run kills it
  // two seconds after the result is complete.
  bool OutOfKeysInDosRead = false;
  bool DefaultCtrlC = false;  // the program invoked the INT 23h it inherited (exit code 3)
  int BurstsReleased = 0;
  int KeysRead = 0;
  int BreaksRaised = 0;
  int LargestFreeAfterSqueeze = -1;  // paragraphs
  int VectorsChanged = -1;           // left changed by the program (22h-24h not counted)
  uint8_t BiosBreakFlag = 0;         // byte 0040:0071 after the program (bit 7: a Ctrl-Break pending)
  DosScreen Screen;                  // when the program had ended
  // Snapshots[i]: the screen when the program waited and burst i was released.
  std::vector<DosScreen> Snapshots;
  // How the emulator's process ended (timeout's status around it): 0 for DOSBox and the
  // DOSBox-X runner; 1 for QEMU ended by the rig's QUIT.COM; 124, 137: killed at the time
  // limit; 139: crashed.
  int EmulatorStatus = -1;
  int HostStepsDone = 0;  // QEMU: the monitor steps that were done
  double Seconds = 0;
  std::string Log;  // what the emulator printed

  // Outcome, exit code, keys, and the final screen in plain text with row numbers: for
  // SCOPED_TRACE or an EXPECT message.
  std::string Describe() const;
};
