#pragma once
// The seam between the portable platform services and a machine: one small function per
// BIOS or DOS call, returning what the machine returns. Two implementations exist, the
// real PC (platform/pc) and the simulated PC of the tests; the link picks one.
//
// Conventions: screen positions are zero-based here, as the BIOS counts them. Names are
// ASCIIZ strings. A DOS call reports its carry flag and AX; when the critical-error hook
// failed the call, AX is 150 plus the critical-error number for functions 39h and up and
// FFFFh for the older ones.

#include <stdint.h>

struct [[nodiscard]] DosResult {
  bool Failed;     // carry flag
  uint16_t Value;  // AX
};

// INT 21h 36h: AX, BX, CX, DX. SectorsPerCluster is FFFFh for a bad drive.
struct DiskSpace {
  uint16_t SectorsPerCluster;
  uint16_t FreeClusters;
  uint16_t BytesPerSector;
  uint16_t TotalClusters;
};

// The disk transfer area as find first fills it.
struct FindData {
  uint8_t Reserved[21];
  uint8_t Attributes;
  uint16_t Time;
  uint16_t Date;
  uint32_t Size;
  char Name[13];
} __attribute__((packed));
static_assert(sizeof(FindData) == 43);

// Memory the program may use as its heap: from the top of the stack to the end of the
// memory DOS gave the program (or of its segment, whichever is lower).
struct MemoryBlock {
  uint8_t* Start;
  uint32_t Size;
};

// Video, INT 10h.
void BiosSetVideoMode(uint8_t mode);                 // 00h
void BiosSetCursor(uint8_t column, uint8_t row);     // 02h, page 0
uint16_t BiosCursor();                               // 03h: row in the high byte, column in the low
void BiosScrollUp(uint8_t lines, uint8_t attribute,  // 06h; lines 0 blanks the window
                  uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void BiosScrollDown(uint8_t lines, uint8_t attribute,  // 07h
                    uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void BiosWriteCell(uint8_t character, uint8_t attribute);  // 09h, one cell, cursor stays
void BiosBell();                                           // 0Eh with character 7

// Keyboard, INT 16h.
uint16_t BiosReadKey();  // 00h: scan code in the high byte, character in the low
bool BiosKeyWaiting();   // 01h

// The program's interrupt hooks: INT 1Bh records a break, INT 23h ends the program with
// exit code 255, INT 24h fails the DOS call without asking. Restoring is idempotent.
void MachineInstallHooks();
void MachineRestoreHooks();
bool MachineTakeBreak();                // true once per recorded Ctrl-Break; lowers the record
[[noreturn]] void MachineRaiseCtrlC();  // INT 23h

// The program's memory.
MemoryBlock MachineHeapMemory();
uint16_t MachinePrefixSegment();
uint8_t MachineFarByte(uint16_t segment, uint16_t offset);

// DOS, INT 21h.
DosResult DosSelectDrive(uint8_t drive);                                  // 0Eh, 0 = A:; AL = number of drives
uint8_t DosCurrentDrive();                                                // 19h, 0 = A:
void DosSetTransferArea(FindData* area);                                  // 1Ah
DiskSpace DosFreeSpace(uint8_t drive);                                    // 36h, 0 = current, 1 = A:
DosResult DosMakeDir(const char* path);                                   // 39h
DosResult DosChangeDir(const char* path);                                 // 3Bh
DosResult DosCreate(const char* path, uint16_t attributes);               // 3Ch; AX = handle
DosResult DosOpen(const char* path, uint8_t access);                      // 3Dh; AX = handle
DosResult DosClose(uint16_t handle);                                      // 3Eh
DosResult DosRead(uint16_t handle, void* buffer, uint16_t count);         // 3Fh
DosResult DosWrite(uint16_t handle, const void* buffer, uint16_t count);  // 40h
DosResult DosDelete(const char* path);                                    // 41h
DosResult DosSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t* position);  // 42h
DosResult DosCurrentDir(uint8_t drive, char* path64);                // 47h, 0 = current; no drive, no leading '\'
DosResult DosExecute(const char* path, const uint8_t* commandTail);  // 4B00h, environment copied
uint16_t DosChildExitCode();                                         // 4Dh: type in AH, code in AL
[[noreturn]] void DosTerminate(uint8_t code);                        // 4Ch
DosResult DosFindFirst(const char* pattern, uint16_t attributes);    // 4Eh, into the transfer area
DosResult DosGetFileTime(uint16_t handle, uint32_t* stamp);          // 5700h: date high, time low
DosResult DosSetFileTime(uint16_t handle, uint32_t stamp);           // 5701h
