#pragma once
// The installation from start-up to exit; ends the program.
[[noreturn]] void RunInstallation();
