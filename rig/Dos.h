#pragma once
// The DOSes the rig runs programs on.

#include <string>

// Debian's DOSBox 0.74-3, DOSBox-X from the npm package emulators, and on QEMU the FreeDOS
// diskette and the MS-DOS 4.00 diskette.
enum class Dos { DosBox, DosBoxX, FreeDos, MsDos };
const char* DosName(Dos dos);

// Empty when runs on this DOS can work here, else why not (for GTEST_SKIP).
std::string DosMissing(Dos dos);
