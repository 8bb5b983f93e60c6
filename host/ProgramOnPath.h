// Whether a program can be started by its name: an executable of that name in one of
// the folders of $PATH (or /usr/bin and /bin when PATH is unset).
#pragma once

#include <string_view>

bool ProgramOnPath(std::string_view name);
