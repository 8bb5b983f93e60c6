/*
 * Writes the configuration block into the two installed programs, each behind a marker that must
 * match first. PatchProduct sets the block's marker offset in memory, then patches KEL.EXE and,
 * only if that succeeds, KELSW.EXE; each outcome becomes null or a stop message. Both names carry
 * no path, so the master directory must already be current.
 */
#include <string.h>

#include "installer/Built.h"
#include "platform/Files.h"
#include "installer/Stages.h"
#include "installer/TailCopy.h"

PatchOutcome PatchConfigBlock(const FileName& name, uint32_t textOffset, uint8_t count) {
  FileVar file;
  AssignFile(file, name);
  OpenFile(file, 1);
  const uint32_t stamp = GetFileStamp(file);
  // The marker is stored with its length byte (6) first, so it begins one byte before its text:
  // for textOffset 500 the read starts at 499.
  SeekFile(file, textOffset - 1);
  uint8_t marker[BlockMarkerSize];
  uint16_t got = 0;
  ReadBlock(file, marker, BlockMarkerSize, &got);
  (void)TakeIoResult();

  if (file.State != FileState::Open || got != BlockMarkerSize ||
      memcmp(marker, Built.BlockMarker, BlockMarkerSize) != 0) {
    if (file.State == FileState::Open) CloseFile(file);
    (void)TakeIoResult();
    EraseByName(name);
    return PatchOutcome::MarkerMissing;
  }
  // The read has left the position right behind the marker, so no seek is needed.
  WriteBlock(file, &Built.ConfigBlock, count, nullptr);
  const uint16_t writeFailure = TakeIoResult();
  SetFileStamp(file, stamp);
  CloseFile(file);
  const uint16_t closeFailure = TakeIoResult();
  return writeFailure || closeFailure ? PatchOutcome::WriteFailed : PatchOutcome::Written;
}

namespace {

StopMessage Patch(const char* name, uint32_t textOffset, uint8_t count, StopMessage incompatible,
                  StopMessage unwritten) {
  switch (PatchConfigBlock(name, textOffset, count)) {
    case PatchOutcome::Written:
      return nullptr;
    case PatchOutcome::MarkerMissing:
      return incompatible;
    case PatchOutcome::WriteFailed:
      break;
  }
  return unwritten;
}

}  // namespace

StopMessage PatchProduct() {
  Built.ConfigBlock.MarkerOffset = Built.PatchTable.MainMarkerOffset;
  if (StopMessage stop = Patch("kel.exe", Built.PatchTable.MainMarkerOffset, sizeof(ConfigBlockData),
                               "Incompatible KEL.EXE file", "Unable to configure KEL.EXE"))
    return stop;
  return Patch("kelsw.exe", Built.PatchTable.SelfMarkerOffset, SelfPatchSize, "Incompatible KELSW.EXE file",
               "Unable to configure KELSW.EXE");
}
