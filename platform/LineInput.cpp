// The line editor: up to 126 characters with echo. Backspace or Ctrl-S takes back one
// character, Esc or Ctrl-A all of them; Ctrl-D brings back the next character of the line
// typed before, Ctrl-F all the rest of it; Enter ends the line.

#include "platform/Console.h"
#include "platform/PlatformState.h"

namespace {

enum : char { CtrlA = 1, CtrlD = 4, CtrlF = 6, Backspace = 8, Enter = 13, CtrlS = 19, Escape = 27 };

void TakeBack(Text<LineInputMax>& line, uint8_t count) {
  for (; count && line.Length; --count) {
    --line.Length;
    WriteChars("\b \b", 3);
  }
}

void Add(Text<LineInputMax>& line, char c) {
  if (line.Length == LineInputMax) return;
  line.Chars[line.Length++] = c;
  WriteChar(c);
}

}  // namespace

void ReadLineInto(uint8_t* text, uint8_t capacity) {
  text[0] = 0;
  if (Platform.PendingIoResult != 0) return;
  Text<LineInputMax> line;
  line.Length = 0;
  for (;;) {
    const char c = ReadKey();
    if (c == 0) {
      if (KeyWaiting()) (void)ReadKey();  // the scan code of an extended key: ignored
    } else if (uint8_t(c) >= 32) {
      Add(line, c);
    } else if (c == Backspace || c == CtrlS) {
      TakeBack(line, 1);
    } else if (c == Escape || c == CtrlA) {
      TakeBack(line, line.Length);
    } else if (c == CtrlD) {
      if (line.Length < Platform.PreviousLine.Length) Add(line, Platform.PreviousLine.Chars[line.Length]);
    } else if (c == CtrlF) {
      while (line.Length < Platform.PreviousLine.Length && line.Length < LineInputMax)
        Add(line, Platform.PreviousLine.Chars[line.Length]);
    } else if (c == Enter) {
      WriteLineEnd();
      break;
    }
  }
  Platform.PreviousLine = line;
  TextAssign(text, capacity, line.Chars, line.Length);
}
