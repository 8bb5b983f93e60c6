/*
 * Scans a run's captured screens for DOS prompts and builds the padded row a stop message is
 * compared with.
 */
#include "tests/qemu/QemuSupport.h"

namespace qemutest {

std::string DosPromptShown(const RunResult& result) {
  // FreeCOM's, MS-DOS's and the kernels' words for a critical error or a break.
  static const char* const words[] = {"(A)bort",         "(R)etry",         "(I)gnore",      "(F)ail",
                                      "Abort, Retry",    "general failure", "Error writing", "Error reading",
                                      "Insert diskette", "Terminate batch"};
  auto check = [](const DosScreen& screen) -> std::string {
    // List order decides, not screen position: an earlier word wins even when its row is lower.
    for (const char* word : words) {
      const int row = screen.FindRow(word);
      if (row >= 0) return screen.Row(row);
    }
    return {};
  };
  // Snapshots go first, so a prompt gone from the final screen still counts.
  for (const DosScreen& snapshot : result.Snapshots)
    if (std::string shown = check(snapshot); !shown.empty()) return shown;
  return check(result.Screen);
}

// Columns count from 1: column 21 gives 20 spaces.
std::string StopRow(const std::string& message) { return std::string(e2e::MessageColumn(message) - 1, ' ') + message; }

}  // namespace qemutest
