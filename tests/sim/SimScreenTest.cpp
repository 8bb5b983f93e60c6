// INT 10h and the console's teletype output.

#include "tests/sim/SimTesting.h"

namespace {

using SimScreenTest = SimFixture;

// Row r holds the letter 'A' + r in every cell, attribute r.
void FillRows() {
  // The cursor ends at the last cell, so a test that cares where it is sets it after this call.
  for (uint8_t row = 0; row < SimRows; ++row) {
    for (uint8_t column = 0; column < SimColumns; ++column) {
      // Writing a cell does not advance the cursor, so each cell needs its own positioning first.
      BiosSetCursor(column, row);
      BiosWriteCell(uint8_t('A' + row), row);
    }
  }
}

TEST_F(SimScreenTest, ModeThreeBlanksInGreyAndHomesTheCursor) {
  FillRows();
  // Parked mid-screen so that the 0000h expected below can only come from the mode set.
  BiosSetCursor(40, 12);
  BiosSetVideoMode(3);
  for (int row = 0; row < SimRows; ++row) {
    for (int column = 0; column < SimColumns; ++column) {
      ASSERT_EQ(SimScreenNow().Char(row, column), ' ');
      ASSERT_EQ(SimScreenNow().Attribute(row, column), 0x07);
    }
  }
  EXPECT_EQ(BiosCursor(), 0x0000);
}

TEST_F(SimScreenTest, WriteCellLeavesTheCursorAndPastTheEdgeLandsOnTheNextRow) {
  BiosSetCursor(5, 3);
  BiosWriteCell('x', 0x4F);
  // The row is in the high byte and the column in the low one: row 3, column 5 gives 0305h.
  EXPECT_EQ(BiosCursor(), 0x0305);
  EXPECT_EQ(SimScreenNow().Char(3, 5), 'x');
  EXPECT_EQ(SimScreenNow().Attribute(3, 5), 0x4F);
  // Counted in cells, 3 * 80 + 82 = 322 = 4 * 80 + 2.
  BiosSetCursor(82, 3);  // the BIOS keeps it; video memory has row 4's cell 2 there
  BiosWriteCell('y', 0x1E);
  EXPECT_EQ(BiosCursor(), 0x0352);
  EXPECT_EQ(SimScreenNow().Char(4, 2), 'y');
}

TEST_F(SimScreenTest, ScrollsMoveTheWindowOnlyAndFillWithTheAttribute) {
  struct Case {
    bool Up;
    uint8_t Lines;
    // expected letter offset at window rows 5..10 (window rows are 5 to 10), '-' = blank
    const char* Rows;
  } cases[] = {
      {true, 1, "GHIJK-"},  {true, 2, "HIJK--"},  {true, 0, "------"},  {true, 7, "------"},
      {false, 1, "-FGHIJ"}, {false, 3, "---FGH"}, {false, 0, "------"},
  };
  // Up 1 puts row 6's 'G' on row 5 and blanks row 10; down 3 blanks rows 5 to 7 and puts row 5's
  // 'F' on row 8. A count of 0, or one above the window's six rows, blanks it whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Up ? "up " : "down ") << int(c.Lines));
    // Refilled for each case, because the previous scroll left the window changed.
    FillRows();
    if (c.Up)
      BiosScrollUp(c.Lines, 0x1F, 10, 5, 20, 10);
    else
      BiosScrollDown(c.Lines, 0x1F, 10, 5, 20, 10);
    const SimScreen& s = SimScreenNow();
    for (int i = 0; i < 6; ++i) {
      const int row = 5 + i;
      // Both edge columns of the window and one in the middle.
      for (int column : {10, 15, 20}) {
        if (c.Rows[i] == '-') {
          EXPECT_EQ(s.Char(row, column), ' ') << row << "," << column;
          EXPECT_EQ(s.Attribute(row, column), 0x1F) << row << "," << column;
        } else {
          EXPECT_EQ(s.Char(row, column), c.Rows[i]) << row << "," << column;
          // Attributes travel with their letters: 'G' came from row 6, so its attribute is 6.
          EXPECT_EQ(s.Attribute(row, column), c.Rows[i] - 'A') << row << "," << column;
        }
      }
      // Outside the window nothing moves.
      EXPECT_EQ(s.Char(row, 9), 'A' + row);
      EXPECT_EQ(s.Char(row, 21), 'A' + row);
    }
    // Rows 4 and 11 border the window above and below and keep their own letters.
    EXPECT_EQ(s.Char(4, 15), 'E');
    EXPECT_EQ(s.Char(11, 15), 'L');
  }
}

TEST_F(SimScreenTest, ScrollWindowIsClippedToTheScreen) {
  FillRows();
  // The corner at 200, 200 is cut to column 79, row 24, so row 20 takes row 21's letter and row 24
  // becomes the blank line.
  BiosScrollUp(1, 0x20, 70, 20, 200, 200);
  EXPECT_EQ(SimScreenNow().Char(20, 79), 'A' + 21);
  EXPECT_EQ(SimScreenNow().Char(24, 79), ' ');
  EXPECT_EQ(SimScreenNow().Attribute(24, 70), 0x20);
  EXPECT_EQ(SimScreenNow().Char(20, 69), 'A' + 20);
}

