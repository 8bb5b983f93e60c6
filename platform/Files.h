#pragma once
// Files, directories and the two status values.
//
// The pending I/O result: a failing file or directory operation stores its code there (the
// DOS error, or one of the codes below); a success leaves it as it was; operations run
// whatever it holds. Reading it returns it and clears it.
// The DOS error status: 0 or the DOS error of the last find first, file time or execute.

#include "platform/Text.h"

enum : uint16_t {
  IoInvalidDrive = 15,
  IoShortRead = 100,
  IoShortWrite = 101,
  IoNotAssigned = 102,
  IoNotOpen = 103,
};

enum : uint8_t { FileModeReadOnly = 0, FileModeReadWrite = 2 };

uint16_t TakeIoResult();
uint16_t PendingIoResult();  // looks without clearing
void SetIoResult(uint16_t code);
uint16_t DosErrorStatus();
void SetFileMode(uint8_t mode);  // access of every later open of an existing file

enum class FileState : uint8_t { NotAssigned, Closed, Open };

struct FileVar {
  FileName Name;
  uint16_t Handle;
  uint16_t RecordSize;
  FileState State;
};

void AssignFile(FileVar& file, const FileName& name);
void OpenFile(FileVar& file, uint16_t recordSize);  // an existing file, in the file mode
// The same by a path that may be longer than a file name holds; the variable's name stays.
void OpenFilePath(FileVar& file, const char* path, uint16_t recordSize);
void CreateFile(FileVar& file, uint16_t recordSize);  // created, or truncated when it exists
void SeekFile(FileVar& file, uint32_t record);
// Without 'moved', a transfer of fewer records than asked fails with 100 or 101.
void ReadBlock(FileVar& file, void* buffer, uint16_t records, uint16_t* moved);
void WriteBlock(FileVar& file, const void* buffer, uint16_t records, uint16_t* moved);
void CloseFile(FileVar& file);  // closed even when DOS fails
void EraseFile(FileVar& file);
uint32_t GetFileStamp(FileVar& file);  // date high, time low; 0 on failure
void SetFileStamp(FileVar& file, uint32_t stamp);

// Free bytes on a drive (0 = current, 1 = A:, ...): -1 for a bad or not-ready drive, and
// at most 2,147,483,647.
int32_t DiskFree(uint8_t drive);
// Finds the first entry matching the name and attribute mask; sets the DOS error status.
void FindFirst(const FileName& name, uint8_t attributes);
void MakeDir(const FileName& name);
// A name that starts with a drive selects that drive first (15 if it cannot); a drive
// alone ends there. A failed change leaves the drive selected.
void ChangeDir(const FileName& name);

// The full path of a name: drive, colon, directory path from the root, name; upper case.
FileName ExpandName(const FileName& name);
