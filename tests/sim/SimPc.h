#pragma once
// The simulated PC: an in-memory machine under the seam of platform/Machine.h, and the
// controls a test uses to set it up, run a program on it and look at what it left.
//
// One machine per test process; SimReset() makes a fresh one. Positions are zero-based,
// row first where a cell is named (as DosScreen of the DOSBox rig does). Paths given to the
// controls are DOS paths ("C:\\SUB\\A.TXT"; without a drive they mean the current one).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig/KeyScript.h"

#include "platform/Machine.h"

// ---- Machine ----

// Everything back to the start: screen blank in attribute 07h, cursor home, no keys, only
// drive C: (ready, empty, DOSBox's default free space), current C:\, clock at SimDefaultClock,
// no programs registered, no faults, 647,168 bytes (632 KB) of free memory.
void SimReset();

constexpr uint16_t SimDosDate(int year, int month, int day) { return uint16_t((year - 1980) << 9 | month << 5 | day); }
constexpr uint16_t SimDosTime(int hour, int minute, int second) {
  return uint16_t(hour << 11 | minute << 5 | second / 2);
}
// The clock that stamps created and written files.
void SimSetClock(uint16_t date, uint16_t time);
constexpr uint32_t SimDefaultClock = uint32_t(SimDosDate(1995, 6, 15)) << 16 | SimDosTime(12, 0, 0);

// ---- Screen ----

constexpr int SimColumns = 80;
constexpr int SimRows = 25;

struct SimScreen {
  // Character and attribute per cell, row by row, as at B800:0000.
  std::array<uint8_t, SimColumns * SimRows * 2> Cells{};
  uint8_t CursorColumn = 0;
  uint8_t CursorRow = 0;

  uint8_t Char(int row, int column) const { return Cells[(row * SimColumns + column) * 2]; }
  uint8_t Attribute(int row, int column) const { return Cells[(row * SimColumns + column) * 2 + 1]; }
  std::string Row(int row) const;                           // without trailing blanks
  std::string Text(int row, int column, int length) const;  // as it is
  int FindRow(std::string_view text) const;                 // first row holding it, or -1
  bool Contains(std::string_view text) const { return FindRow(text) >= 0; }
  std::string Dump() const;  // all rows numbered, for failure messages
};

const SimScreen& SimScreenNow();
int SimBellCount();
// How a teletype scroll (console output at the bottom row) fills the new line: with the
// attribute of the cell under the cursor, as the IBM BIOS does (the default), or with
// 07h always, as DOSBox does.
void SimSetTeletypeFill07(bool fill07);

// ---- Keyboard ----

// Key words and bursts as the DOSBox rig writes them (rig/KeyScript.h):
// {Enter} {Esc} {Break} {Ctrl-A} {F1} {scan:3B} {key:1C0D} and so on.
namespace SimKey = Key;
using SimBurst = Burst;
inline SimBurst SimKeys(std::string_view text) { return Keys(text); }

// The key script. The first burst is typed ahead before the program starts; each later
// one becomes available when the program reads a key with the one before used up. A
// read with the whole script used up ends the run (SimEnd::OutOfKeys).
void SimType(SimBurst burst);
void SimType(std::string_view keys);
size_t SimKeysLeft();  // entries not yet read, all bursts
// The screen each time the program waited with its burst used up (also at the last,
// unanswered wait), in order.
const std::vector<SimScreen>& SimSnapshots();

// ---- Drives and files ----

enum class SimDriveState { Absent, Ready, NotReady };
// A drive that comes into being starts with an empty root and DOSBox's default free space
// (127 sectors per cluster, 4031 free of 16383 clusters, 512 bytes per sector). A drive
// made absent loses its tree.
void SimSetDrive(char drive, SimDriveState state);
void SimSetWriteProtected(char drive, bool on);
void SimSetVolumeLabel(char drive, std::string_view label);  // "" for none
void SimSetCurrentDrive(char drive);
void SimSetCurrentDir(std::string_view path);  // "D:\\SUB" sets D:'s

// Free space as 36h tells it. Exact bytes when some 36h answer multiplies to them
// (512 bytes per sector first, then other powers of two, 1 to 255 sectors per cluster),
// else the nearest figure below. Writes use up whole clusters, deletions give them back.
void SimSetFreeBytes(char drive, uint32_t bytes);
// The raw 36h answer, for overflowing products; writes still take its clusters.
void SimSetDiskSpace(char drive, DiskSpace space);
uint32_t SimFreeBytes(char drive);  // as the current 36h answer multiplies out (64-bit safe)
// The drive fills up after this many more bytes have been written to it, whatever 36h says.
void SimSetDiskFullAfter(char drive, uint32_t bytes);

struct SimEntry {
  bool Directory = false;
  uint8_t Attributes = 0;
  uint16_t Date = 0;
  uint16_t Time = 0;
  std::string Bytes;
};

