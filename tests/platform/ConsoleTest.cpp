// The console: writes with wrap and scroll, the control characters, cursor moves, line
// delete and insert, key reads, and Ctrl-Break at a key read and at a write.

#include "tests/platform/PlatformTesting.h"

namespace {

using PlatformConsoleTest = PlatformFixture;

// Every row filled with its own letter in its own attribute, so that moves show.
void FillRows() {
  // Rows count from 1 here, as GoTo does. Row 1 gets ten 'A' in attribute 11h and row 25 ten 'Y'
  // in 29h, so a moved row can be told by its letter and by its attribute.
  for (uint8_t row = 1; row <= ScreenRows; ++row) {
    GoTo(1, row);
    SetTextAttribute(uint8_t(0x10 + row));
    // Ten characters keep the cursor well short of column 80. A full row would wrap, and on row 25
    // the wrap would scroll the pattern away.
    for (int i = 0; i < 10; ++i) WriteChar(char('A' + row - 1));
  }
}

// The index is the one SimScreen uses, from 0, while FillRows counts from 1: RowLetter(4) is 'E',
// which FillRows put on row 5.
char RowLetter(int zeroBasedRow) { return char('A' + zeroBasedRow); }

// The program sees the cursor from 1 and the simulated screen counts from 0, so both views are
// checked. GoTo(5, 3) plus three characters leaves the program's cursor at 8, 3 and the screen's
// at 7, 2.
TEST_F(PlatformConsoleTest, TextGoesToTheCursorInTheCurrentAttribute) {
  uint8_t column = 0, row = 0;
  const SimRun run = RunPlatform([&] {
    GoTo(5, 3);
    SetTextAttribute(0x1E);
    WriteString("abc");
    column = CursorColumn();
    row = CursorRow();
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(2), "    abc");
  for (int c = 4; c < 7; ++c) EXPECT_EQ(s.Attribute(2, c), 0x1E) << c;
  EXPECT_EQ(s.Attribute(2, 3), 0x0F);  // the cleared screen's attribute
  EXPECT_EQ(s.Attribute(2, 7), 0x0F);
  EXPECT_EQ(column, 8);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(s.CursorColumn, 7);
  EXPECT_EQ(s.CursorRow, 2);
}

// Each string is written on row 3 and its effect read from rows 3 and 4. For "a\b\b\bbc" from
// column 2, 'a' moves the cursor to 3, the backspaces take it to 2, 1 and 1 again, then "bc"
// overwrites columns 1 and 2 and leaves it at 3.
TEST_F(PlatformConsoleTest, ControlCharacters) {
  struct Case {
    const char* Name;
    uint8_t StartColumn;
    const char* Chars;
    // Row3 and Row4 are numbered from 1 like GoTo, so they are compared with Row(2) and Row(3) of
    // the screen.
    const char* Row3;
    const char* Row4;
    uint8_t Column, Row;  // the cursor afterwards, from 1
    int Bells;
  } cases[] = {
      {"CR goes to column 1", 5, "ab\rc", "c   ab", "", 2, 3, 0},
      {"LF keeps the column", 5, "ab\nc", "    ab", "      c", 8, 4, 0},
      {"CR LF", 5, "ab\r\nc", "    ab", "c", 2, 4, 0},
      {"BS moves one left", 5, "ab\bc", "    ac", "", 7, 3, 0},
      {"BS never past column 1", 2, "a\b\b\bbc", "bc", "", 3, 3, 0},
      {"BS at column 80 stays on the row", 80, "\bx",
       "                                                                              x", "", 80, 3, 0},
      {"BEL shows nothing", 5, "a\a\ab", "    ab", "", 7, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one test, so the reset keeps the text and the bell count of one case out of
    // the next.
    SimReset();
    uint8_t column = 0, row = 0;
    (void)RunPlatform([&] {
      GoTo(c.StartColumn, 3);
      WriteString(c.Chars);
      column = CursorColumn();
      row = CursorRow();
    });
    EXPECT_EQ(SimScreenNow().Row(2), c.Row3);
    EXPECT_EQ(SimScreenNow().Row(3), c.Row4);
    EXPECT_EQ(column, c.Column);
    EXPECT_EQ(row, c.Row);
    EXPECT_EQ(SimBellCount(), c.Bells);
  }
}

// From column 79, 'x' and 'y' fill columns 79 and 80 and 'z' opens row 2, which leaves the cursor
// at 2, 2.
TEST_F(PlatformConsoleTest, TextPastColumnEightyGoesOnAtColumnOne) {
  uint8_t column = 0, row = 0, afterFull = 0, afterFullRow = 0;
  (void)RunPlatform([&] {
    GoTo(79, 1);
    WriteString("xyz");
    column = CursorColumn();
    row = CursorRow();
    GoTo(71, 5);
    WriteString("0123456789");  // ends exactly in column 80
    // The wrap comes with the character in column 80 and does not wait for the next one: the
    // cursor is already at 1, 6 while row 6 is still blank.
    afterFull = CursorColumn();
    afterFullRow = CursorRow();
  });
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Char(0, 78), 'x');
  EXPECT_EQ(s.Char(0, 79), 'y');
  EXPECT_EQ(s.Row(1), "z");
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(s.Text(4, 70, 10), "0123456789");
  EXPECT_EQ(afterFull, 1);
  EXPECT_EQ(afterFullRow, 6);
  EXPECT_EQ(s.Row(5), "");
}

// The line feed on row 25 moves all rows up by one, so screen row 0 shows 'B' in 12h, the letter
// and attribute of row 2.
TEST_F(PlatformConsoleTest, LineFeedOnTheLastRowScrollsInTheCurrentAttribute) {
  (void)RunPlatform([] {
    FillRows();
    GoTo(1, 25);
    SetTextAttribute(0x4F);
    WriteString("bottom\r\nnew");
  });
  const SimScreen& s = SimScreenNow();
  for (int row = 0; row < 23; ++row) {
    EXPECT_EQ(s.Row(row), std::string(10, RowLetter(row + 1))) << row;
    EXPECT_EQ(s.Attribute(row, 0), 0x10 + row + 2) << row;
  }
  // "bottom" covers six of the ten 'Y's before the scroll lifts the row. The last four keep their
  // own attribute, 29h, because a scroll moves cells without recolouring them.
  EXPECT_EQ(s.Row(23), "bottomYYYY");
  EXPECT_EQ(s.Attribute(23, 0), 0x4F);
  EXPECT_EQ(s.Attribute(23, 6), 0x10 + 25);
  EXPECT_EQ(s.Row(24), "new");
  // The new row takes the current attribute over its full width, not just under "new".
  for (int c = 0; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(24, c), 0x4F) << c;
  EXPECT_EQ(s.CursorRow, 24);
  EXPECT_EQ(s.CursorColumn, 3);
}

TEST_F(PlatformConsoleTest, WrapOnTheLastRowScrolls) {
  (void)RunPlatform([] {
    FillRows();
    GoTo(80, 25);
    SetTextAttribute(0x2F);
    WriteString("ab");
  });
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(0), std::string(10, 'B'));
  // 'a' fills the last cell and scrolls at once, so it is found one row higher, and 'b' starts the
  // fresh row.
  EXPECT_EQ(s.Char(23, 79), 'a');
  EXPECT_EQ(s.Attribute(23, 79), 0x2F);
  EXPECT_EQ(s.Row(24), "b");
  EXPECT_EQ(s.Attribute(24, 0), 0x2F);
  EXPECT_EQ(s.Attribute(24, 79), 0x2F);
  EXPECT_EQ(s.CursorRow, 24);
  EXPECT_EQ(s.CursorColumn, 1);
}

// Valid positions are columns 1 to 80 and rows 1 to 25. One bad coordinate is enough to drop the
// whole move; the good one is not applied by itself.
TEST_F(PlatformConsoleTest, GoToOffTheScreenIsIgnored) {
  struct Case {
    uint8_t Column, Row;
  } offScreen[] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {255, 255}};
  std::vector<std::pair<uint8_t, uint8_t>> seen;
  uint8_t cornerColumn = 0, cornerRow = 0;
  (void)RunPlatform([&] {
    for (const Case& c : offScreen) {
      // A known position comes first in each round, so an ignored move shows as 7, 9.
      GoTo(7, 9);
      GoTo(c.Column, c.Row);
      seen.push_back({CursorColumn(), CursorRow()});
    }
    // The far corner is the largest position accepted, which guards against a limit set one too
    // low.
    GoTo(80, 25);
    cornerColumn = CursorColumn();
    cornerRow = CursorRow();
  });
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, 7) << i;
    EXPECT_EQ(seen[i].second, 9) << i;
  }
  EXPECT_EQ(cornerColumn, 80);
  EXPECT_EQ(cornerRow, 25);
}

