/*
 * Reads the installer's file piece by piece through one heap buffer, adds each piece to a running
 * sum, and compares length and sum with the values in Built.
 */
#include "installer/SelfFile.h"

#include "installer/Built.h"
#include "layout/SelfCheck.h"
#include "platform/Files.h"
#include "platform/Heap.h"
#include "installer/TailCopy.h"

SelfFileVerdict CheckSelfFile(const FileName& name) {
  // Halved until it fits: with 20000 bytes free, 32768 becomes 16384.
  uint16_t size = CopyBufferMax;
  while (size > LargestFreeBlock()) size /= 2;
  if (size == 0) return SelfFileVerdict::NotRead;
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(size));
  FileVar file;
  AssignFile(file, name);
  SetFileMode(FileModeReadOnly);
  OpenFile(file, 1);
  SetFileMode(FileModeReadWrite);
  SelfSum sum = {0, 0};
  uint32_t at = 0;
  const SelfCheckData& stored = Built.SelfCheck;
  // A read of 0 bytes marks the end; a file longer than stated ends the loop once `at` passes the
  // size, and then counts as Damaged.
  for (uint16_t moved = 1; moved != 0 && at <= stored.FileSize && PendingIoResult() == 0; at += moved) {
    ReadBlock(file, buffer, size, &moved);
    AddToSelfSum(sum, buffer, moved, at, Built.PatchTable.SelfMarkerOffset);
  }
  CloseFile(file);
  HeapRelease(buffer);
  // A failed open, read or close leaves its code; the stages after us start without it.
  if (TakeIoResult() != 0) return SelfFileVerdict::NotRead;
  return at == stored.FileSize && SelfSumValue(sum) == stored.FileSum ? SelfFileVerdict::Whole
                                                                      : SelfFileVerdict::Damaged;
}
