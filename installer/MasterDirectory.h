#pragma once
#include "platform/Text.h"

constexpr int32_t MinFreeBytes = 400000;

// A copy with only "a" to "z" raised to "A" to "Z".
Text<255> UpperCase(const Text<255>& text);

// Suggests a directory, asks until the named drive has room, makes the directory and
// enters it; stops the installation when it cannot be entered.
void ChooseMasterDirectory();
