// dosscreen RESULTFILE [--plain] [--snapshot N]: prints the DOS screen a rig run left.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/CommandLine.h"
#include "host/TerminalColour.h"
#include "rig/RigFiles.h"

namespace {

const ToolDescription Tool = {
    "dosscreen",
    "RESULTFILE [--plain] [--snapshot N] [--rows]",
    "Prints the DOS screen that a DOSBox rig run left in its result file (rig/RIG.OUT in a\n"
    "kept run's folder): CP437 as UTF-8, the text colours as ANSI colours on a terminal.\n",
    {
        {"plain", 0, nullptr, "no colours (also when NO_COLOR is set, TERM=dumb or not a terminal)"},
        {"snapshot", 0, "N", "the screen at key wait N (0 is the first) instead of the final one"},
        {"rows", 0, nullptr, "row numbers and the cursor position"},
    },
};

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  // A negative status means the run goes on; 0 or more is already the exit code.
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() != 1)
    return UsageError(Tool, line.Operands.empty() ? "no result file named" : "one result file at a time");
  // -1 stands for no --snapshot and picks the final screen below. The user can't ask for it, since
  // negative numbers are refused.
  int snapshot = -1;
  if (const auto value = line.Value("snapshot")) {
    size_t used = 0;
    try {
      snapshot = std::stoi(*value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stoi stops at the first character it can't take, so the count must cover the whole text:
    // "2x" gives 2 with one of two characters used and is refused. Text with no number, or one too
    // big for int, throws and arrives here with used at 0.
    if (used == 0 || used != value->size() || snapshot < 0)
      return UsageError(Tool, "--snapshot needs a number from 0 on, not \"" + *value + "\"");
  }
  const std::string file = line.Operands.front();
  RunResult result;
  if (!ReadResultFile(file, result)) {
    std::fprintf(stderr, "dosscreen: %s is not a rig result file\n", file.c_str());
    return 1;
  }
  // The size is cast to int so that -1 compares as less; beside an unsigned size it would turn
  // into a huge number and fail here. With two snapshots, 0 and 1 pass and 2 is refused.
  if (snapshot >= int(result.Snapshots.size())) {
    std::fprintf(stderr, "dosscreen: %s holds %zu snapshot%s (0 to %zu)\n", file.c_str(), result.Snapshots.size(),
                 result.Snapshots.size() == 1 ? "" : "s", result.Snapshots.size() ? result.Snapshots.size() - 1 : 0);
    return 1;
  }
  const DosScreen& screen = snapshot >= 0 ? result.Snapshots[size_t(snapshot)] : result.Screen;
  const bool rows = line.Has("rows");
  std::cout << RenderScreen(screen,
                            {.Colour = UseColour(stdout, line.Has("plain")), .RowNumbers = rows, .Cursor = rows});
  return 0;
}
