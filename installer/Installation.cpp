#include "installer/Installation.h"

#include "installer/Dialogue.h"
#include "installer/InstallerState.h"
#include "installer/MasterDirectory.h"
#include "installer/PayloadStage.h"
#include "installer/SelfFile.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "installer/Stages.h"

FileName SelfName;
FileName TargetDir;
FileName DefaultDir;
uint8_t PromptRow;
Text<11> AnswerText;

namespace {

constexpr uint8_t AllAttributes = 0x3F;

void StartUp() {
  PlatformStart();
  SetTextMode();
  SetTextAttribute(15);
  ClearScreen();
}

void FindSelf() {
  SelfName = "KELSW.EXE";
  FindFirst(SelfName, AllAttributes);
  if (DosErrorStatus() != 0) FatalStop(Text<255>(SelfName).Append(" must be in the current directory"));
  SelfName = ExpandName(SelfName);
}

// A download cut short or a bad copy must not be installed: the file is checked whole
// before anything is written. A file that could not be read is not judged; the stages
// that need it report their own failure.
void CheckSelf() {
  if (CheckSelfFile(SelfName) == SelfFileVerdict::Damaged)
    FatalStop("KELSW.EXE is damaged or incomplete; copy it again");
}

void ShowBanner() {
  WriteLineEnd();
  WriteLine(" Kelvane installation utility  - (Ctrl-break to exit)");
  for (uint8_t i = 0; i < 66; ++i) WriteChar('-');
  WriteLineEnd();
}

void StopIf(StopMessage message) {
  if (message) FatalStop(message);
}

void ShowClosingLines() {
  WriteLineEnd();
  WriteLine("Installation complete, You are back in DOS...");
  WriteLine("Type KEL to execute the Kelvane system");
}

}  // namespace

void RunInstallation() {
  StartUp();
  FindSelf();
  CheckSelf();
  ShowBanner();
  ChooseMasterDirectory();
  ColourCheck();
  StopIf(CopyInstaller(SelfName, TargetDir));
  StopIf(UnpackPayload());
  StopIf(PatchProduct());
  ShowClosingLines();
  EndProgram(0);
}
