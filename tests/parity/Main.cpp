// One scenario as a DOS program; CMakeLists.txt names it.
#include "tests/parity/Scenarios.h"

extern "C" void ProgramMain() { PARITY_SCENARIO(); }
