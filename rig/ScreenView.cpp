/*
 * Turns the cells of a text screen into strings: CP437 bytes for searching, UTF-8 with SGR codes
 * for a terminal, and colour names for messages. Row and FindRow read through Text, so what they
 * return or search for is CP437; RenderScreen does the translation to UTF-8, cell by cell.
 * RowsScrolledAway compares two screens directly, attributes included. No function here changes a
 * screen or keeps state between calls.
 */
#include "rig/ScreenView.h"

#include <cstdio>

namespace {

// The character byte is the index, so the order is the code order and all 256 entries must be
// there: a short list would leave null pointers at its end. The entries are strings because a
// glyph takes up to three bytes in UTF-8.
constexpr const char* Cp437[256] = {
    " ", "☺", "☻", "♥", "♦",  "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪",      "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→",  "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",      "$", "%", "&", "'", "(", ")", "*", "+",
    ",", "-", ".", "/", "0",  "1", "2", "3", "4", "5", "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A",
    "B", "C", "D", "E", "F",  "G", "H", "I", "J", "K", "L", "M", "N",  "O",      "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b", "c", "d",  "e",      "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z",  "{",      "|", "}", "~", "⌂", "Ç", "ü", "é", "â",
    "ä", "à", "å", "ç", "ê",  "ë", "è", "ï", "î", "ì", "Ä", "Å", "É",  "æ",      "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥", "₧",  "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª",  "º",      "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤",  "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜",      "╛", "┐", "└", "┴", "┬", "├", "─", "┼",
    "╞", "╟", "╚", "╔", "╩",  "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥",  "╙",      "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "α",  "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ",      "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷",  "≈", "°", "∙", "·", "√", "ⁿ", "²", "■",  "\u00A0",
};

// CGA colour order (blue, green, cyan, red...) to ANSI order (red, green, yellow, blue...).
constexpr uint8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute plays no part here, so a blank on a coloured background counts as blank too;
// RenderScreen checks the background itself.
bool Blank(uint8_t character) { return character == 0x00 || character == 0x20 || character == 0xFF; }

}  // namespace

std::string DosScreen::Row(int row) const {
  // Blanks between words stay as they are, 00h included. A row with nothing on it becomes the
  // empty string.
  std::string text = Text(row, 0, DosColumns);
  while (!text.empty() && Blank(uint8_t(text.back()))) text.pop_back();
  return text;
}

std::string DosScreen::Text(int row, int column, int length) const {
  std::string text;
  // The second bound stops at the right edge, so text does not run on into the next row: 10
  // characters from column 75 give 5. The row must be 0 to 24 and the column not negative.
  for (int c = column; c < column + length && c < DosColumns; ++c) text += char(Char(row, c));
  return text;
}

int DosScreen::FindRow(std::string_view text) const {
  // Rows are searched one at a time, so text that wraps from one row to the next is not found. An
  // empty text matches row 0.
  for (int row = 0; row < DosRows; ++row)
    if (Text(row, 0, DosColumns).find(text) != std::string::npos) return row;
  return -1;
}

std::string_view Cp437ToUtf8(uint8_t character) { return Cp437[character]; }

std::string AttributeToSgr(uint8_t attribute) {
  // Bit 3 is the bright bit and moves the foreground from the 30s to the 90s. For 1Eh the
  // foreground is 90 + AnsiColour[6] = 93 and the background 40 + AnsiColour[1] = 44.
  const int foreground = (attribute & 0x08 ? 90 : 30) + AnsiColour[attribute & 7];
  const int background = 40 + AnsiColour[(attribute >> 4) & 7];
  char sgr[24];
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm", foreground, background);
  return sgr;
}

std::string_view ColourName(uint8_t colour) {
  static constexpr const char* Names[16] = {
      "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
      "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};
  // The mask keeps the index inside the table: 12h is read as 2, "green". The view points at
  // static text and stays valid.
  return Names[colour & 15];
}

std::string AttributeName(uint8_t attribute) {
  // For 9Eh the low four bits give "yellow" and the three background bits give 1, so the name is
  // "yellow on blue".
  return std::string(ColourName(attribute & 15)) + " on " + std::string(ColourName((attribute >> 4) & 7));
}

int RowsScrolledAway(const DosScreen& earlier, const DosScreen& later) {
  // A program may park its cursor outside the screen to hide it. Clamping keeps the comparisons
  // below inside Cells.
  const int cursor = earlier.CursorRow < DosRows ? earlier.CursorRow : DosRows - 1;
  const int column = earlier.CursorColumn < DosColumns ? earlier.CursorColumn : DosColumns;
  // Compares the first 'columns' cells of one row in each screen. With 0 columns there is nothing
  // to differ and the rows count as the same.
  auto same = [&](int row, int laterRow, int columns) {
    for (int c = 0; c < columns; ++c)
      if (earlier.Char(row, c) != later.Char(laterRow, c) || earlier.Attribute(row, c) != later.Attribute(laterRow, c))
        return false;
    return true;
  };
  // Counting up from 0 finds the smallest shift, and stopping at the cursor row keeps cursor - n
  // from going negative.
  for (int n = 0; n <= cursor; ++n) {
    // The cursor row counts only up to the cursor, since what follows may have been typed later.
    // With the cursor at row 24, column 5 and n = 3, five cells of row 24 are compared with row
    // 21, then rows 3 to 23 with rows 0 to 20.
    bool continues = same(cursor, cursor - n, column);
    for (int row = n; continues && row < cursor; ++row) continues = same(row, row - n, DosColumns);
    if (continues) return n;
  }
  return -1;
}

std::string RenderScreen(const DosScreen& screen, const ScreenViewOptions& options) {
  std::string out;
  const int first = options.FirstRow < 0 ? 0 : options.FirstRow;
  // Comparing with the rows that remain avoids adding two large numbers. FirstRow 20 with Rows 10
  // ends at 25; a FirstRow past the screen gives no rows.
  const int last = options.Rows < DosRows - first ? first + options.Rows : DosRows;
  for (int row = first; row < last; ++row) {
    if (options.RowNumbers) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d|", row);
      out += number;
    }
    int end = DosColumns;
    // With colours on, a blank with a coloured background is visible and ends the trimming; 70h
    // masks the three background bits.
    while (end > 0 && Blank(screen.Char(row, end - 1)) &&
           (!options.Colour || (screen.Attribute(row, end - 1) & 0x70) == 0))
      --end;
    // No attribute equals -1, so the first cell shown in a row writes its SGR code. After that a
    // code is written only where the attribute changes.
    int current = -1;
    for (int column = 0; column < end; ++column) {
      const uint8_t attribute = screen.Attribute(row, column);
      if (options.Colour && attribute != current) {
        out += AttributeToSgr(attribute);
        current = attribute;
      }
      out += Cp437ToUtf8(screen.Char(row, column));
    }
    // The reset comes before the newline so that a background colour does not spill into the rest
    // of the line. A row that wrote no code needs none.
    if (current >= 0) out += "\x1b[0m";
    out += '\n';
  }
  if (options.Cursor) {
    char cursor[48];
    std::snprintf(cursor, sizeof cursor, "cursor: row %d, column %d\n", screen.CursorRow, screen.CursorColumn);
    out += cursor;
  }
  return out;
}
