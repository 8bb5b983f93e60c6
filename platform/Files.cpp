#include "platform/Files.h"

#include "platform/Machine.h"
#include "platform/PlatformState.h"

namespace {

// A later failure replaces an earlier code that was not fetched.
void Fail(uint16_t code) { Platform.PendingIoResult = code; }

// Tests the variable's state; a closed or unassigned file fails with 103 or 102.
bool IsOpen(const FileVar& file) {
  if (file.State == FileState::Open) return true;
  Fail(file.State == FileState::NotAssigned ? IoNotAssigned : IoNotOpen);
  return false;
}

// Opens through the variable's name, or through 'longPath' when it is given.
void Open(FileVar& file, uint16_t recordSize, bool create, const char* longPath) {
  if (file.State == FileState::NotAssigned) return Fail(IoNotAssigned);
  // A file that is still open is closed first, or its handle would be lost.
  if (file.State == FileState::Open) (void)DosClose(file.Handle);
  // Marked closed before the attempt, so a failed open does not leave the variable pointing at the
  // old handle.
  file.State = FileState::Closed;
  char name[FileName::Capacity() + 1];
  file.Name.CopyTo(name);
  const char* path = longPath ? longPath : name;
  // The file mode applies only to existing files; a new one is created with attribute 0.
  const DosResult r = create ? DosCreate(path, 0) : DosOpen(path, Platform.FileMode);
  if (r.Failed) return Fail(r.Value);
  file.Handle = r.Value;
  file.RecordSize = recordSize;
  file.State = FileState::Open;
}

void Transfer(FileVar& file, void* buffer, uint16_t records, uint16_t* moved, bool write) {
  if (moved) *moved = 0;
  if (!IsOpen(file) || records == 0) return;
  const uint32_t wide = uint32_t(records) * file.RecordSize;
  // DOS moves at most 65,535 bytes a call, and a write of 0 would truncate the file.
  if (wide > 0xFFFF) return Fail(write ? IoShortWrite : IoShortRead);
  const uint16_t bytes = uint16_t(wide);
  const DosResult r = write ? DosWrite(file.Handle, buffer, bytes) : DosRead(file.Handle, buffer, bytes);
  if (r.Failed) return Fail(r.Value);
  const uint16_t done = uint16_t(r.Value / file.RecordSize);
  if (moved)
    *moved = done;
  else if (done < records)
    Fail(write ? IoShortWrite : IoShortRead);
}

}  // namespace

uint16_t TakeIoResult() {
  const uint16_t code = Platform.PendingIoResult;
  Platform.PendingIoResult = 0;
  return code;
}

uint16_t PendingIoResult() { return Platform.PendingIoResult; }

void SetIoResult(uint16_t code) { Platform.PendingIoResult = code; }

uint16_t DosErrorStatus() { return Platform.DosErrorStatus; }

void SetFileMode(uint8_t mode) { Platform.FileMode = mode; }

// Makes no DOS call. An open variable should be closed first, because its handle is overwritten
// here.
void AssignFile(FileVar& file, const FileName& name) {
  file.Name = name;
  file.Handle = 0;
  file.RecordSize = 1;
  file.State = FileState::Closed;
}

void OpenFile(FileVar& file, uint16_t recordSize) { Open(file, recordSize, false, nullptr); }

void OpenFilePath(FileVar& file, const char* path, uint16_t recordSize) { Open(file, recordSize, false, path); }

void CreateFile(FileVar& file, uint16_t recordSize) { Open(file, recordSize, true, nullptr); }

void SeekFile(FileVar& file, uint32_t record) {
  if (!IsOpen(file)) return;
  uint32_t position;
  // Turns the record number into a byte offset from the start of the file: record 3 of 128 bytes
  // is at 384.
  const DosResult r = DosSeek(file.Handle, 0, record * file.RecordSize, &position);
  if (r.Failed) Fail(r.Value);
}

void ReadBlock(FileVar& file, void* buffer, uint16_t records, uint16_t* moved) {
  Transfer(file, buffer, records, moved, false);
}

void WriteBlock(FileVar& file, const void* buffer, uint16_t records, uint16_t* moved) {
  Transfer(file, const_cast<void*>(buffer), records, moved, true);
}

void CloseFile(FileVar& file) {
  if (!IsOpen(file)) return;
  file.State = FileState::Closed;
  const DosResult r = DosClose(file.Handle);
  if (r.Failed) Fail(r.Value);
}

// Deletes by the assigned name; a path given to OpenFilePath is not remembered.
void EraseFile(FileVar& file) {
  if (file.State == FileState::NotAssigned) return Fail(IoNotAssigned);
  char path[FileName::Capacity() + 1];
  file.Name.CopyTo(path);
  const DosResult r = DosDelete(path);
  if (r.Failed) Fail(r.Value);
}

uint32_t GetFileStamp(FileVar& file) {
  uint32_t stamp = 0;
  // Without an open file the status is 6, the DOS code for an invalid handle.
  Platform.DosErrorStatus = file.State == FileState::Open ? 0 : 6;
  if (file.State != FileState::Open) return 0;
  const DosResult r = DosGetFileTime(file.Handle, &stamp);
  if (r.Failed) {
    Platform.DosErrorStatus = r.Value;
    return 0;
  }
  return stamp;
}

void SetFileStamp(FileVar& file, uint32_t stamp) {
  Platform.DosErrorStatus = file.State == FileState::Open ? 0 : 6;
  if (file.State != FileState::Open) return;
  const DosResult r = DosSetFileTime(file.Handle, stamp);
  if (r.Failed) Platform.DosErrorStatus = r.Value;
}
