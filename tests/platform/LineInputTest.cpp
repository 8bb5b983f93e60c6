// The line editor: echo, the editing keys, recall from the line before, the limits.

#include "tests/platform/PlatformTesting.h"

namespace {

using PlatformLineInputTest = PlatformFixture;

// What the program itself got from one ReadOne call: the text and the 1-based cursor position
// right after ReadLine returned. The screen is not copied here, because it can still be read
// through SimScreenNow() after the run.
struct Read {
  std::string Line;
  uint8_t Column = 0, Row = 0;
};

// Reads one line into a text of capacity N after writing a prompt on row 1.
template <uint8_t N>
Read ReadOne(const std::string& keys, const char* previous = nullptr) {
  // The table tests call this once per case, so the machine is reset here as well as in the
  // fixture's SetUp.
  SimReset();
  // Queued ahead of keys, so the first ReadLine ends at this Enter and the second starts with
  // keys. An empty previous is not null and still gives a first read, of an empty line.
  if (previous) SimType(std::string(previous) + "{Enter}");
  SimType(keys);
  Read r;
  (void)RunPlatform([&] {
    Text<N> text;
    if (previous) {
      ReadLine(text);
      // Removes the echo of the first line, so the prompt stands on row 1 with or without a
      // previous line.
      ClearScreen();
    }
    WriteString("> ");
    ReadLine(text);
    r.Line = Str(text);
    r.Column = CursorColumn();
    r.Row = CursorRow();
  });
  return r;
}

// Ctrl-S takes back one character like Bksp: "abc" less two is "a", and x makes it "ax". Esc and
// Ctrl-A drop the whole line, but the same read goes on. Other control keys and the extended keys
// add nothing. The code 48E0 is ignored while 00E0 is kept as a character, so a low byte of E0h
// alone does not make a key extended.
TEST_F(PlatformLineInputTest, EditingKeys) {
  struct Case {
    const char* Keys;
    const char* Line;
    const char* Echo;  // row 1 afterwards
  } cases[] = {
      {"abc{Enter}", "abc", "> abc"},
      {"{Enter}", "", ">"},
      {"abc{Bksp}d{Enter}", "abd", "> abd"},
      {"abc{Ctrl-S}{Ctrl-S}x{Enter}", "ax", "> ax"},
      {"{Bksp}{Bksp}a{Enter}", "a", "> a"},  // nothing to take back: the prompt stays
      {"abc{Esc}de{Enter}", "de", "> de"},
      {"abc{Ctrl-A}x{Enter}", "x", "> x"},
      {"abc{Esc}{Enter}", "", ">"},
      {"a{Tab}b{Ctrl-Z}c{Ctrl-B}{Ctrl-C}{key:000A}{Ctrl-D}d{Enter}", "abcd", "> abcd"},
      {"a{Up}{scan:3B}{key:48E0}{Del}b{Enter}", "ab", "> ab"},
      {"{key:0082}{key:00E0}{key:00FF}z{Enter}",
       "\x82\xE0\xFF"
       "z",
       "> \x82\xE0\xFF"
       "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    const Read r = ReadOne<126>(c.Keys);
    EXPECT_EQ(r.Line, c.Line);
    // Row() counts from 0, the cursor from 1. Trailing blanks are not part of the row, which is
    // why an empty line shows ">" and not "> ".
    EXPECT_EQ(SimScreenNow().Row(0), c.Echo);
    EXPECT_EQ(r.Column, 1);  // Enter wrote a line end
    EXPECT_EQ(r.Row, 2);
  }
}

// Recall goes on at the position equal to the current length: Ctrl-D takes one character, Ctrl-F
// the rest. After "ab" over "hello" that is position 2, so "llo" follows. A backspace moves the
// position back too: "hello" less two is "hel", and Ctrl-D brings the next "l".
TEST_F(PlatformLineInputTest, RecallFromTheLineBefore) {
  struct Case {
    const char* Previous;
    const char* Keys;
    const char* Line;
  } cases[] = {
      {"hello", "{Ctrl-D}{Ctrl-D}{Enter}", "he"},
      {"hello", "{Ctrl-F}{Enter}", "hello"},
      {"hello", "ab{Ctrl-F}{Enter}", "abllo"},
      {"hello", "{Ctrl-D}X{Ctrl-F}{Enter}", "hXllo"},
      {"hello", "{Ctrl-F}{Bksp}{Bksp}{Ctrl-D}{Enter}", "hell"},
      {"hi", "abc{Ctrl-D}{Ctrl-F}{Enter}", "abc"},  // nothing left of the line before
      {"", "{Ctrl-D}{Ctrl-F}x{Enter}", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Previous) + " / " + c.Keys);
    const Read r = ReadOne<126>(c.Keys, c.Previous);
    EXPECT_EQ(r.Line, c.Line);
    EXPECT_EQ(SimScreenNow().Row(0), "> " + std::string(c.Line));  // recalled characters echo
  }
}

TEST_F(PlatformLineInputTest, RecallFindsTheWholeLineBeforeEvenWhenItsReaderKeptLess) {
  SimType("abcdefghij{Enter}{Ctrl-F}{Enter}");
  std::string first, second;
  (void)RunPlatform([&] {
    // Keeps three of the ten characters; recall in the second read must still draw on the line as
    // typed, not on this text.
    Text<3> small;
    ReadLine(small);
    first = Str(small);
    Text<126> big;
    ReadLine(big);
    second = Str(big);
  });
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(second, "abcdefghij");
}

TEST_F(PlatformLineInputTest, AtMost126CharactersAreTaken) {
  // Four more than the limit; they are dropped without echo. In the backspace case below, 126
  // falls to 125, x fills the last place and y is dropped.
  const std::string typed(130, 'k');
  const Read r = ReadOne<126>(typed + "{Enter}");
  EXPECT_EQ(r.Line, std::string(126, 'k'));
  // "> " and 126 echoed characters: 80 on row 1, 48 on row 2.
  EXPECT_EQ(SimScreenNow().Row(0), "> " + std::string(78, 'k'));
  EXPECT_EQ(SimScreenNow().Row(1), std::string(48, 'k'));
  EXPECT_EQ(r.Row, 3);

  // Full, a backspace makes room for one more.
  EXPECT_EQ(ReadOne<126>(typed + "{Bksp}xy{Enter}").Line, std::string(125, 'k') + "x");
  // Ctrl-F stops at the limit too.
  EXPECT_EQ(ReadOne<126>(std::string(120, 'n') + "{Ctrl-F}{Enter}", std::string(126, 'p').c_str()).Line,
            std::string(120, 'n') + std::string(6, 'p'));
}

// The cut to the caller's capacity comes after the editing: all 20 characters echo, and Text<11>
// receives the first 11.
TEST_F(PlatformLineInputTest, TheCallerKeepsItsFirstCharacters) {
  const Read r = ReadOne<11>("Yes please, all four{Enter}");
  EXPECT_EQ(r.Line, "Yes please,");
  EXPECT_EQ(SimScreenNow().Row(0), "> Yes please, all four");
  const Read directory = ReadOne<79>(std::string(100, 'd') + "{Enter}");
  EXPECT_EQ(directory.Line, std::string(79, 'd'));
}

TEST_F(PlatformLineInputTest, BackspaceTakesBackWrappedEcho) {
  // The echo wrapped to row 2; taking back its two characters leaves row 1 as it was.
  const Read r = ReadOne<126>(std::string(80, 'w') + "{Bksp}{Bksp}{Enter}");
  // The prompt's 2 cells and these 78 fill the 80 columns of row 1 exactly.
  EXPECT_EQ(r.Line, std::string(78, 'w'));
  EXPECT_EQ(SimScreenNow().Row(0), "> " + std::string(78, 'w'));
  EXPECT_EQ(SimScreenNow().Row(1), "");
}

TEST_F(PlatformLineInputTest, ReturnsEmptyAtOnceWhileAFailureIsPending) {
  SimType("abc{Enter}");
  std::string line = "unset", after;
  uint8_t column = 0;
  const SimRun run = RunPlatform([&] {
    GoTo(5, 1);
    SetIoResult(103);
    Text<126> text;
    // Old contents show that the failing read empties the text and does not just leave it alone.
    text = Text<126>("stale");
    ReadLine(text);
    line = Str(text);
    // Still 5, as set by GoTo, only if the read neither echoed a key nor wrote a line end.
    column = CursorColumn();
    (void)TakeIoResult();
    ReadLine(text);
    after = Str(text);
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(line, "");
  EXPECT_EQ(column, 5);
  EXPECT_EQ(after, "abc");  // the keys were still there for the next read
  EXPECT_EQ(SimSnapshots().size(), 0u);
}

TEST_F(PlatformLineInputTest, CtrlBreakWhileALineIsTyped) {
  SimType("ab{Break}cd{Enter}");
  // Stays false because the break ends the program inside ReadLine.
  bool returned = false;
  const SimRun run = RunPlatform([&] {
    WriteString("> ");
    Text<126> text;
    ReadLine(text);
    returned = true;
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_FALSE(returned);
  EXPECT_EQ(SimScreenNow().Row(0), "> ab^C");
  EXPECT_EQ(SimScreenNow().CursorRow, 1);
  EXPECT_EQ(SimKeysLeft(), 0u);
}

}  // namespace
