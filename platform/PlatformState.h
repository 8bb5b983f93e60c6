#pragma once
// Everything the portable platform services remember between calls. One instance per
// process; the simulated PC swaps it when it runs a child program.

#include <stdint.h>

#include "platform/Text.h"

struct HeapBlock;

struct PlatformState {
  uint16_t PendingIoResult;  // the failing file or directory operation's code, 0 when none
  uint16_t DosErrorStatus;   // find first, file time and execute
  uint8_t FileMode;          // access of every open of an existing file: 2 read-write, 0 read-only
  uint8_t TextAttribute;     // the attribute of every write, clear, line insert and delete
  HeapBlock* FreeList;       // the heap's free blocks, lowest address first
  uint8_t PendingScanCode;   // the second code of an extended key, for the next key read
  void (*BreakCleanup)();    // run before the program ends on a Ctrl-Break
  Text<126> PreviousLine;    // the line editor's last line, for Ctrl-D and Ctrl-F
};

extern PlatformState Platform;
