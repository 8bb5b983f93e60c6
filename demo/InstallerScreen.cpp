/*
 * Reads the installer's outcome from the text of captured DOS screens. InstallationCompleted is
 * the test for success; when it fails, LastMessage finds the screen and text of the last stop,
 * QuestionAsked looks at the cursor's row, and Advice turns the message into a hint. The matching
 * is by exact substrings, so a change in the installer's wording must be followed here.
 */
#include "demo/InstallerScreen.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* ClosingLines[] = {"Installation complete, You are back in DOS...",
                                        "Type KEL to execute the Kelvane system"};
constexpr const char* KeyWait = "Hit any key to continue...";

std::string Trimmed(std::string text) {
  // For a row of blanks find_first_not_of gives npos; min turns that into the full size, so the
  // result is empty.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

}  // namespace

std::string Advice(const std::string& message) {
  static const std::pair<const char*, const char*> Table[] = {
      {"400k free disk space required", "the demo mounts only drive C: (about 250 MB free): name a directory on C:"},
      {"Can`t create",
       "only the last part of the directory is made: its parent must exist and no file may have its name"},
      {"Copy NOT successful", "the installer could not copy itself into the master directory"},
      {"Unable to", "the payload could not be written out or run: check the file with kelbuild verify, rebuild"},
      {"Incompatible", "a configuration block marker is not where the build says: rebuild the distribution file"},
      {"must be in the current directory",
       "the installer did not find its own file: see the scratch drive with --keep"},
  };
  // The text may stand anywhere in the message, and the first entry that matches wins.
  for (const auto& [start, advice] : Table)
    if (message.find(start) != std::string::npos) return advice;
  return "see the screen above";
}

std::optional<std::pair<DosScreen, std::string>> LastMessage(const RunResult& result) {
  std::vector<const DosScreen*> screens;
  // Snapshot 0 is left out; the final screen goes last, so its message wins over earlier ones.
  for (size_t i = 1; i < result.Snapshots.size(); ++i) screens.push_back(&result.Snapshots[i]);
  screens.push_back(&result.Screen);
  std::optional<std::pair<DosScreen, std::string>> last;
  for (const DosScreen* screen : screens)
    if (screen->Row(DosRows - 1).find(KeyWait) != std::string::npos)
      last = std::make_pair(*screen, Trimmed(screen->Row(DosRows - 2)));
  return last;
}

std::string QuestionAsked(const DosScreen& screen) {
  const std::string row = screen.Row(screen.CursorRow < DosRows ? screen.CursorRow : DosRows - 1);
  if (row.find("master directory name?") != std::string::npos) return "for the directory";
  if (row.find("Can you see 4 X`s?") != std::string::npos) return "the color question";
  return {};
}

bool InstallationCompleted(const RunResult& result) {
  // The outcome is tested first, so ExitCode() is asked only of a run that exited.
  return result.Outcome == RunOutcome::Exited && result.ExitCode() == 0 && result.Screen.Contains(ClosingLines[0]) &&
         result.Screen.Contains(ClosingLines[1]);
}
