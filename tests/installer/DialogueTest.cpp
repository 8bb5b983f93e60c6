// The screen dialogue: the bottom message and its key, the stop, the colour question.

#include "tests/installer/InstallTesting.h"

namespace {

using DialogueTest = InstallFixture;

// Checks the installer's dialogue on the simulated screen: a message in the two bottom rows with a
// bell and a wait for a key, the stop that ends the program after it, and the question about
// colours. A test queues batches of keys, runs a dialogue body through RunDialogue and compares
// characters, attributes and the cursor. The screen is recorded when the program waits with no key
// left, so an empty first batch captures the wait before the next batch answers it. Recorded rows
// and columns count from 0, while GoTo, CursorRow() and CursorColumn() count from 1.
const std::string Hint = "Hit any key to continue...";

std::string Letters(size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += char('a' + i % 26);
  return s;
}

Text<255> Message(const std::string& s) { return Text<255>(s.c_str()); }

// Rows 1 to 25 filled with a row's own letter and attribute.
void FillScreen(char fill = 0) {
  for (uint8_t row = 1; row <= 25; ++row) {
    GoTo(1, row);
    SetTextAttribute(uint8_t(0x10 + row));
    // Row 25 gets 79 characters, as writing into the last cell of the screen would scroll it. A
    // fill of 0 means the row's own letter, from A in row 1 to Y in row 25.
    WriteString(std::string(row == 25 ? 79 : 80, fill ? fill : char('A' + row - 1)).c_str());
  }
}

// The columns fit 38 - length / 2 in whole numbers, but not below 1: length 40 gives 18, 73 gives
// 2, and 76 would give 0 and is held at 1. The hint starts in the message's column.
TEST_F(DialogueTest, MessageColumnsByLength) {
  struct Case {
    size_t Length;
    int Column;  // from 1
  } cases[] = {{0, 38}, {1, 38}, {2, 37}, {3, 37}, {40, 18}, {73, 2}, {74, 1}, {75, 1}, {76, 1}, {80, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Length);
    SetUp();
    SimType("");
    SimType("k");
    const std::string text = Letters(c.Length);
    const SimRun run = RunDialogue([&] { ShowAndWait(Message(text)); });
    EXPECT_EQ(run.End, SimEnd::Exited);
    ASSERT_EQ(SimSnapshots().size(), 1u);
    const SimScreen& s = SimSnapshots()[0];
    // Text keeps the blanks at the row's end, which Row drops, so the expected string is padded to
    // 80 columns.
    EXPECT_EQ(s.Text(23, 0, 80), (std::string(c.Column - 1, ' ') + text).append(80, ' ').substr(0, 80)) << Shown(s);
    EXPECT_EQ(s.Row(24), std::string(c.Column - 1, ' ') + Hint);
    EXPECT_EQ(s.CursorRow, 24);
    EXPECT_EQ(s.CursorColumn, c.Column - 1 + 26);
    EXPECT_EQ(SimBellCount(), 1);
  }
}

TEST_F(DialogueTest, TheLongestMessageWrapsUnderTheHint) {
  const std::string text = "Can`t create C:\\" + std::string(76, 'D');  // 92 characters
  ASSERT_EQ(text.size(), 92u);
  SimType("");
  SimType("k");
  (void)RunDialogue([&] {
    FillScreen('.');
    SetTextAttribute(15);
    // The text starts in column 1, fills row 24 and wraps 12 characters into row 25, where the 26
    // of the hint then cover them. 26 and 53 dots make the 79 that FillScreen put there.
    ShowAndWait(Message(text));
  });
  ASSERT_EQ(SimSnapshots().size(), 1u);
  const SimScreen& s = SimSnapshots()[0];
  EXPECT_EQ(s.Row(23), text.substr(0, 80)) << Shown(s);
  // The 12 wrapped characters are under the hint; the rest of the row is as it was.
  EXPECT_EQ(s.Row(24), Hint + std::string(53, '.'));
  EXPECT_EQ(s.Row(0), std::string(80, '.'));  // nothing scrolled
}

TEST_F(DialogueTest, TheMessageRowsAreNotClearedFirst) {
  SimType("");
  SimType("k");
  (void)RunDialogue([&] {
    FillScreen('#');
    SetTextAttribute(15);
    ShowAndWait(Message("Unable to unpack files"));
  });
  const SimScreen& s = SimSnapshots().at(0);
  // 22 characters start in column 38 - 11 = 27, which is index 26; the fill on both sides must
  // survive.
  EXPECT_EQ(s.Row(23), std::string(26, '#') + "Unable to unpack files" + std::string(32, '#'));
  EXPECT_EQ(s.Row(24), std::string(26, '#') + Hint + std::string(27, '#'));
  EXPECT_EQ(s.Attribute(23, 26), 0x0F);
  EXPECT_EQ(s.Attribute(23, 25), 0x10 + 24);
}

TEST_F(DialogueTest, AfterTheKeyBothRowsAreBlankAndTheRestStays) {
  SimType("");
  SimType("k");
  SimScreen before;
  uint8_t attribute = 0, column = 0, row = 0;
  (void)RunDialogue([&] {
    FillScreen();
    before = SimScreenNow();
    SetTextAttribute(0x1E);  // the message takes the attribute of the call
    ShowAndWait(Message("Copy NOT successful; installation halted"));
    attribute = TextAttribute();
    column = CursorColumn();
    row = CursorRow();
  });
  const SimScreen& waiting = SimSnapshots().at(0);
  EXPECT_EQ(waiting.Attribute(23, 17), 0x1E);
  EXPECT_EQ(waiting.Attribute(24, 17), 0x1E);
  const SimScreen& s = SimScreenNow();
  for (int r = 0; r < 23; ++r)
    for (int c = 0; c < SimColumns; ++c) {
      ASSERT_EQ(s.Char(r, c), before.Char(r, c)) << r << "," << c;
      ASSERT_EQ(s.Attribute(r, c), before.Attribute(r, c)) << r << "," << c;
    }
  for (int r = 23; r < 25; ++r)
    for (int c = 0; c < SimColumns; ++c) {
      ASSERT_EQ(s.Char(r, c), ' ') << r << "," << c;
      ASSERT_EQ(s.Attribute(r, c), 0x0F) << r << "," << c;
    }
  // Clearing the rows does not use the attribute of the call: 0x1E went in, and 15 is in force
  // afterwards, with the cursor at the start of the upper message row.
  EXPECT_EQ(attribute, 15);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 24);
}