// Setup and inspection of the trees: no trace, no faults, no free space used. Missing
// parent directories are made.
void SimMakeDir(std::string_view path);
void SimWriteFile(std::string_view path, std::string_view bytes, uint8_t attributes = 0x20);
void SimWriteFile(std::string_view path, std::string_view bytes, uint8_t attributes, uint16_t date, uint16_t time);
void SimSetAttributes(std::string_view path, uint8_t attributes);
void SimSetStamp(std::string_view path, uint16_t date, uint16_t time);
std::optional<SimEntry> SimFind(std::string_view path);
bool SimFileExists(std::string_view path);  // a file, not a directory
// The file's bytes; throws std::out_of_range when there is no such file.
std::string SimFileBytes(std::string_view path);
// The names in a directory, in directory order ("." and ".." left out).
std::vector<std::string> SimDirNames(std::string_view path);
std::string SimCurrentDir(char drive);  // "C:\\SUB"

// ---- Programs ----

struct SimProgram {
  std::function<void()> Main;
  uint32_t MemoryNeed = 65536;  // bytes DOS must find free to load it
  uint32_t HeapSize = 34000;    // what MachineHeapMemory hands out
};

enum class SimEnd {
  Exited,             // 4Ch
  CtrlC,              // INT 23h: the program's hook (type 0) or DOS's default (type 1)
  OutOfKeys,          // a key read with the key script used up
  Returned,           // a program body returned without ending the program: a test bug
  CriticalUnhandled,  // a critical error with no INT 24h hook at all: DOS would ask
};
const char* SimEndName(SimEnd end);

struct SimProcessEnd {
  std::string Path;  // canonical program file name
  std::string Tail;  // the command tail's characters
  SimEnd End = SimEnd::Exited;
  uint8_t ExitCode = 0;
  uint8_t Type = 0;  // 4Dh's AH
  bool HooksInstalled = false;
  bool HooksRestored = true;  // not left installed at the end
};

struct SimRun : SimProcessEnd {
  std::string Detail;                   // what went wrong for OutOfKeys, Returned, CriticalUnhandled
  std::vector<SimProcessEnd> Children;  // every child run, in the order they ended
};

// The name a child finds behind its environment: the full path DOS resolved (DOSBox,
// DOSBox-X and FreeDOS; the default) or, as MS-DOS 4.00 does, the name exactly as given to
// 4B00h ("CHILD.EXE", "sub\\..\\child.exe").
void SimSetExecNameAsGiven(bool asGiven);

// Runs a program as the first process: a fresh prefix, environment, heap, zeroed
// PlatformState and no hooks. Ends with the program, or with the run for OutOfKeys,
// Returned and CriticalUnhandled, wherever in the children that happened.
SimRun SimRunProgram(std::string_view path, SimProgram program);
SimRun SimRunProgram(std::function<void()> main);  // as C:\PROGRAM.EXE
// 4B00h runs this body when the name resolves to an existing file with this canonical
// name ("C:\\KEL\\X.EXE"). An existing file that is not registered fails with 11.
void SimRegisterProgram(std::string_view path, SimProgram program);
// Conventional memory free before the first program is loaded. Each running program holds
// its MemoryNeed; 4B00h fails with 8 when the child's does not fit in what is left.
void SimSetFreeMemory(uint32_t bytes);
void SimSetEnvironment(std::vector<std::string> strings);  // default {"COMSPEC=C:\\COMMAND.COM"}

// ---- Faults and trace ----

// Files each program may have open at once besides the five standard handles (default 15).
void SimSetHandleLimit(int files);
// Every read (3Fh) or write (40h) on a handle of this file fails with 'error'.
void SimFailFileIo(std::string_view path, uint8_t function, uint16_t error);
// The nth (1-based) call of DOS function 'function' (AH) in the run fails with 'error',
// without doing anything. For 36h the error is the AX answered.
void SimFailCall(uint8_t function, int nth, uint16_t error);
// The nth (1-based) read (3Fh) or write (40h) of the run moves at most 'bytes' bytes of a
// file, with the carry clear: a short read, or a write that found the disk full.
void SimShortTransfer(uint8_t function, int nth, uint16_t bytes);
// Ctrl-Break pressed while the DOS call at this 1-based place of the trace runs: INT 1Bh
// goes to the innermost program that hooked it, as a key's break does. 0 for none.
void SimBreakAtCall(size_t place);

struct SimCall {
  uint8_t Function = 0;  // AH
  uint8_t Sub = 0;       // AL where it selects something (3Dh access, 42h origin, 57h)
  int Nth = 0;           // this function's count in the run, 1-based
  int Depth = 0;         // 0 for the first program, 1 for its child, ...
  std::string Name;      // the name passed, as passed
  std::string Path;      // the canonical name, for names and file handles ("" if none)
  int Handle = -1;
  bool Failed = false;
  uint16_t Value = 0;  // AX
};
// Every DOS call of the run through the last SimRunProgram, in order.
const std::vector<SimCall>& SimTrace();
