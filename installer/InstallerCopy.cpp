/*
 * Copies from offset 0 under a bare name, so the target directory must already be the current one.
 */
#include "platform/Console.h"
#include "installer/Stages.h"
#include "installer/TailCopy.h"

StopMessage CopyInstaller(const FileName& selfName, const FileName& targetDir) {
  WriteLineEnd();
  WriteString("Copying files to ");
  WriteLine(targetDir);
  CopyTail(selfName, "KELSW.EXE", 0);
  return IoStatus > 0 ? "Copy NOT successful; installation halted" : nullptr;
}
