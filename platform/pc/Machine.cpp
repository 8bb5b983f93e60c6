// The real PC: BIOS and DOS calls. Tiny model, so every near pointer is an offset in our
// one segment, and DS = ES = SS = CS throughout.

#include "platform/Machine.h"

extern "C" {
// Volatile because the interrupt hooks change these outside the flow that the compiler sees.
extern volatile uint8_t BreakSeen;
extern volatile uint16_t CriticalError;
extern uint16_t StackTop;
void BreakHook();
void CtrlCHook();
void CriticalHook();
}

namespace {

// The compiler's pointers are 32 bits wide; the low half is the offset that DOS expects in a
// register.
uint16_t Offset(const void* p) { return uint16_t(reinterpret_cast<uint32_t>(p)); }

// Carries a call's input and its results: DosCall gets the address, and the callers read AX, BX,
// CX and DX back from the same fields.
struct Registers {
  uint16_t ax, bx, cx, dx, si, di;
};

extern "C" bool DosCall(Registers* registers);

// One INT 21h. A call that the critical-error hook failed reports 150 plus the error
// number for the handle-era functions (39h and up), FFFFh for the older ones.
DosResult Int21(Registers& r) {
  // Taken before the call, because AX comes back holding the result.
  const uint8_t function = uint8_t(r.ax >> 8);
  // Cleared so that a failure during an earlier call is not charged to this one.
  CriticalError = 0;
  const bool carry = DosCall(&r);
  const uint16_t critical = CriticalError;
  // The high byte marks a failure, so error number 0 counts too: 0100h gives 150 and 0102h gives
  // 152 for function 3Dh.
  if (critical & 0xFF00) r.ax = function >= 0x39 ? uint16_t(150 + (critical & 0xFF)) : 0xFFFF;
  return {carry, r.ax};
}

// Serves the calls that answer in carry and AX alone. Those that need SI or return other registers
// fill a Registers themselves.
DosResult Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r{ax, bx, cx, dx, 0, 0};
  return Int21(r);
}

void Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  // Some BIOSes lose BP while scrolling.
  asm volatile("pushw %%bp; int $0x10; popw %%bp" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

struct FarVector {
  uint16_t Offset, Segment;
};

// Function 35h returns the vector in ES:BX. ES is copied out and then put back, since the rest of
// the code counts on ES = DS.
FarVector GetVector(uint8_t number) {
  Registers r{uint16_t(0x3500 | number), 0, 0, 0, 0, 0};
  uint16_t segment;
  asm volatile("pushw %%es; int $0x21; mov %%es, %0; popw %%es"
               : "=r"(segment), "+a"(r.ax), "=b"(r.bx)
               :
               : "cc", "memory");
  return {r.bx, segment};
}

// Function 25h takes the vector in DS:DX, so DS is changed for the call alone and restored before
// our data is used again.
void SetVector(uint8_t number, FarVector v) {
  asm volatile("pushw %%ds; mov %2, %%ds; int $0x21; popw %%ds"
               :
               : "a"(uint16_t(0x2500 | number)), "d"(v.Offset), "r"(v.Segment)
               : "cc", "memory");
}

// The order must match the hooks array in MachineInstallHooks; SavedVectors uses the same index.
constexpr uint8_t HookedVectors[3] = {0x1B, 0x23, 0x24};
FarVector SavedVectors[3];
bool HooksInstalled;

}  // namespace

void BiosSetVideoMode(uint8_t mode) { Int10(mode, 0, 0, 0); }

void BiosSetCursor(uint8_t column, uint8_t row) { Int10(0x0200, 0, 0, uint16_t(row << 8 | column)); }

