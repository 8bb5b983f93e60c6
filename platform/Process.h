#pragma once
// The program's life: start-up, running a child program, the end.

#include "platform/Files.h"
#include "platform/Text.h"

// Installs the interrupt hooks and sets up the heap; every program calls it first.
void PlatformStart();

// Runs a program (4B00h) with a command tail of up to 126 characters and a copy of the
// environment; sets the DOS error status (0 when DOS loaded and started the program).
void Execute(const FileName& name, const Text<126>& tail);
uint16_t ChildExitCode();  // termination type in the high byte, exit code in the low

// The program's own file, as DOS put it behind the environment strings.
FileName ProgramPath();

// DOS hands a program the name it was started by (FreeDOS and DOSBox the full path,
// MS-DOS 4.00 the name as given to 4B00h, so a relative one holds only in the directory
// it was started from), at most 127 characters and the zero (its path buffers hold 128
// bytes); the master directory may make it longer than a FileName.
constexpr uint8_t ProgramPathMax = 127;

// Opens the program's own file in the file mode through the whole of that path, never a
// cut one: a longer path fails with 3 (path not found). The variable is assigned to the
// first 79 characters.
void OpenProgramFile(FileVar& file);

// Puts the interrupt vectors back and ends the program.
[[noreturn]] void EndProgram(uint8_t code);
