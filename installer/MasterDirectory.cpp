/*
 * Settles where the product goes and leaves that directory current, which the later stages rely on
 * when they use bare file names. The prompt repeats on its own row until the named drive has
 * enough room.
 */
#include "installer/MasterDirectory.h"

#include "installer/Dialogue.h"
#include "installer/InstallerState.h"
#include "platform/Console.h"
#include "platform/Files.h"

Text<255> UpperCase(const Text<255>& original) {
  Text<255> text = original;
  for (uint8_t i = 0; i < text.Length; ++i)
    if (text.Chars[i] >= 'a' && text.Chars[i] <= 'z') text.Chars[i] = char(text.Chars[i] - 32);
  return text;
}

namespace {

// The first drive from C: to Z: with room for the installation.
void FindDefaultDir() {
  DefaultDir.Length = 0;
  // Drive 3 is C:, and 3 + 64 is the code of 'C'. With no drive roomy enough the default stays
  // empty and the prompt offers none.
  for (uint8_t drive = 3; drive <= 26; ++drive) {
    if (DiskFree(drive) >= MinFreeBytes) {
      DefaultDir.Append(char(drive + 64)).Append(":\\KEL");
      return;
    }
  }
}

void Prompt() {
  GoTo(1, PromptRow);
  DeleteLine();
  // Puts a blank row back, so the rows below keep their places.
  InsertLine();
  WriteString("K.E.L. master directory name? ");
  if (!DefaultDir.Empty()) {
    WriteString("(Default=");
    WriteText(DefaultDir);
    WriteString("): ");
  }
}

}  // namespace

void ChooseMasterDirectory() {
  FindDefaultDir();
  WriteLineEnd();
  WriteLine("This Setup procedure will copy approximately 400K bytes to the");
  WriteLine("directory you name as the KEL master directory.");
  WriteLineEnd();
  PromptRow = CursorRow();
  for (;;) {
    Prompt();
    ReadLine(TargetDir);
    if (TargetDir.Empty()) TargetDir = DefaultDir;
    TargetDir = UpperCase(ExpandName(TargetDir));
    // Relies on the expanded, upper-case path starting with its drive letter: 'D' is 68, giving
    // drive 4.
    const uint8_t drive = uint8_t(TargetDir[0] - 64);
    if (DiskFree(drive) >= MinFreeBytes) {
      MakeDir(TargetDir);
      // The failure is dropped because entering the directory is the real test.
      SetIoResult(0);  // most often it exists already
      ChangeDir(TargetDir);
      if (TakeIoResult() > 0) FatalStop(Text<255>("Can`t create ").Append(TargetDir));
      return;
    }
    ShowAndWait(Text<255>("400k free disk space required on drive ").Append(TargetDir[0]));
  }
}
