// DORVENAL.EXE: shows the help manual KEL.HLP a screen at a time.

#include <stdint.h>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace {

constexpr uint8_t PageLines = 23;
constexpr uint8_t TabWidth = 8;
constexpr char Escape = 27;
constexpr char EndOfText = 26;

uint8_t Column;  // 0-based
uint8_t Lines;   // lines shown on this page

[[noreturn]] void Stop(const char* message) {
  (void)TakeIoResult();
  SetTextAttribute(7);
  WriteLine(message);
  EndProgram(1);
}

// Waits on the last row; false when the reader pressed Esc.
bool NextPage() {
  GoTo(1, ScreenRows);
  SetTextAttribute(0x70);
  WriteString("-- More --");
  SetTextAttribute(7);
  WriteString("  any key: next page, Esc: end");
  char key = ReadKey();
  if (key == 0) (void)ReadKey();
  GoTo(1, ScreenRows);
  DeleteLine();
  if (key == Escape) return false;
  ClearScreen();
  Lines = 0;
  return true;
}

// Counts a line ended by a line feed or by the screen's edge.
void EndLine() {
  Column = 0;
  ++Lines;
}

// False when the reader ended the paging.
bool Show(char c) {
  if (c == '\r') return true;
  if (Lines == PageLines && !NextPage()) return false;
  if (c == '\n') {
    WriteLineEnd();
    EndLine();
  } else if (c == '\t') {
    do {
      WriteChar(' ');
      if (++Column == ScreenColumns) EndLine();
    } while (Column % TabWidth != 0);
  } else {
    WriteChar(c);
    if (++Column == ScreenColumns) EndLine();
  }
  return true;
}

}  // namespace

extern "C" void ProgramMain() {
  PlatformStart();
  SetFileMode(FileModeReadOnly);
  FileVar help;
  AssignFile(help, FileName("KEL.HLP"));
  OpenFile(help, 1);
  if (PendingIoResult() != 0) Stop("DORVENAL: cannot open KEL.HLP; run DORVENAL in the KEL directory.");

  SetTextAttribute(7);
  ClearScreen();
  static char buffer[512];
  for (;;) {
    uint16_t got;
    ReadBlock(help, buffer, sizeof buffer, &got);
    if (PendingIoResult() != 0) Stop("DORVENAL: cannot read KEL.HLP.");
    if (got == 0) break;
    for (uint16_t i = 0; i < got; ++i)
      if (buffer[i] == EndOfText || !Show(buffer[i])) {
        CloseFile(help);
        EndProgram(0);
      }
  }
  CloseFile(help);
  EndProgram(0);
}
