// Whether a host program colours what it writes: only on a terminal, never when the
// user asked for plain output, set NO_COLOR (to anything but empty) or has TERM=dumb.
#pragma once

#include <cstdio>

bool UseColour(FILE* stream, bool plainRequested = false);