// The deletion at row 5 drops 'E' and lifts rows 6 to 25, so screen row 4 shows 'F' in 16h. The
// freed last row is blank in the current attribute, and the cursor stays in its column as well as
// its row.
TEST_F(PlatformConsoleTest, DeleteLineMovesTheRowsBelowUp) {
  uint8_t column = 0, row = 0;
  (void)RunPlatform([&] {
    FillRows();
    SetTextAttribute(0x2F);
    GoTo(10, 5);
    DeleteLine();
    column = CursorColumn();
    row = CursorRow();
  });
  const SimScreen& s = SimScreenNow();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(s.Row(r), std::string(10, RowLetter(r))) << r;
  for (int r = 4; r < 24; ++r) {
    EXPECT_EQ(s.Row(r), std::string(10, RowLetter(r + 1))) << r;
    EXPECT_EQ(s.Attribute(r, 0), 0x10 + r + 2) << r;
  }
  EXPECT_EQ(s.Row(24), "");
  for (int c = 0; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(24, c), 0x2F) << c;
  EXPECT_EQ(column, 10);
  EXPECT_EQ(row, 5);
}

// Row 5 becomes blank and 'E' moves to row 6. The rows below follow, and 'Y' falls off the bottom,
// so the last row ends up with 'X'.
TEST_F(PlatformConsoleTest, InsertLineMovesTheCursorRowDown) {
  uint8_t column = 0, row = 0;
  (void)RunPlatform([&] {
    FillRows();
    SetTextAttribute(0x2F);
    GoTo(10, 5);
    InsertLine();
    column = CursorColumn();
    row = CursorRow();
  });
  const SimScreen& s = SimScreenNow();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(s.Row(r), std::string(10, RowLetter(r))) << r;
  EXPECT_EQ(s.Row(4), "");
  for (int c = 0; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(4, c), 0x2F) << c;
  for (int r = 5; r < 25; ++r) EXPECT_EQ(s.Row(r), std::string(10, RowLetter(r - 1))) << r;
  EXPECT_EQ(column, 10);
  EXPECT_EQ(row, 5);
}