TEST_F(DialogueTest, TheBellSoundsAndShowsNothing) {
  SimType("");
  SimType("k");
  (void)RunDialogue([] { ShowAndWait(Message("")); });
  const SimScreen& s = SimSnapshots().at(0);
  EXPECT_EQ(SimBellCount(), 1);
  EXPECT_EQ(s.Row(23), "");
  // With no text the hint starts in column 38, so a bell that was drawn or moved the cursor would
  // show in one of the two rows.
  EXPECT_EQ(s.Row(24), std::string(37, ' ') + Hint);
}

// The cases fit a wait of at most two reads: the first waits, and a second follows if something is
// already there. A function key arrives as two reads and so goes whole, but two plain keys typed
// ahead go as well. From "abc", a and b are taken and ReadKey gets c.
TEST_F(DialogueTest, TheKeysTaken) {
  struct Case {
    const char* Name;
    const char* AtTheWait;  // typed ahead before the message
    int NextKey;            // what the next key read gets
  } cases[] = {
      {"one key", "a", 'z'},
      {"a function key whole", "{scan:3B}", 'z'},
      {"a grey cursor key whole", "{key:48E0}", 'z'},
      {"two keys typed ahead", "ab", 'z'},
      {"a third key stays", "abc", 'c'},
      {"a key behind a function key stays", "{scan:3B}c", 'c'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    SimType(c.AtTheWait);
    SimType("z");
    int next = -1;
    const SimRun run = RunDialogue([&] {
      ShowAndWait(Message("400k free disk space required on drive C"));
      next = uint8_t(ReadKey());
    });
    EXPECT_EQ(run.End, SimEnd::Exited);
    EXPECT_EQ(next, c.NextKey);
  }
}

TEST_F(DialogueTest, FatalStopEndsWithZeroAndLeavesTheScreen) {
  SimType("");
  SimType("k");
  SimType("more");
  SimScreen before;
  bool returned = false;
  const SimRun run = RunDialogue([&] {
    FillScreen();
    SetTextAttribute(15);
    // Recorded before the call, because FatalStop ends the program and the line after it must not
    // run.
    before = SimScreenNow();
    FatalStop("Incompatible KEL.EXE file");
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.HooksRestored);
  EXPECT_EQ(SimKeysLeft(), 4u);  // one key taken, no more
  const SimScreen& s = SimScreenNow();
  for (int r = 0; r < 23; ++r) EXPECT_EQ(s.Row(r), before.Row(r)) << r;
  EXPECT_EQ(s.Row(23), "");
  EXPECT_EQ(s.Row(24), "");
  EXPECT_EQ(s.CursorRow, 23);
  EXPECT_EQ(s.CursorColumn, 0);
}

const std::string Question = "(XXXX) <--- Can you see 4 X`s? (Y/N) ";
const std::string WhiteLine1 = "    Switching to all-white color set.";
const std::string WhiteLine2 = "    Go to KEL SETUP/COLOR to see if you may customize colors";

TEST_F(DialogueTest, TheColourQuestion) {
  SimType("");
  SimType("y{Enter}");
  (void)RunDialogue([] { ColourCheck(); });
  const SimScreen& s = SimSnapshots().at(0);
  EXPECT_EQ(s.Row(0), "");
  EXPECT_EQ(s.Text(1, 0, int(Question.size())), Question);
  EXPECT_EQ(s.CursorRow, 1);
  EXPECT_EQ(s.CursorColumn, int(Question.size()));
  // The high half of an attribute is the background, the low half the foreground: grey on black,
  // then white on black, on green and on red. The crosses sit at indexes 1 to 4, behind the
  // bracket.
  const uint8_t crosses[4] = {0x07, 0x0F, 0x2F, 0x4F};
  EXPECT_EQ(s.Attribute(1, 0), 0x0F);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Attribute(1, 1 + i), crosses[i]) << i;
  for (int c = 5; c < SimColumns; ++c) ASSERT_EQ(s.Attribute(1, c), 0x0F) << c;
  EXPECT_EQ(SimScreenNow().Attribute(1, int(Question.size())), 0x0F);  // the echo
}

// The first character of the finished line decides, so n, Backspace, y is a yes, while a leading
// blank, an empty line or one wiped by Esc is a no. A no turns the whole colour table to 0x0F.
TEST_F(DialogueTest, ColourAnswers) {
  struct Case {
    const char* Keys;
    bool Seen;
  } cases[] = {
      {"Y", true},
      {"y", true},
      {"yes", true},
      {"Yes please", true},
      {"yNNNNNNNNNNNNNNNN", true},  // longer than 11: the first character decides
      {"n{Bksp}y", true},
      {"N", false},
      {"n", false},
      {"X", false},
      {"", false},
      {" y", false},
      {"nYYYYYYYYYYYYYYYY", false},
      {"y{Esc}", false},
      {"{scan:15}", false},  // Alt-Y's scan code is no answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    SetUp();
    SimType(std::string(c.Keys) + "{Enter}");
    const SimRun run = RunDialogue([] { ColourCheck(); });
    EXPECT_EQ(run.End, SimEnd::Exited);
    const SimScreen& s = SimScreenNow();
    if (c.Seen) {
      EXPECT_TRUE(ColoursAreShipped());
      EXPECT_EQ(s.Row(2), "");
      EXPECT_FALSE(s.Contains("Switching"));
      EXPECT_EQ(s.CursorRow, 2);
    } else {
      EXPECT_TRUE(ColoursAreAllWhite());
      EXPECT_EQ(s.Row(2), WhiteLine1) << Shown(s);
      EXPECT_EQ(s.Row(3), WhiteLine2);
      EXPECT_EQ(s.Attribute(2, 4), 0x0F);
      EXPECT_EQ(s.Attribute(3, 4), 0x0F);
      // Enter alone takes the cursor from row 1 to row 2; the two lines of the notice move it on
      // to row 4.
      EXPECT_EQ(s.CursorRow, 4);
    }
    EXPECT_EQ(s.CursorColumn, 0);
    std::memcpy(Built.ConfigBlock.ColourTable, ShippedColourTable, ColourCount);
  }
}

TEST_F(DialogueTest, CtrlBreakAtTheColourAnswer) {
  // The break ends the program inside the line input, so the s and the Enter behind it are not
  // echoed.
  SimType("ye{Break}s{Enter}");
  const SimRun run = RunDialogue([] { ColourCheck(); });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(SimScreenNow().Row(1), Question + "ye^C");
  EXPECT_EQ(SimScreenNow().Row(2), "");
  EXPECT_EQ(SimScreenNow().CursorRow, 2);
  EXPECT_TRUE(ColoursAreShipped());
}

}  // namespace
