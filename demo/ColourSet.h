// The installed KEL.EXE's colour set as the demo shows it: the entries in two columns as
// KEL.EXE itself lays them out, each a swatch in its attribute on a terminal, or its
// colours by name in plain text.
#pragma once

#include <cstdint>
#include <string>

// Eight lines for 16 entries (index, swatch or names, the attribute in hex), each "\n"-ended.
std::string ColourSetView(const uint8_t* colours, int count, bool colour);
