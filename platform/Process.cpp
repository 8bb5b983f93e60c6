/*
 * Brings a program up, runs child programs for it, finds its own file and shuts it down.
 * PlatformStart comes first: it sets the nonzero defaults in the shared Platform state, hooks the
 * interrupts and builds the heap. ProgramPath and OpenProgramFile both read the path behind the
 * environment strings, and EndProgram undoes the hooks before it leaves.
 */
#include "platform/Process.h"

#include "platform/Files.h"
#include "platform/Heap.h"
#include "platform/Machine.h"
#include "platform/PlatformState.h"

PlatformState Platform;

void PlatformStart() {
  Platform.FileMode = FileModeReadWrite;
  Platform.TextAttribute = 7;
  MachineInstallHooks();
  HeapStart(MachineHeapMemory());
}

void Execute(const FileName& name, const Text<126>& tail) {
  char path[FileName::Capacity() + 1];
  name.CopyTo(path);
  uint8_t commandTail[1 + 126 + 1];
  commandTail[0] = tail.Length;
  for (uint8_t i = 0; i < tail.Length; ++i) commandTail[1 + i] = uint8_t(tail[i]);
  // The carriage return ends the tail but is not counted: "/X" becomes 2, '/', 'X', 0Dh.
  commandTail[1 + tail.Length] = '\r';
  const DosResult r = DosExecute(path, commandTail);
  Platform.DosErrorStatus = r.Failed ? r.Value : 0;
}

namespace {

// Copies the program's path into 'path' (capacity + 1 bytes, zero-terminated); returns
// its whole length, which may exceed the capacity.
uint16_t CopyProgramPath(char* path, uint16_t capacity) {
  const uint16_t prefix = MachinePrefixSegment();
  const uint16_t environment = uint16_t(MachineFarByte(prefix, 0x2C) | MachineFarByte(prefix, 0x2D) << 8);
  // Strings end at a double zero; then a count word, then the path.
  uint16_t at = 0;
  while ((MachineFarByte(environment, at) || MachineFarByte(environment, uint16_t(at + 1))) && at < 0x7FFF) ++at;
  // Skips the two zeros and the count word.
  at = uint16_t(at + 4);
  uint16_t length = 0;
  for (char c; (c = char(MachineFarByte(environment, uint16_t(at + length)))) != 0 && length < 0x100; ++length)
    if (length < capacity) path[length] = c;
  // A cut path stays terminated: length 130 with capacity 127 puts the zero at path[127].
  path[length < capacity ? length : capacity] = 0;
  return length;
}

}  // namespace

FileName ProgramPath() {
  char path[FileName::Capacity() + 1];
  CopyProgramPath(path, FileName::Capacity());
  return FileName(path);
}

void OpenProgramFile(FileVar& file) {
  char path[ProgramPathMax + 1];
  const uint16_t length = CopyProgramPath(path, ProgramPathMax);
  AssignFile(file, FileName(path));
  if (length > ProgramPathMax) return SetIoResult(3);
  OpenFilePath(file, path, 1);
}

uint16_t ChildExitCode() { return DosChildExitCode(); }

void EndProgram(uint8_t code) {
  // Must come first: a vector left in place would point into memory that DOS frees.
  MachineRestoreHooks();
  DosTerminate(code);
}
