/*
 * Gets the extractor program out of KELSW.EXE, runs it to unpack the product and deletes it again,
 * returning null on success or the message to stop with.
 */
#include "payload/PayloadStage.h"

#include "payload/BuildValues.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "transfer/TailCopy.h"

namespace {

constexpr const char* ExtractorName = "KEL_INST.EXE";
constexpr const char* ReplacedFiles[] = {"KEL.EXE", "KEL.HLP", "DORVENAL.EXE", "README.KEL"};

}  // namespace

StopMessage UnpackPayload() {
  WriteLineEnd();
  WriteLine("Unpacking system files");
  CopyTail("KELSW.EXE", ExtractorName, uint16_t(Built.PatchTable.PayloadOffset));
  if (IoStatus > 0) return "Unable to begin unpacking";
  // Old product files go only after the extractor was copied, so a failed copy leaves them in
  // place.
  for (const char* name : ReplacedFiles) EraseByName(name);

  Execute(ExtractorName, "");
  IoStatus = int16_t(DosErrorStatus());
  if (IoStatus > 0) return "Unable to unpack files";
  // An extractor that stopped on an error left members missing: that is no installation.
  const bool unpacked = ChildExitCode() == 0;
  EraseByName(ExtractorName);
  return unpacked ? nullptr : "Unable to unpack files";
}
