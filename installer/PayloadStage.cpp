#include "installer/PayloadStage.h"

#include "installer/Built.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "layout/MzHeader.h"
#include "platform/Process.h"
#include "installer/TailCopy.h"

namespace {

constexpr const char* ExtractorName = "KEL_INST.EXE";
constexpr const char* ReplacedFiles[] = {"KEL.EXE", "KEL.HLP", "DORVENAL.EXE", "README.KEL"};

// DOS runs a file without "MZ" as a .COM program from its first byte, and loads a file
// shorter than its header states only in part: either way it would run garbage.
bool IsWholeProgram(const FileName& name) {
  FileVar file;
  AssignFile(file, name);
  OpenFile(file, 1);  // just created by the payload copy: not read-only
  uint8_t header[MzSizeFieldsBytes];
  uint16_t moved = 0;
  ReadBlock(file, header, sizeof header, &moved);
  const uint32_t stated = moved == sizeof header ? MzStatedSize(header) : 0;
  bool whole = false;
  if (stated != 0) {
    SeekFile(file, stated - 1);
    ReadBlock(file, header, 1, &moved);  // the image's last byte
    whole = moved == 1;
  }
  CloseFile(file);
  return TakeIoResult() == 0 && whole;
}

}  // namespace

StopMessage UnpackPayload() {
  WriteLineEnd();
  WriteLine("Unpacking system files");
  const FileName extractor = ExtractorName;
  CopyTail("KELSW.EXE", extractor, uint16_t(Built.PatchTable.PayloadOffset));
  if (IoStatus > 0) return "Unable to begin unpacking";
  bool unpacked = IsWholeProgram(extractor);
  if (unpacked) {
    for (const char* name : ReplacedFiles) EraseByName(name);
    Execute(extractor, "");
    IoStatus = int16_t(DosErrorStatus());
    if (IoStatus > 0) return "Unable to unpack files";
    // An extractor that stopped on an error left members missing: that is no installation.
    unpacked = ChildExitCode() == 0;
  }
  EraseByName(extractor);
  return unpacked ? nullptr : "Unable to unpack files";
}
