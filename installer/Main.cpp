/*
 * Hands the program's entry point straight to the installation, which does not return.
 */
#include "installer/Installation.h"

extern "C" void ProgramMain() { RunInstallation(); }
