// Key scripts written as text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "rig/DosRun.h"

namespace {

// Each case pairs a script with the key words it must become: scan code in the high byte,
// character in the low one. So "a" is 1E61 and "A" is 1E41, the same key with another character,
// while a key without a character, such as F1 at 3B00, has a zero low byte. An empty script gives
// an empty burst.
struct KeysCase {
  const char* Text;
  Burst Expected;
};

TEST(Keys, TextToKeyWords) {
  const KeysCase cases[] = {
      {"ab", {0x1E61, 0x3062}},
      {"AZ", {0x1E41, 0x2C5A}},
      {"1!0)", {0x0231, 0x0221, 0x0B30, 0x0B29}},
      {"-=[];'`\\,./", {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x273B, 0x2827, 0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F}},
      {"_+{{}:\"~|<>?", {0x0C5F, 0x0D2B, 0x1A7B, 0x1B7D, 0x273A, 0x2822, 0x297E, 0x2B7C, 0x333C, 0x343E, 0x353F}},
      {"C:\\KEL ", {0x2E43, 0x273A, 0x2B5C, 0x254B, 0x1245, 0x264C, 0x3920}},
      {"{Enter}{esc}{TAB}{Bksp}{Space}", {0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x3920}},
      {"{Up}{Down}{Left}{Right}", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"{Home}{End}{PgUp}{PgDn}{Ins}{Del}", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
      {"{Break}{Ctrl-C}{ctrl-a}{Ctrl-Z}", {Key::CtrlBreak, 0x2E03, 0x1E01, 0x2C1A}},
      {"{scan:3B}{key:E04B}x", {0x3B00, 0xE04B, 0x2D78}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.Text), c.Expected) << c.Text;
}

TEST(Keys, RejectsWhatItCannotType) {
  // Unknown names, numbers out of range, bad or overlong hex and unclosed or empty braces must
  // throw rather than be skipped.
  for (const char* bad : {"{Nope}", "{F13}", "{F0}", "{scan:XY}", "{key:12345}", "{Enter", "{}", "{Ctrl-1}"})
    EXPECT_THROW(Keys(bad), std::invalid_argument) << bad;
}

}  // namespace
