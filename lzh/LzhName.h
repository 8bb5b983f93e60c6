#pragma once
// Member names the extractor may create: a plain DOS 8.3 file name in the current
// directory. No drive, no path separator, not "." or "..", no control characters, no
// blank and none of * ? " < > | + = ; , [ ] (which DOS does not allow in a file name),
// a base of 1-8 characters and an optional extension of 1-3 after a single dot, and not
// a DOS device (CON, PRN, AUX, NUL, CLOCK$, COM1-9, LPT1-9, with or without extension).

#include <stdint.h>

[[nodiscard]] bool IsSafeMemberName(const char* name, uint8_t length);