TEST_F(SimScreenTest, BellCountsWithoutTouchingTheScreen) {
  BiosSetCursor(3, 3);
  BiosBell();
  (void)RunHooked([] { (void)Write(1, "\a\a"); });
  // One from the BIOS call and two from the characters written through DOS.
  EXPECT_EQ(SimBellCount(), 3);
  EXPECT_EQ(SimScreenNow().Row(3), "");
  EXPECT_EQ(BiosCursor(), 0x0303);
}

TEST_F(SimScreenTest, ConsoleWriteIsTeletype) {
  struct Case {
    const char* Name;
    uint8_t Column, Row;
    std::string Text;
    int ExpectRow;
    const char* Expect;
    uint16_t Cursor;
  } cases[] = {
      {"carriage return", 0, 2, "abc\rX", 2, "Xbc", 0x0201},
      {"line feed keeps the column", 0, 2, "ab\ncd", 3, "  cd", 0x0304},
      {"backspace moves, does not erase", 0, 2, "abc\b\bX", 2, "aXc", 0x0202},
      {"backspace stops at column 0", 0, 2, "\bX", 2, "X", 0x0201},
      {"tab to the next multiple of 8", 0, 2, "a\tb", 2, "a       b", 0x0209},
      {"wrap at column 80", 78, 2, "abc", 3, "c", 0x0301},
      {"handle 2 is the console too", 0, 2, "", 2, "", 0x0200},
  };
  // In the wrap case 'a' and 'b' fill columns 78 and 79, 'c' lands at the start of row 3, and the
  // cursor ends at 0301h.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BiosSetVideoMode(3);
    BiosSetCursor(c.Column, c.Row);
    // The count returned covers every byte, control characters included, though those print
    // nothing.
    const SimRun run = RunHooked([&] { EXPECT_EQ(Write(2, c.Text), DosResult({false, uint16_t(c.Text.size())})); });
    EXPECT_EQ(run.End, SimEnd::Exited);
    EXPECT_EQ(SimScreenNow().Row(c.ExpectRow), c.Expect);
    EXPECT_EQ(BiosCursor(), c.Cursor);
  }
}

TEST_F(SimScreenTest, TeletypeKeepsTheCellsAttribute) {
  // Scrolling by 0 lines clears just row 5 and gives its blanks attribute 4Eh, which the text must
  // then keep.
  BiosScrollUp(0, 0x4E, 0, 5, 79, 5);
  BiosSetCursor(0, 5);
  (void)RunHooked([] { (void)Write(1, "red"); });
  EXPECT_EQ(SimScreenNow().Row(5), "red");
  EXPECT_EQ(SimScreenNow().Attribute(5, 0), 0x4E);
  EXPECT_EQ(SimScreenNow().Attribute(5, 2), 0x4E);
}

TEST_F(SimScreenTest, TeletypeScrollAtTheBottom) {
  struct Case {
    const char* Name;
    bool Fill07;
    std::string Text;
    uint8_t NewLineAttribute;
  } cases[] = {
      // The line scrolled in takes the attribute under the cursor, here at column 3.
      {"line feed", false, "\n", 0x30},
      {"wrap", false, std::string(77, '.'), 0x10},  // the cursor is at column 0 when it scrolls
      {"DOSBox's fill", true, "\n", 0x07},
  };
  // A line feed scrolls with the cursor still at column 3, attribute 30h. The 77 dots fill columns
  // 3 to 79, so the wrap scrolls from column 0, attribute 10h.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BiosSetVideoMode(3);
    FillRows();
    for (uint8_t column = 0; column < SimColumns; ++column) {
      BiosSetCursor(column, 24);
      BiosWriteCell('y', column < 3 ? 0x10 : 0x30);
    }
    // Must follow the filling, which leaves the cursor at column 79.
    BiosSetCursor(3, 24);
    SimSetTeletypeFill07(c.Fill07);
    (void)RunHooked([&] { (void)Write(1, c.Text); });
    EXPECT_EQ(SimScreenNow().Char(0, 0), 'B');
    // The lower-case 'y' marks the old bottom row, now one row higher.
    EXPECT_EQ(SimScreenNow().Char(23, 0), 'y');
    EXPECT_EQ(SimScreenNow().Row(24), "");
    EXPECT_EQ(SimScreenNow().Attribute(24, 40), c.NewLineAttribute);
    EXPECT_EQ(SimScreenNow().CursorRow, 24);
  }
}

TEST_F(SimScreenTest, ScreenTextHelpers) {
  BiosSetCursor(10, 7);
  (void)RunHooked([] { (void)Write(1, "Hello  there  "); });
  const SimScreen& s = SimScreenNow();
  // Row keeps leading blanks and drops trailing ones, while Text returns exactly the cells asked
  // for, blanks included.
  EXPECT_EQ(s.Row(7), "          Hello  there");
  EXPECT_EQ(s.Text(7, 10, 7), "Hello  ");
  EXPECT_EQ(s.FindRow("there"), 7);
  EXPECT_FALSE(s.Contains("where"));
}

}  // namespace
