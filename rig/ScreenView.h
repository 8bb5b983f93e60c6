#pragma once
// An 80x25 DOS text screen, and how a terminal shows it: the PC character set (CP437) as
// UTF-8, the 16 text colours as ANSI SGR codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int DosColumns = 80;
constexpr int DosRows = 25;

struct DosScreen {
  // Character and attribute per cell, row by row, as at B800:0000.
  std::array<uint8_t, DosColumns * DosRows * 2> Cells{};
  uint8_t CursorColumn = 0;
  uint8_t CursorRow = 0;
  uint8_t VideoMode = 3;
  uint8_t Page = 0;

  uint8_t Char(int row, int column) const { return Cells[(row * DosColumns + column) * 2]; }
  uint8_t Attribute(int row, int column) const { return Cells[(row * DosColumns + column) * 2 + 1]; }
  // The row's characters (CP437 bytes) without trailing blanks.
  std::string Row(int row) const;
  // 'length' characters from 'column' on, as they are.
  std::string Text(int row, int column, int length) const;
  // The first row holding 'text', or -1.
  int FindRow(std::string_view text) const;
  bool Contains(std::string_view text) const { return FindRow(text) >= 0; }
};

// UTF-8 for one CP437 character; 00h shows as a blank, FFh as a no-break space.
std::string_view Cp437ToUtf8(uint8_t character);

// The SGR sequence selecting an attribute: reset, foreground 30-37 or 90-97 (bright),
// background 40-47. The blink bit (7) is ignored.
std::string AttributeToSgr(uint8_t attribute);

// The 16 text colours by name: "black", "blue", ... "light grey", "dark grey", ... "white".
std::string_view ColourName(uint8_t colour);
// "white on green": foreground on background; the blink bit (7) is ignored.
std::string AttributeName(uint8_t attribute);

// How many rows scrolled off the top between 'earlier' (a snapshot while the program
// waited for a key) and 'later': the smallest n for which later's rows, from the top, are
// earlier's rows from n on, up to earlier's cursor (that row may have grown since: typed
// keys). 0 when nothing scrolled; -1 when 'later' does not continue 'earlier' (a cleared
// screen, say).
int RowsScrolledAway(const DosScreen& earlier, const DosScreen& later);

struct ScreenViewOptions {
  bool Colour = true;       // SGR codes; else plain text
  bool RowNumbers = false;  // "NN|" before each row
  bool Cursor = false;      // a last line telling where the cursor is
  int FirstRow = 0;         // the rows shown: FirstRow on, at most Rows of them
  int Rows = DosRows;
};

// The rows (all 25 unless the options say otherwise), each ended by "\n". Per row,
// trailing blanks are dropped where their background is black (everywhere in plain text).
std::string RenderScreen(const DosScreen& screen, const ScreenViewOptions& options = {});
