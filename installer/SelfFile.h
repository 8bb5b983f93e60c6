#pragma once
#include "platform/Text.h"

// Reads the installer's own file and checks it against the build's values: its size and
// FileSum (layout/SelfCheck.h). False for a file cut short, grown, damaged, or another
// file of the same name; also when it cannot be read.
bool SelfFileIsWhole(const FileName& name);
