// INT 10h on an 80x25 colour text screen, and the console's teletype output.

#include <algorithm>

#include "tests/sim/SimState.h"

using namespace sim;

namespace {

constexpr int LastColumn = SimColumns - 1;
constexpr int LastRow = SimRows - 1;

uint8_t* Cell(int row, int column) { return &M.Screen.Cells[(row * SimColumns + column) * 2]; }

// BIOS 06h/07h: the window is clipped to the screen; 0 lines, or more than it has, blanks it.
void Scroll(bool up, int lines, uint8_t attribute, int left, int top, int right, int bottom) {
  right = std::min(right, LastColumn);
  bottom = std::min(bottom, LastRow);
  if (left > right || top > bottom) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const int width = right - left + 1;
  for (int i = 0; i < height; ++i) {
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    uint8_t* to = Cell(row, left);
    if (up ? from <= bottom : from >= top) {
      std::copy_n(Cell(from, left), width * 2, to);
    } else {
      for (int c = 0; c < width; ++c) {
        to[c * 2] = ' ';
        to[c * 2 + 1] = attribute;
      }
    }
  }
}

}  // namespace

namespace sim {

void ResetScreen() {
  BiosSetVideoMode(3);
  M.Bells = 0;
}

// INT 10h 0Eh: the character goes into the cell, the cell keeps its attribute.
void Teletype(uint8_t c) {
  int column = M.Screen.CursorColumn, row = M.Screen.CursorRow;
  switch (c) {
    case 7:
      ++M.Bells;
      return;
    case 8:
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    default:
      if (row * SimColumns + column < SimColumns * SimRows) *Cell(row, column) = c;
      ++column;
  }
  if (column > LastColumn) {
    column = 0;
    ++row;
  }
  if (row > LastRow) {
    row = LastRow;
    const uint8_t fill = M.TeletypeFill07 ? 0x07 : Cell(row, std::min(column, LastColumn))[1];
    Scroll(true, 1, fill, 0, 0, LastColumn, LastRow);
  }
  M.Screen.CursorColumn = uint8_t(column);
  M.Screen.CursorRow = uint8_t(row);
}

}  // namespace sim

std::string SimScreen::Row(int row) const {
  std::string text = Text(row, 0, SimColumns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string SimScreen::Text(int row, int column, int length) const {
  std::string text;
  for (int i = 0; i < length && column + i < SimColumns; ++i) text += char(Char(row, column + i));
  return text;
}

int SimScreen::FindRow(std::string_view text) const {
  for (int row = 0; row < SimRows; ++row)
    if (Text(row, 0, SimColumns).find(text) != std::string::npos) return row;
  return -1;
}

std::string SimScreen::Dump() const {
  std::string out;
  for (int row = 0; row < SimRows; ++row) {
    out += (row < 10 ? "0" : "") + std::to_string(row) + "|" + Row(row) + "\n";
  }
  out += "cursor " + std::to_string(CursorRow) + "," + std::to_string(CursorColumn) + "\n";
  return out;
}

const SimScreen& SimScreenNow() { return M.Screen; }

int SimBellCount() { return M.Bells; }

void SimSetTeletypeFill07(bool fill07) { M.TeletypeFill07 = fill07; }

// Every mode clears the screen as mode 3 does.
void BiosSetVideoMode(uint8_t) {
  for (int i = 0; i < SimColumns * SimRows; ++i) {
    M.Screen.Cells[i * 2] = ' ';
    M.Screen.Cells[i * 2 + 1] = 0x07;
  }
  M.Screen.CursorColumn = 0;
  M.Screen.CursorRow = 0;
}

// The BIOS keeps any position, also one off the screen.
void BiosSetCursor(uint8_t column, uint8_t row) {
  M.Screen.CursorColumn = column;
  M.Screen.CursorRow = row;
}

uint16_t BiosCursor() { return uint16_t(M.Screen.CursorRow << 8 | M.Screen.CursorColumn); }

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Scroll(true, lines, attribute, left, top, right, bottom);
}

void BiosScrollDown(uint8_t lines, uint8_t attribute, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Scroll(false, lines, attribute, left, top, right, bottom);
}

// A column past the right edge lands in the next row, as in video memory; past the
// screen's end nothing shows.
void BiosWriteCell(uint8_t character, uint8_t attribute) {
  const int at = M.Screen.CursorRow * SimColumns + M.Screen.CursorColumn;
  if (at >= SimColumns * SimRows) return;
  M.Screen.Cells[at * 2] = character;
  M.Screen.Cells[at * 2 + 1] = attribute;
}

void BiosBell() { ++M.Bells; }
