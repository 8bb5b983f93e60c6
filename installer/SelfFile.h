#pragma once
#include "platform/Text.h"

// What reading the installer's own file showed against the build's values: its size and
// FileSum (layout/SelfCheck.h).
enum class SelfFileVerdict : uint8_t {
  Whole,
  Damaged,  // read to its end: cut short, grown, changed, or another file of that name
  NotRead,  // could not be opened, read to its end or closed (no memory, a directory of
            // that name, a diskette taken out): nothing is known, and nothing is blamed
};
SelfFileVerdict CheckSelfFile(const FileName& name);
