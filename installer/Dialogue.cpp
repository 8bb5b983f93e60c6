/*
 * Talks to the user at the bottom of the screen and asks the colour question. Both FatalStop forms
 * end in ShowAndWait and then leave the program. ColourCheck changes only the block in memory, so
 * it has to run before PatchProduct writes that block to the files.
 */
#include "installer/Dialogue.h"

#include <string.h>

#include "installer/InstallerState.h"
#include "installer/Built.h"
#include "platform/Console.h"
#include "platform/Process.h"

constexpr uint8_t MessageRow = 24;
constexpr uint8_t White = 15;

void ShowAndWait(const Text<255>& message) {
  // Signed, because a long message goes below zero: length 40 gives column 18, length 80 gives -2,
  // raised to 1.
  const int16_t centred = int16_t(38 - message.Length / 2);
  const uint8_t column = centred < 1 ? 1 : uint8_t(centred);
  GoTo(column, MessageRow);
  WriteChar('\a');
  WriteText(message);
  GoTo(column, MessageRow + 1);
  WriteString("Hit any key to continue...");
  (void)ReadKey();
  if (KeyWaiting()) (void)ReadKey();
  GoTo(1, MessageRow);
  SetTextAttribute(White);
  // Deleting the message row pulls the key prompt up into it, so the second call removes the
  // prompt.
  DeleteLine();
  DeleteLine();
}

void FatalStop(const Text<255>& message) {
  ShowAndWait(message);
  EndProgram(0);
}

void FatalStop(const char* message) {
  Text<255> text;
  TextAssign(&text.Length, text.Capacity(), message, CStringLength(message));
  FatalStop(text);
}

void ColourCheck() {
  constexpr uint8_t crosses[4] = {7, 15, 47, 79};
  WriteLineEnd();
  WriteChar('(');
  for (uint8_t attribute : crosses) {
    SetTextAttribute(attribute);
    WriteChar('X');
  }
  SetTextAttribute(White);
  WriteString(") <--- Can you see 4 X`s? (Y/N) ");
  ReadLine(AnswerText);
  // An empty line or any answer not starting with Y counts as no.
  if (!AnswerText.Empty() && (AnswerText[0] == 'Y' || AnswerText[0] == 'y')) return;
  WriteLine("    Switching to all-white color set.");
  WriteLine("    Go to KEL SETUP/COLOR to see if you may customize colors");
  memset(Built.ConfigBlock.ColourTable, White, ColourCount);
}
