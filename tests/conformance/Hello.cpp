/*
 * Starts the platform before any console output, prints a greeting, an expanded file name and a
 * word in a second attribute, then ends with 3.
 */
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Heap.h"
extern "C" void ProgramMain() {
  PlatformStart();
  SetTextMode();
  SetTextAttribute(15);
  ClearScreen();
  WriteLine("Hello from DOS");
  FileName n("hello");
  WriteLine(ExpandName(n));
  SetTextAttribute(0x2F);
  WriteString("green ");
  EndProgram(3);
}
