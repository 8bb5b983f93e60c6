// Reads keys the way our programs do and echoes them; 'q' ends with exit code 7. A
// Ctrl-Break ends it through the platform: "^C", a line end, exit code 255.
#include "platform/Console.h"
#include "platform/Process.h"

extern "C" void ProgramMain() {
  PlatformStart();
  SetTextMode();
  SetTextAttribute(0x1E);
  WriteString("type:");
  for (;;) {
    const char c = ReadKey();
    if (c == 'q') EndProgram(7);
    WriteChar(c);
  }
}
