// Names escaped for the terminal: every byte a terminal could act on, and nothing else.

#include "host/Printable.h"

#include <gtest/gtest.h>

TEST(Printable, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"a b~!", "a b~!"},
      {std::string("A\0B", 3), "A\\x00B"},         // NUL no longer cuts the message
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},  // OSC title and BEL
      {"\x1b[2J", "\\x1B[2J"},                     // clear screen
      {"line\nnext\r", "line\\x0Anext\\x0D"},
      {"\x7f", "\\x7F"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},  // UTF-8 bytes
      {"\xe9t\xe9", "\\xE9t\\xE9"},      // Latin-1
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.In), c.Out) << c.Out;
}
