#include "platform/Console.h"

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/PlatformState.h"
#include "platform/Process.h"

namespace {

constexpr uint8_t LastColumn = ScreenColumns - 1;
constexpr uint8_t LastRow = ScreenRows - 1;

void BreakNow() {
  while (BiosKeyWaiting()) (void)BiosReadKey();
  Platform.PendingScanCode = 0;
  // WriteChars does nothing while an I/O result is pending, so the code is set aside for "^C" and
  // put back before the cleanup routine runs.
  const uint16_t pending = Platform.PendingIoResult;
  Platform.PendingIoResult = 0;
  WriteChars("^C\r\n", 4);
  Platform.PendingIoResult = pending;
  if (Platform.BreakCleanup) Platform.BreakCleanup();
  MachineRaiseCtrlC();
}

void ScrollWholeScreen() { BiosScrollUp(1, Platform.TextAttribute, 0, 0, LastColumn, LastRow); }

}  // namespace

void CheckBreak() {
  if (MachineTakeBreak()) BreakNow();
}

void SetBreakCleanup(void (*cleanup)()) { Platform.BreakCleanup = cleanup; }

void WriteStandardOutput(const char* chars) {
  (void)DosWrite(1, chars, CStringLength(chars));
  CheckBreak();
}

void SetTextMode() { BiosSetVideoMode(3); }

void SetTextAttribute(uint8_t attribute) { Platform.TextAttribute = attribute; }

uint8_t TextAttribute() { return Platform.TextAttribute; }

void ClearScreen() {
  // A scroll by 0 lines makes the BIOS blank the whole window.
  BiosScrollUp(0, Platform.TextAttribute, 0, 0, LastColumn, LastRow);
  BiosSetCursor(0, 0);
}

void GoTo(uint8_t column, uint8_t row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  BiosSetCursor(uint8_t(column - 1), uint8_t(row - 1));
}

// The BIOS cursor holds the row in the high byte and the column in the low byte, both from 0:
// 0x0A05 is column 6, row 11.
uint8_t CursorColumn() { return uint8_t((BiosCursor() & 0xFF) + 1); }

uint8_t CursorRow() { return uint8_t((BiosCursor() >> 8) + 1); }

void DeleteLine() { BiosScrollUp(1, Platform.TextAttribute, 0, uint8_t(CursorRow() - 1), LastColumn, LastRow); }

void InsertLine() { BiosScrollDown(1, Platform.TextAttribute, 0, uint8_t(CursorRow() - 1), LastColumn, LastRow); }

void WriteChars(const char* chars, uint16_t count) {
  if (Platform.PendingIoResult != 0) return;
  const uint16_t cursor = BiosCursor();
  uint8_t column = uint8_t(cursor), row = uint8_t(cursor >> 8);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t c = uint8_t(chars[i]);
    bool lineFeed = false;
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lineFeed = true;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == 7) {
      BiosBell();
    } else {
      // The cell is written at the BIOS cursor, so the cursor must follow the local column and row
      // first.
      BiosSetCursor(column, row);
      BiosWriteCell(c, Platform.TextAttribute);
      // Wraps as soon as the last column is filled, so a character in the bottom right cell
      // scrolls the screen at once.
      if (++column > LastColumn) {
        column = 0;
        lineFeed = true;
      }
    }
    if (lineFeed && ++row > LastRow) {
      row = LastRow;
      ScrollWholeScreen();
    }
  }
  BiosSetCursor(column, row);
  CheckBreak();
}

void WriteString(const char* chars) { WriteChars(chars, CStringLength(chars)); }

void WriteChar(char c) { WriteChars(&c, 1); }

void WriteLineEnd() { WriteChars("\r\n", 2); }

void WriteLine(const char* chars) {
  WriteString(chars);
  WriteLineEnd();
}

char ReadKey() {
  CheckBreak();
  if (Platform.PendingScanCode) {
    const char scan = char(Platform.PendingScanCode);
    Platform.PendingScanCode = 0;
    return scan;
  }
  const uint16_t key = BiosReadKey();
  CheckBreak();
  const uint8_t character = uint8_t(key);
  // An extended key has character 0, or 0xE0 with a scan code; 0xE0 without one is an ordinary
  // character. Key 0x4800 returns 0 now and 0x48 on the next call.
  if (character == 0 || (character == 0xE0 && (key >> 8) != 0)) {
    Platform.PendingScanCode = uint8_t(key >> 8);
    return 0;
  }
  return char(character);
}

bool KeyWaiting() {
  CheckBreak();
  // The second half of an extended key counts as a waiting key.
  return Platform.PendingScanCode != 0 || BiosKeyWaiting();
}
