/*
 * Copies the end of one file into a new one and erases files, for the stages that install and
 * unpack. Failures stay pending while the copy runs and are moved into IoStatus at the end, so
 * callers look only there.
 */
#include "installer/TailCopy.h"

#include "platform/Files.h"
#include "platform/Heap.h"

int16_t IoStatus;

namespace {

// Closes files after a failure, keeping the failure as the result.
void CloseKeepingFailure(FileVar& file) {
  // Takes the code first so that the close starts without it, then puts it back for CopyTail to
  // report.
  const uint16_t failure = TakeIoResult();
  CloseFile(file);
  SetIoResult(failure);
}

void Copy(FileVar& source, FileVar& destination, void* buffer, uint16_t size) {
  for (;;) {
    uint16_t count;
    ReadBlock(source, buffer, size, &count);
    if (PendingIoResult()) break;
    WriteBlock(destination, buffer, count, nullptr);
    if (PendingIoResult() || count == 0) break;
  }
}

}  // namespace

void CopyTail(const FileName& source, const FileName& destination, uint16_t offset) {
  IoStatus = 0;
  // Creating the destination would empty the source if both were one file.
  if (ExpandName(source) == ExpandName(destination)) return;

  // Halves the buffer until it fits: with 20,000 bytes free, 32,768 becomes 16,384. It reaches 0
  // only when nothing is free.
  uint16_t size = CopyBufferMax;
  while (size > LargestFreeBlock()) size /= 2;
  void* buffer = nullptr;
  if (size == 0) {
    SetIoResult(NoMemory);
  } else {
    buffer = HeapAllocate(size);
    FileVar from, to;
    AssignFile(from, source);
    AssignFile(to, destination);
    SetFileMode(FileModeReadOnly);
    OpenFile(from, 1);
    SetFileMode(FileModeReadWrite);
    if (from.State == FileState::Open) {
      SeekFile(from, offset);
      const uint32_t stamp = GetFileStamp(from);
      CreateFile(to, 1);
      if (PendingIoResult()) {
        CloseKeepingFailure(from);
      } else {
        Copy(from, to, buffer, size);
        if (PendingIoResult()) {
          CloseKeepingFailure(from);
          CloseKeepingFailure(to);
        } else {
          CloseFile(from);
          (void)TakeIoResult();
          // Set after the last write, which would otherwise leave the copy with the current time.
          SetFileStamp(to, stamp);
          CloseFile(to);
        }
      }
    }
  }
  IoStatus = int16_t(TakeIoResult());
  if (size > 0) HeapRelease(buffer);
}

void EraseByName(const FileName& name) {
  FileVar file;
  AssignFile(file, name);
  EraseFile(file);
  // Overwrites IoStatus, so the result of an earlier copy must be looked at before this call.
  IoStatus = int16_t(TakeIoResult());
}