// Has its own INT 10h because Int10 discards the registers, and the position comes back in DX.
uint16_t BiosCursor() {
  uint16_t ax = 0x0300, bx = 0, cx = 0, dx = 0;
  asm volatile("pushw %%bp; int $0x10; popw %%bp" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc");
  return dx;
}

// CX holds the top left corner and DX the bottom right, row in the high byte: a full 80 by 25
// screen is 0000h to 184Fh. BH is the attribute of the blanked lines.
void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Int10(uint16_t(0x0600 | lines), uint16_t(attribute << 8), uint16_t(top << 8 | left), uint16_t(bottom << 8 | right));
}

void BiosScrollDown(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Int10(uint16_t(0x0700 | lines), uint16_t(attribute << 8), uint16_t(top << 8 | left), uint16_t(bottom << 8 | right));
}

void BiosWriteCell(uint8_t character, uint8_t attribute) { Int10(uint16_t(0x0900 | character), attribute, 1, 0); }

void BiosBell() { Int10(0x0E07, 0, 0, 0); }

uint16_t BiosReadKey() {
  uint16_t ax = 0;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return ax;
}

// The BIOS sets the zero flag when no key waits. A waiting key stays in the buffer for
// BiosReadKey.
bool BiosKeyWaiting() {
  uint16_t ax = 0x0100;
  bool none;
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "cc");
  return !none;
}

void MachineInstallHooks() {
  // A second installation would save our own hooks as the old vectors, and the real ones would be
  // lost.
  if (HooksInstalled) return;
  const FarVector hooks[3] = {{Offset(reinterpret_cast<void*>(BreakHook)), MachinePrefixSegment()},
                              {Offset(reinterpret_cast<void*>(CtrlCHook)), MachinePrefixSegment()},
                              {Offset(reinterpret_cast<void*>(CriticalHook)), MachinePrefixSegment()}};
  for (int i = 0; i < 3; ++i) {
    SavedVectors[i] = GetVector(HookedVectors[i]);
    SetVector(HookedVectors[i], hooks[i]);
  }
  HooksInstalled = true;
}

// Runs from EndProgram and from the Ctrl-C exit through RestoreHooksAtExit; the flag makes a
// repeated call do nothing.
void MachineRestoreHooks() {
  if (!HooksInstalled) return;
  for (int i = 0; i < 3; ++i) SetVector(HookedVectors[i], SavedVectors[i]);
  HooksInstalled = false;
}

bool MachineTakeBreak() {
  if (!BreakSeen) return false;
  BreakSeen = 0;
  return true;
}

// Relies on the INT 23h hook not returning: no code follows the interrupt.
void MachineRaiseCtrlC() {
  asm volatile("int $0x23" : : : "memory");
  __builtin_unreachable();
}

MemoryBlock MachineHeapMemory() {
  // From the stack top to the end of our memory block (prefix offset 2), capped at 64 KB.
  const uint32_t start = (StackTop + 7u) & ~7u;
  const uint16_t top =
      uint16_t(MachineFarByte(MachinePrefixSegment(), 2) | MachineFarByte(MachinePrefixSegment(), 3) << 8);
  uint32_t end = uint32_t(uint16_t(top - MachinePrefixSegment())) * 16;
  if (end > 0x10000) end = 0x10000;
  if (end < start) end = start;
  return {reinterpret_cast<uint8_t*>(start), end - start};
}

