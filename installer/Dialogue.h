#pragma once
// The screen dialogue: the message area on rows 24 and 25, the stop, the colour check.

#include "platform/Text.h"

// Shows the message with a bell and "Hit any key to continue...", takes one key (and a
// second code waiting behind it), then blanks both rows. Leaves the cursor at (1, 24)
// and the attribute 15.
void ShowAndWait(const Text<255>& message);
[[noreturn]] void FatalStop(const Text<255>& message);
[[noreturn]] void FatalStop(const char* message);

// Shows four X's in four colours and asks whether all can be seen; if not, the product
// gets the all-white colour set.
void ColourCheck();