// With no rows below it, deleting row 25 only blanks it. The insertion at row 24 then pushes 'X'
// down into row 25 and the blank row off the screen, while 'W' above is untouched.
TEST_F(PlatformConsoleTest, DeleteAndInsertOnTheLastRow) {
  (void)RunPlatform([] {
    FillRows();
    SetTextAttribute(0x4F);
    GoTo(1, 25);
    DeleteLine();
    GoTo(1, 24);
    InsertLine();
  });
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(22), std::string(10, 'W'));
  EXPECT_EQ(s.Row(23), "");
  EXPECT_EQ(s.Attribute(23, 0), 0x4F);
  EXPECT_EQ(s.Row(24), std::string(10, 'X'));
}

TEST_F(PlatformConsoleTest, ClearScreenUsesTheCurrentAttribute) {
  (void)RunPlatform([] {
    FillRows();
    SetTextAttribute(0x1E);
    ClearScreen();
  });
  const SimScreen& s = SimScreenNow();
  for (int r = 0; r < SimRows; ++r) {
    ASSERT_EQ(s.Row(r), "") << r;
    for (int c = 0; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(r, c), 0x1E) << r << "," << c;
  }
  EXPECT_EQ(s.CursorRow, 0);
  EXPECT_EQ(s.CursorColumn, 0);
}