// In the tiny model the code segment is also the prefix segment, so CS answers without a DOS call.
uint16_t MachinePrefixSegment() {
  uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

uint8_t MachineFarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("pushw %%es; mov %1, %%es; movb %%es:(%%bx), %0; popw %%es"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

DosResult DosSelectDrive(uint8_t drive) { return Call(0x0E00, 0, 0, drive); }

uint8_t DosCurrentDrive() { return uint8_t(Call(0x1900).Value); }

void DosSetTransferArea(FindData* area) { (void)Call(0x1A00, 0, 0, Offset(area)); }

// The carry can be ignored: a bad drive gives FFFFh in AX, and Int21 reports a critical error in
// this older function with the same value.
DiskSpace DosFreeSpace(uint8_t drive) {
  Registers r{0x3600, 0, 0, drive, 0, 0};
  (void)Int21(r);
  return {r.ax, r.bx, r.cx, r.dx};
}

DosResult DosMakeDir(const char* path) { return Call(0x3900, 0, 0, Offset(path)); }

DosResult DosChangeDir(const char* path) { return Call(0x3B00, 0, 0, Offset(path)); }

DosResult DosCreate(const char* path, uint16_t attributes) { return Call(0x3C00, 0, attributes, Offset(path)); }

DosResult DosOpen(const char* path, uint8_t access) { return Call(uint16_t(0x3D00 | access), 0, 0, Offset(path)); }

DosResult DosClose(uint16_t handle) { return Call(0x3E00, handle); }

DosResult DosRead(uint16_t handle, void* buffer, uint16_t count) { return Call(0x3F00, handle, count, Offset(buffer)); }

DosResult DosWrite(uint16_t handle, const void* buffer, uint16_t count) {
  return Call(0x4000, handle, count, Offset(buffer));
}

DosResult DosDelete(const char* path) { return Call(0x4100, 0, 0, Offset(path)); }

// The offset goes in as CX:DX (12345h is 1 and 2345h) and the new position returns as DX:AX. On
// failure *position is left untouched.
DosResult DosSeek(uint16_t handle, uint8_t origin, uint32_t offset, uint32_t* position) {
  Registers r{uint16_t(0x4200 | origin), handle, uint16_t(offset >> 16), uint16_t(offset), 0, 0};
  const DosResult result = Int21(r);
  if (!result.Failed) *position = uint32_t(r.dx) << 16 | r.ax;
  return result;
}

DosResult DosCurrentDir(uint8_t drive, char* path64) {
  Registers r{0x4700, 0, 0, drive, Offset(path64), 0};
  return Int21(r);
}

uint16_t DosChildExitCode() { return Call(0x4D00).Value; }

void DosTerminate(uint8_t code) {
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
  __builtin_unreachable();
}

// Fills the area last passed to DosSetTransferArea, so that call has to come first.
DosResult DosFindFirst(const char* pattern, uint16_t attributes) {
  return Call(0x4E00, 0, attributes, Offset(pattern));
}

DosResult DosGetFileTime(uint16_t handle, uint32_t* stamp) {
  Registers r{0x5700, handle, 0, 0, 0, 0};
  const DosResult result = Int21(r);
  *stamp = result.Failed ? 0 : uint32_t(r.dx) << 16 | r.cx;
  return result;
}

// Splits the stamp as DosGetFileTime joined it, time in CX and date in DX, so a stamp read there
// can be written back unchanged.
DosResult DosSetFileTime(uint16_t handle, uint32_t stamp) {
  return Call(0x5701, handle, uint16_t(stamp), uint16_t(stamp >> 16));
}

extern "C" uint32_t ExecProgram(const char* path, void* parameters);

DosResult DosExecute(const char* path, const uint8_t* commandTail) {
  // The two file control blocks are those DOS would parse from an empty tail: blank.
  static uint8_t blankFcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const uint16_t segment = MachinePrefixSegment();
  // The leading 0 gives the child a copy of our environment; then come the tail and both control
  // blocks, each as offset and segment.
  uint16_t parameters[7] = {0, Offset(commandTail), segment, Offset(blankFcb), segment, Offset(blankFcb), segment};
  // ExecProgram does not pass through Int21, so the critical error is cleared and translated here
  // as well.
  CriticalError = 0;
  const uint32_t raw = ExecProgram(path, parameters);
  DosResult result{(raw >> 16) != 0, uint16_t(raw)};
  if (CriticalError & 0xFF00) result.Value = uint16_t(150 + (CriticalError & 0xFF));
  return result;
}

// Called by the Ctrl-C hook on its way out.
extern "C" void RestoreHooksAtExit() { MachineRestoreHooks(); }
