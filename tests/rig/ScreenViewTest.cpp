// The DOS screen as a terminal shows it.
#include "rig/ScreenView.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds screens cell by cell and checks what they turn into: UTF-8 characters, colour escape
// sequences, whole rendered rows, search results and the distance a screen has scrolled. Blank
// fills a screen with spaces through Put, and the tests then Put their text over it. Decode turns
// UTF-8 back into a code point, so the character table can be checked for duplicates.
void Put(DosScreen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    // A cell is two bytes, character then attribute: with 80 columns, row 1, column 2 is at bytes
    // 164 and 165. Nothing is clipped, so text beyond the last column goes on in the next row.
    screen.Cells[(row * DosColumns + column) * 2] = uint8_t(c);
    screen.Cells[(row * DosColumns + column) * 2 + 1] = attribute;
    ++column;
  }
}

DosScreen Blank(uint8_t attribute = 0x07) {
  DosScreen screen;
  for (int row = 0; row < DosRows; ++row) Put(screen, row, 0, std::string(DosColumns, ' '), attribute);
  return screen;
}

// One code point per string, and which one.
char32_t Decode(std::string_view utf8) {
  // The cast to uint8_t comes first because a signed char would sign-extend bytes from 0x80 up.
  const auto b = [&](size_t i) { return char32_t(uint8_t(utf8[i])); };
  if (utf8.size() == 1 && b(0) < 0x80) return b(0);
  if (utf8.size() == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  // For example E2 95 94 gives 2000 + 540 + 14 hex, which is U+2554, the double corner.
  if (utf8.size() == 3 && (b(0) & 0xF0) == 0xE0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  // Not a code point, so an empty, overlong or malformed string cannot pass for a character.
  return 0xFFFFFFFF;
}

TEST(ScreenView, Cp437ToUtf8) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"},      {0xBC, "╝"}, {0xDA, "┌"}, {0xC4, "─"},
      {0xBF, "┐"}, {0xB3, "│"}, {0xC0, "└"}, {0xD9, "┘"}, {0xC5, "┼"},      {0xCE, "╬"}, {0xB0, "░"}, {0xB1, "▒"},
      {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xFE, "■"},      {0x80, "Ç"}, {0x81, "ü"}, {0x82, "é"},
      {0x84, "ä"}, {0x8E, "Ä"}, {0x94, "ö"}, {0x99, "Ö"}, {0x9A, "Ü"},      {0xE1, "ß"}, {0xA4, "ñ"}, {0x9C, "£"},
      {0xE6, "µ"}, {0xF8, "°"}, {0xFD, "²"}, {0x41, "A"}, {0x5C, "\\"},     {0x7E, "~"}, {0x7F, "⌂"}, {0x01, "☺"},
      {0x10, "►"}, {0x1A, "→"}, {0x00, " "}, {0x20, " "}, {0xFF, "\u00A0"},
  };
  for (const auto& [character, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(character), utf8) << int(character);
}

TEST(ScreenView, EveryCharacterIsItsOwnCodePoint) {
  std::set<char32_t> seen;
  // Starts at 1 because character 0 is shown as a space and would collide with 0x20.
  for (int c = 1; c < 256; ++c) {
    const char32_t point = Decode(Cp437ToUtf8(uint8_t(c)));
    ASSERT_NE(point, 0xFFFFFFFF) << c;
    // 0x7F is left out of the ASCII range: it shows as a house, not as a control character.
    if (c >= 0x20 && c < 0x7F) {
      EXPECT_EQ(point, char32_t(c)) << c;
    }
    EXPECT_TRUE(seen.insert(point).second) << c;
  }
}

TEST(ScreenView, AttributeToSgr) {
  // The low four bits are the foreground and bits 4 to 6 the background. Blue and red swap places
  // between the two numberings: attribute 1 is SGR 34 and attribute 4 is SGR 31. Foregrounds from
  // 8 up use the 90s, so 0x6C becomes 91 on 43.
  const std::pair<uint8_t, const char*> cases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x00, "\x1b[0;30;40m"}, {0x0F, "\x1b[0;97;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x01, "\x1b[0;34;40m"}, {0x02, "\x1b[0;32;40m"}, {0x03, "\x1b[0;36;40m"}, {0x04, "\x1b[0;31;40m"},
      {0x05, "\x1b[0;35;40m"}, {0x06, "\x1b[0;33;40m"}, {0x0E, "\x1b[0;93;40m"}, {0x1F, "\x1b[0;97;44m"},
      {0x2F, "\x1b[0;97;42m"}, {0x4E, "\x1b[0;93;41m"}, {0x30, "\x1b[0;30;46m"}, {0x70, "\x1b[0;30;47m"},
      {0x6C, "\x1b[0;91;43m"}, {0x9E, "\x1b[0;93;44m"}, {0xF0, "\x1b[0;30;47m"},  // blink ignored
  };
  for (const auto& [attribute, sgr] : cases) EXPECT_EQ(AttributeToSgr(attribute), sgr) << int(attribute);
}

TEST(ScreenView, RendersRows) {
  DosScreen screen = Blank();
  Put(screen, 0, 0, "\xC9\xCD\xBB", 0x1F);
  Put(screen, 0, 3, "  ", 0x1F);  // blank on blue: kept
  Put(screen, 1, 2, "x", 0x07);
  Put(screen, 1, 3, "y", 0x4E);
  Put(screen, 1, 4, " ", 0x80);  // blank on black with blink: dropped
  // The explicit length keeps the embedded zero, which shows as a space; the trailing 0xFF counts
  // as blank and is dropped.
  Put(screen, 2, 0, std::string("a\0b\xFF", 4), 0x07);
  Put(screen, 24, 79, "z", 0x07);
  screen.CursorRow = 1;
  screen.CursorColumn = 4;

  const std::string colour = RenderScreen(screen);
  // A sequence is written only where the attribute changes, and each row with content ends in a
  // reset. Rows 3 to 23 are empty and give the 21 bare newlines.
  const std::string expected =
      "\x1b[0;97;44m╔═╗  \x1b[0m\n"
      "\x1b[0;37;40m  x\x1b[0;93;41my\x1b[0m\n"
      "\x1b[0;37;40ma b\x1b[0m\n" +
      std::string(21, '\n') + "\x1b[0;37;40m" + std::string(79, ' ') + "z\x1b[0m\n";
  EXPECT_EQ(colour, expected);

  const std::string plain = RenderScreen(screen, {.Colour = false, .RowNumbers = true, .Cursor = true});
  // Without colour the two blue blanks of row 0 cannot be seen, so they are dropped here.
  EXPECT_EQ(plain.substr(0, plain.find("03|")), "00|╔═╗\n01|  xy\n02|a b\n");
  EXPECT_NE(plain.find("\n24|" + std::string(79, ' ') + "z\ncursor: row 1, column 4\n"), std::string::npos);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

TEST(ScreenView, RowTextAndSearch) {
  DosScreen screen = Blank();
  Put(screen, 3, 10, "Hello from DOS", 0x0F);
  // Row drops trailing blanks but keeps leading ones, so columns still match positions in the
  // string.
  EXPECT_EQ(screen.Row(3), std::string(10, ' ') + "Hello from DOS");
  EXPECT_EQ(screen.Row(4), "");
  EXPECT_EQ(screen.Text(3, 16, 4), "from");
  EXPECT_EQ(screen.FindRow("from DOS"), 3);
  EXPECT_EQ(screen.FindRow("absent"), -1);
  EXPECT_EQ(screen.Attribute(3, 10), 0x0F);
  EXPECT_EQ(screen.Attribute(3, 9), 0x07);
}

TEST(ScreenView, RendersSomeRows) {
  DosScreen screen = Blank();
  for (int row = 0; row < DosRows; ++row) Put(screen, row, 0, "row" + std::to_string(row), 0x07);
  EXPECT_EQ(RenderScreen(screen, {.Colour = false, .FirstRow = 2, .Rows = 2}), "row2\nrow3\n");
  // Nine rows are asked for but only two are left, so the range stops at the bottom of the screen.
  EXPECT_EQ(RenderScreen(screen, {.Colour = false, .FirstRow = 23, .Rows = 9}), "row23\nrow24\n");
}

TEST(ScreenView, AttributeNames) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x2F, "white on green"},       {0x07, "light grey on black"}, {0x4F, "white on red"},
      {0x1E, "yellow on blue"},       {0x08, "dark grey on black"},  {0x70, "black on light grey"},
      {0xCD, "light magenta on red"},  // blink ignored
  };
  for (const auto& [attribute, name] : cases) EXPECT_EQ(AttributeName(attribute), name) << int(attribute);
}

// Earlier: a snapshot at a key wait; later: the same text after it scrolled 'by' rows, with
// the typed answer on the cursor's row and more lines below.
TEST(ScreenView, RowsScrolledAway) {
  DosScreen earlier = Blank();
  Put(earlier, 1, 0, "Banner", 0x1F);
  Put(earlier, 2, 0, "------", 0x07);
  Put(earlier, 4, 0, "Question?", 0x07);
  earlier.CursorRow = 4;
  earlier.CursorColumn = 10;
  // With by = 2 the banner is gone, the dashes move from row 2 to row 0, the question to row 2
  // with its answer, and the new output to row 3.
  auto later = [&](int by) {
    DosScreen screen = Blank();
    for (int row = by; row <= 4; ++row)
      for (int column = 0; column < DosColumns; ++column) {
        screen.Cells[((row - by) * DosColumns + column) * 2] = earlier.Char(row, column);
        screen.Cells[((row - by) * DosColumns + column) * 2 + 1] = earlier.Attribute(row, column);
      }
    Put(screen, 4 - by, 10, "Y", 0x07);
    Put(screen, 5 - by, 0, "More output", 0x07);
    return screen;
  };
  EXPECT_EQ(RowsScrolledAway(earlier, later(0)), 0);
  EXPECT_EQ(RowsScrolledAway(earlier, later(2)), 2);
  // Only the question's row is left from the earlier screen, and that is still enough for a match.
  EXPECT_EQ(RowsScrolledAway(earlier, later(4)), 4);
  DosScreen recoloured = later(2);
  // Row 0 is where the dashes land after scrolling by two.
  Put(recoloured, 0, 0, "------", 0x0F);  // same text, other colour: not the same screen
  EXPECT_EQ(RowsScrolledAway(earlier, recoloured), -1);
  EXPECT_EQ(RowsScrolledAway(earlier, Blank(0x17)), -1);  // cleared
}

}  // namespace