TEST_F(PlatformConsoleTest, ExtendedKeysReadAsZeroThenTheScanCode) {
  // The keys come in two bursts. 'z' is not yet in the buffer after the sixth read, which is why
  // KeyWaiting is false there and the seventh read has to wait for it.
  SimType("{scan:3B}a{key:48E0}{key:00E0}");
  SimType("z");
  std::vector<int> keys;
  std::vector<bool> waiting;
  const SimRun run = RunPlatform([&] {
    for (int i = 0; i < 6; ++i) {
      // The cast keeps E0h at 224 where char is signed; without it the value would be pushed as a
      // negative number.
      keys.push_back(uint8_t(ReadKey()));
      waiting.push_back(KeyWaiting());
    }
    keys.push_back(uint8_t(ReadKey()));
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  // F1; 'a'; grey Up (E0h prefix); character E0h typed on its own is a plain key.
  EXPECT_EQ(keys, (std::vector<int>{0, 0x3B, 'a', 0, 0x48, 0xE0, 'z'}));
  EXPECT_EQ(waiting, (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_EQ(SimScreenNow().Row(0), "");  // no echo
}

TEST_F(PlatformConsoleTest, CtrlBreakAtAKeyRead) {
  SimType("ab{Break}cd");
  SimType("ef");
  std::string read;
  const SimRun run = RunPlatform([&] {
    WriteString("Key? ");
    // The loop has no exit of its own: only the break handled inside ReadKey ends the program.
    for (;;) read += ReadKey();
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  // The program ends inside ReadKey, so the break's own way out must have put the hooks back.
  EXPECT_TRUE(run.HooksRestored);
  EXPECT_EQ(read, "ab");
  EXPECT_EQ(SimScreenNow().Row(0), "Key? ^C");
  EXPECT_EQ(SimScreenNow().CursorRow, 1);
  EXPECT_EQ(SimScreenNow().CursorColumn, 0);
  // The keys in the buffer are gone; the burst typed later was never there.
  EXPECT_EQ(SimKeysLeft(), 2u);
}

// The break is recorded while the program does something else; the next write acts on it.
TEST_F(PlatformConsoleTest, CtrlBreakAtAWrite) {
  SimType("{Break}xy");
  const SimRun run = RunPlatform([] {
    SetTextAttribute(0x1E);
    WriteString("one ");
    (void)BiosReadKey();  // INT 1Bh runs here
    WriteString("two");
    WriteString(" three");
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  // The write that notices the break still shows its whole string, then "^C"; " three" is never
  // reached.
  EXPECT_EQ(SimScreenNow().Row(0), "one two^C");
  // Column 7 holds the '^', since "one two" is seven characters long: the mark is shown in the
  // program's current attribute.
  EXPECT_EQ(SimScreenNow().Attribute(0, 7), 0x1E);
  EXPECT_EQ(SimScreenNow().CursorRow, 1);
  EXPECT_EQ(SimKeysLeft(), 0u);
}

TEST_F(PlatformConsoleTest, CtrlBreakShowsEvenWhileAFailureIsPending) {
  SimType("{Break}");
  const SimRun run = RunPlatform([] {
    WriteString("Key? ");
    // The failure is set after the prompt, because a pending one would have kept the prompt off
    // the screen. The "^C" has to appear in spite of it.
    SetIoResult(2);
    (void)ReadKey();
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(SimScreenNow().Row(0), "Key? ^C");
}

TEST_F(PlatformConsoleTest, WritesDoNothingWhileAFailureIsPending) {
  uint8_t column = 0, row = 0;
  uint16_t taken = 0;
  (void)RunPlatform([&] {
    GoTo(3, 2);
    SetIoResult(2);
    WriteString("hidden");
    WriteLine("hidden");
    WriteChar('\a');
    // The cursor is read while the failure is still pending, to show that the dropped writes did
    // not move it either.
    column = CursorColumn();
    row = CursorRow();
    // Taking the code clears it and lets output through again, so "shown" lands at column 3, where
    // GoTo left the cursor.
    taken = TakeIoResult();
    WriteString("shown");
  });
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(SimBellCount(), 0);
  EXPECT_EQ(SimScreenNow().Row(1), "  shown");
  EXPECT_FALSE(SimScreenNow().Contains("hidden"));
}

}  // namespace
