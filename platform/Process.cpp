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
  commandTail[1 + tail.Length] = '\r';
  const DosResult r = DosExecute(path, commandTail);
  Platform.DosErrorStatus = r.Failed ? r.Value : 0;
}

FileName ProgramPath() {
  const uint16_t prefix = MachinePrefixSegment();
  const uint16_t environment = uint16_t(MachineFarByte(prefix, 0x2C) | MachineFarByte(prefix, 0x2D) << 8);
  // Strings end at a double zero; then a count word, then the path.
  uint16_t at = 0;
  while ((MachineFarByte(environment, at) || MachineFarByte(environment, uint16_t(at + 1))) && at < 0x7FFF) ++at;
  at = uint16_t(at + 4);
  FileName path;
  path.Length = 0;
  for (char c; (c = char(MachineFarByte(environment, at))) != 0 && path.Length < path.Capacity(); ++at)
    path.Append(c);
  return path;
}

uint16_t ChildExitCode() { return DosChildExitCode(); }

void EndProgram(uint8_t code) {
  MachineRestoreHooks();
  DosTerminate(code);
}
