// Drives and directories: free space, find first, make and change directory.

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/PlatformState.h"

namespace {

// DOS keeps the address of this area after the call that sets it, so it must outlive FindFirst and
// cannot be on its stack.
FindData TransferArea;

uint8_t UpperLetter(char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c); }

}  // namespace

int32_t DiskFree(uint8_t drive) {
  const DiskSpace space = DosFreeSpace(drive);
  if (space.SectorsPerCluster == 0xFFFF) return -1;
  uint32_t bytes;
  if (__builtin_mul_overflow(uint32_t(space.SectorsPerCluster) * space.BytesPerSector, uint32_t(space.FreeClusters),
                             &bytes) ||
      bytes > 0x7FFFFFFFu)
    return 0x7FFFFFFF;
  return int32_t(bytes);
}

void FindFirst(const FileName& name, uint8_t attributes) {
  char path[FileName::Capacity() + 1];
  name.CopyTo(path);
  // The find writes its entry to the current transfer area, so this has to come first.
  DosSetTransferArea(&TransferArea);
  const DosResult r = DosFindFirst(path, attributes);
  Platform.DosErrorStatus = r.Failed ? r.Value : 0;
}

void MakeDir(const FileName& name) {
  char path[FileName::Capacity() + 1];
  name.CopyTo(path);
  const DosResult r = DosMakeDir(path);
  if (r.Failed) SetIoResult(r.Value);
}

void ChangeDir(const FileName& name) {
  if (name.Length >= 2 && name[1] == ':') {
    const uint8_t drive = uint8_t(UpperLetter(name[0]) - 'A');
    (void)DosSelectDrive(drive);
    // Whether the selection worked is learned by asking for the current drive again.
    if (DosCurrentDrive() != drive) return SetIoResult(IoInvalidDrive);
    if (name.Length == 2) return;
  }
  char path[FileName::Capacity() + 1];
  name.CopyTo(path);
  const DosResult r = DosChangeDir(path);
  if (r.Failed) SetIoResult(r.Value);
}

FileName ExpandName(const FileName& name) {
  // The drive, then a path that starts with a backslash; long enough for a 79-character
  // name behind a 64-character current directory.
  Text<255> path;
  path.Length = 0;
  char drive;
  uint8_t rest = 0;
  if (name.Length >= 2 && name[1] == ':') {
    drive = char(UpperLetter(name[0]));
    rest = 2;
  } else {
    drive = char('A' + DosCurrentDrive());
  }
  // The length is tested first, so a bare "C:" never reads past its end.
  if (rest == name.Length || name[rest] != '\\') {
    char current[64];
    // DOS counts drives from 1 here and leaves out the leading backslash; the root gives an empty
    // string. With GAMES current, KEL.EXE becomes \GAMES\KEL.EXE.
    const DosResult r = DosCurrentDir(uint8_t(drive - 'A' + 1), current);
    path.Append('\\');
    if (!r.Failed && current[0]) path.Append(current).Append('\\');
  }
  for (uint8_t i = rest; i < name.Length; ++i) path.Append(name[i]);

  // Walk the components: "." goes, ".." takes the one before it with it, never above
  // the root; an empty last component keeps its trailing backslash.
  Text<255> full;
  full.Length = 0;
  full.Append(drive).Append(':');
  uint16_t i = 0;
  while (i < path.Length) {
    // 'i' stands on a backslash, so the component starts one further and ends before the next
    // backslash or at the end of the path.
    uint16_t end = uint16_t(i + 1);
    while (end < path.Length && path[uint8_t(end)] != '\\') ++end;
    const uint16_t size = uint16_t(end - i - 1);
    const char* component = path.Chars + i + 1;
    if (size == 1 && component[0] == '.') {
    } else if (size == 2 && component[0] == '.' && component[1] == '.') {
      while (full.Length > 2 && full.Chars[full.Length - 1] != '\\') --full.Length;
      // The loop removed the last name; this takes its backslash. C:\A\B becomes C:\A, while the
      // length test protects the drive and colon.
      if (full.Length > 2) --full.Length;
    } else {
      full.Append('\\');
      TextAppend(&full.Length, full.Capacity(), component, size);
    }
    i = end;
  }
  // When no component is left, "C:" alone would mean the current directory, so the root's
  // backslash is added.
  if (full.Chars[full.Length - 1] == ':') full.Append('\\');
  for (uint8_t k = 0; k < full.Length; ++k) full.Chars[k] = char(UpperLetter(full.Chars[k]));
  return FileName(full);
}
