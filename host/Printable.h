// Names from files and archives shown to a terminal: a control character (a byte below
// 20h, or 7Fh) or a byte above 7Eh could move the cursor, set the window title, ring the
// bell or cut the message short (NUL). Each such byte is shown as \xNN instead.
#pragma once

#include <string>
#include <string_view>

// The text with every byte outside 20h..7Eh written as \xNN (two upper-case hex digits).
std::string Printable(std::string_view text);
