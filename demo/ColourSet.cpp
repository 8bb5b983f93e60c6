#include "demo/ColourSet.h"

#include <algorithm>
#include <cstdio>

#include "rig/ScreenView.h"

namespace {

// " 0   ███ Kel   2Fh" in colour, " 0  2Fh  white on green" in plain text.
std::string Entry(int index, uint8_t attribute, bool colour) {
  char head[16];
  std::snprintf(head, sizeof head, "%4d  ", index);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", attribute);
  if (!colour) return head + std::string(hex) + "  " + AttributeName(attribute);
  std::string swatch = " ";
  for (int i = 0; i < 3; ++i) swatch += Cp437ToUtf8(0xDB);
  swatch += " Kel ";
  return head + AttributeToSgr(attribute) + swatch + "\x1b[0m  " + hex;
}

}  // namespace

std::string ColourSetView(const uint8_t* colours, int count, bool colour) {
  const int half = (count + 1) / 2;
  // Plain entries are as wide as their names; the second column starts at one place.
  constexpr size_t PlainWidth = 38;
  std::string out;
  for (int row = 0; row < half; ++row) {
    std::string line = Entry(row, colours[row], colour);
    if (row + half < count) {
      if (colour)
        line += "      ";
      else
        line.resize(std::max(line.size() + 2, PlainWidth), ' ');
      line += Entry(row + half, colours[row + half], colour);
    }
    out += line + "\n";
  }
  return out;
}
