#pragma once
// What the tests on QEMU's DOSes share: the check that DOS never asked the user anything,
// and where a stop's message stands.

#include <string>
#include <string_view>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/DosTest.h"

namespace qemutest {

namespace fs = std::filesystem;

// Empty when no screen of the run (the end, the snapshots) shows a question or message of
// the DOS's own critical-error or break handling (FreeDOS's, FreeCOM's, MS-DOS's); else the
// first such line.
std::string DosPromptShown(const RunResult& result);

// The bottom message of a stop as the installer centres it on row 24.
std::string StopRow(const std::string& message);

}  // namespace qemutest
