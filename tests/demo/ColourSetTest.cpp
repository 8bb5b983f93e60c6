// The colour set as the demo shows it: KEL.EXE's two columns of eight, swatches in colour,
// names in plain text.
#include "demo/ColourSet.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// DOS text attributes, background in the high digit and foreground in the low one, so 1Eh is
// yellow on blue. Of the sixteen, 0 and 8 share the first line and 7 and 15 the last.
constexpr uint8_t Colours[16] = {0x2F, 0x07, 0x02, 0x2F, 0x4F, 0x07, 0x4F, 0x2F,
                                 0x4F, 0x2F, 0x2F, 0x07, 0x2F, 0x02, 0x07, 0x1E};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ColourSet, PlainTextNamesEachEntryInTwoColumns) {
  const auto lines = Lines(ColourSetView(Colours, 16, false));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "   0  2Fh  white on green                8  4Fh  white on red");
  EXPECT_EQ(lines[7], "   7  2Fh  white on green               15  1Eh  yellow on blue");
  for (const auto& line : lines) {
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_LE(line.size(), 80u);
  }
}

TEST(ColourSet, OnATerminalEachEntryIsASwatchInItsAttribute) {
  const auto lines = Lines(ColourSetView(Colours, 16, true));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "   0  \x1b[0;97;42m ███ Kel \x1b[0m  2Fh         8  \x1b[0;97;41m ███ Kel \x1b[0m  4Fh");
  EXPECT_NE(lines[7].find("\x1b[0;93;44m ███ Kel \x1b[0m  1Eh"), std::string::npos);
  // Entry 3 is 2Fh, so a colour name left beside its swatch would be found here as "white on
  // green".
  EXPECT_EQ(lines[3].find("white on"), std::string::npos);
}

TEST(ColourSet, AnOddCountLeavesTheLastLineShort) {
  // Three entries give 0 and 2 on the first line and 1 alone on the second: the first column takes
  // the odd one, and nothing may trail it.
  const auto lines = Lines(ColourSetView(Colours, 3, false));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "   1  07h  light grey on black");
}

}  // namespace
