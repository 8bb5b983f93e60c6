/*
 * Checks that an X server answers and runs the prepared DOSBox session in a window, turning
 * failures into a Problem with advice. PlayInWindow returns Done for an interrupted session too,
 * so its caller must ask Interruption() before it relies on the result.
 */
#include "demo/PlayMode.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "demo/DemoText.h"
#include "demo/Interruption.h"
#include "demo/XDisplay.h"
#include "host/FileIo.h"

Status CheckDisplay() {
  const char* display = std::getenv("DISPLAY");
  // A variable that is set but empty counts as not set.
  if (!display || !*display)
    return Problem("play mode needs a display, and $DISPLAY is not set",
                   "run it in a desktop session (or ssh -X); without a display, leave out --play");
  if (const std::string why = XServerProblem(display); !why.empty())
    return Problem(
        "play mode needs a display, and no X server answers at $DISPLAY=" + std::string(display) + ": " + why,
        "start the X server (or the ssh -X session) that $DISPLAY names, or leave out --play");
  return Status::Done();
}

Status PlayInWindow(DosBoxRun& run) {
  std::cout << "  DOSBox opens in a window with C:\\DOWNLOAD\\KELSW.EXE started. Answer its questions;\n"
               "  afterwards try DIR and KEL at the DOS prompt, and type EXIT to come back here.\n";
  std::cout.flush();
  // The last look before the window opens; a signal after this is seen when RunInWindow returns.
  if (Interruption()) return Status::Done();
  const int status = run.RunInWindow();
  if (Interruption() || status == 0) return Status::Done();
  const Result<FileBytes> log = ReadFile(run.Directory() / "dosbox.log");
  // If the log cannot be read, the reason for that takes its place in the message.
  const std::string text = log ? std::string(log->begin(), log->end()) : log.Message();
  return Problem("DOSBox ended with status " + std::to_string(status) + ":\n" +
                     (text.size() > 1500 ? text.substr(text.size() - 1500) : text),
                 "play mode needs a working X display ($DISPLAY=" + std::string(std::getenv("DISPLAY") ?: "") + ")");
}
