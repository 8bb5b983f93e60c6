/*
 * Puts a run's result into readable text: a summary line, the largest free block when known, the
 * end of the emulator's log after a timeout or a rig failure, and the DOS screen.
 */
#include "rig/RunResult.h"

#include <cstdio>

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Exited:
      return "exited";
    case RunOutcome::ExecFailed:
      return "exec failed";
    case RunOutcome::OutOfKeys:
      return "out of keys";
    case RunOutcome::TimedOut:
      return "timed out";
    case RunOutcome::RigFailed:
      return "rig failed";
  }
  // Reached only by a value outside the enumerators above.
  return "?";
}

std::string RunResult::Describe() const {
  char line[256];
  std::snprintf(line, sizeof line,
                "%s run: %s; exit code %u (type %u), exec AX %04X; %d bursts released, %d keys "
                "read, %d Ctrl-Break; emulator status %d, %.2f s\n",
                DosName(Dos), OutcomeName(Outcome), ExitCode(), TerminationType(), ExecError, BurstsReleased, KeysRead,
                BreaksRaised, EmulatorStatus, Seconds);
  std::string text = line;
  // A result of -1 means that no free block was reported, and the line is left out.
  if (LargestFreeAfterSqueeze >= 0) {
    std::snprintf(line, sizeof line, "largest free block after the squeeze: %04Xh paragraphs\n",
                  unsigned(LargestFreeAfterSqueeze));
    text += line;
  }
  if (Outcome == RunOutcome::TimedOut || Outcome == RunOutcome::RigFailed) {
    text += "emulator output (end):\n";
    // Of a log of 2500 characters, the last 2000 are kept.
    text += Log.size() > 2000 ? Log.substr(Log.size() - 2000) : Log;
    // A timeout ends here without the screen; a rig failure goes on to show it.
    if (Outcome == RunOutcome::TimedOut) return text;
  }
  text += "DOS screen:\n";
  text += RenderScreen(Screen, {.Colour = false, .RowNumbers = true, .Cursor = true});
  return text;
}
