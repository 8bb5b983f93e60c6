// The key script: bursts, extended keys, Ctrl-Break, running out of keys, console reads.

#include "platform/Console.h"
#include "platform/Process.h"
#include "tests/sim/SimTesting.h"

namespace {

using SimKeyboardTest = SimFixture;

// Each entry is a key word as INT 16h returns it, scan code in the high byte and character in the
// low one, so "a" is 0x1E61. A scan entry leaves the character zero (0x3B00), a key entry gives
// the whole word, and a doubled brace stands for one literal brace.
TEST_F(SimKeyboardTest, KeyTextNamesKeys) {
  struct Case {
    const char* Text;
    SimBurst Keys;
  } cases[] = {
      {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
      {"{Enter}{Esc}{Bksp}{Tab}", {0x1C0D, 0x011B, 0x0E08, 0x0F09}},
      {"{Up}{Del}{scan:3B}{key:48E0}", {0x4800, 0x5300, 0x3B00, 0x48E0}},
      {"{Ctrl-C}{Ctrl-Z}{Break}", {0x2E03, 0x2C1A, SimKey::CtrlBreak}},
      {"{{:\\", {0x1A7B, 0x273A, 0x2B5C}},
  };
  for (const Case& c : cases) EXPECT_EQ(SimKeys(c.Text), c.Keys) << c.Text;
  EXPECT_THROW(SimKeys("{Nope}"), std::invalid_argument);
  EXPECT_THROW(SimKeys("{Enter"), std::invalid_argument);
}

// Peeks look only at the current burst; a read alone moves on to the next. That is why the third
// peek is false although {Left} is still in the script.
TEST_F(SimKeyboardTest, BurstsArriveOneWaitAtATime) {
  SimType("ab");
  SimType("{Left}");
  std::vector<uint16_t> read;
  std::vector<bool> waiting;
  const SimRun run = RunHooked([&] {
    waiting.push_back(BiosKeyWaiting());  // typed ahead before the start
    read.push_back(BiosReadKey());
    waiting.push_back(BiosKeyWaiting());
    read.push_back(BiosReadKey());
    waiting.push_back(BiosKeyWaiting());  // the next burst is not there yet
    (void)Write(1, "waiting");
    // With "ab" used up, this read saves the screen before it fetches {Left}, so the text written
    // just above must be in the one snapshot.
    read.push_back(BiosReadKey());
    waiting.push_back(BiosKeyWaiting());
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(read, (std::vector<uint16_t>{0x1E61, 0x3062, 0x4B00}));
  EXPECT_EQ(waiting, (std::vector<bool>{true, true, false, false}));
  ASSERT_EQ(SimSnapshots().size(), 1u);
  EXPECT_EQ(SimSnapshots()[0].Row(0), "waiting");
  EXPECT_EQ(SimKeysLeft(), 0u);
}

// NextKey takes its snapshot once, before the loop that skips used-up bursts, so two empty bursts
// ahead of "x" cost one wait, not two.
TEST_F(SimKeyboardTest, EmptyBurstsAreNoWaits) {
  SimType("");
  SimType("");
  SimType("x");
  uint16_t key = 0;
  // Starts true so that the false expected below can only come from the peek.
  bool waiting = true;
  (void)RunHooked([&] {
    waiting = BiosKeyWaiting();
    key = BiosReadKey();
  });
  EXPECT_FALSE(waiting);
  EXPECT_EQ(key, 0x2D78);
  EXPECT_EQ(SimSnapshots().size(), 1u);
}

// The second read saves the screen, then throws RunAborted, which SimRunProgram turns into the
// run's end; the second increment is never reached.
TEST_F(SimKeyboardTest, ReadingWithTheScriptUsedUpEndsTheRun) {
  SimType("q");
  int reads = 0;
  const SimRun run = RunHooked([&] {
    (void)BiosReadKey();
    ++reads;
    (void)Write(1, "again?");
    (void)BiosReadKey();
    ++reads;
  });
  EXPECT_EQ(run.End, SimEnd::OutOfKeys);
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(SimSnapshots().size(), 1u);
  EXPECT_EQ(SimSnapshots()[0].Row(0), "again?");
}

// Without a hook DeliverBreak finds no process to mark, so the press is lost, yet the key still
// reads as 0. Taking the break clears it, hence a single true at the second read when hooked.
TEST_F(SimKeyboardTest, CtrlBreakCallsTheHookAndReadsAsZero) {
  for (bool hooked : {true, false}) {
    SCOPED_TRACE(hooked ? "hooked" : "not hooked");
    SimReset();
    SimType("a{Break}b");
    std::vector<uint16_t> keys;
    std::vector<bool> breaks;
    const SimRun run = SimRunProgram([&] {
      if (hooked) MachineInstallHooks();
      for (int i = 0; i < 3; ++i) {
        keys.push_back(BiosReadKey());
        breaks.push_back(MachineTakeBreak());
      }
      breaks.push_back(MachineTakeBreak());
      MachineRestoreHooks();
      // The body has to end the program itself; merely returning would make the run end as
      // SimEnd::Returned.
      DosTerminate(0);
    });
    EXPECT_EQ(run.End, SimEnd::Exited);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x0000, 0x3062}));
    EXPECT_EQ(breaks, (std::vector<bool>{false, hooked, false, false}));
  }
}

// As in the DOSBox rig: the peek that sees a Ctrl-Break raises it, the read does not again.
TEST_F(SimKeyboardTest, PeekAtCtrlBreakRaisesItOnce) {
  SimType("a{Break}b");
  std::vector<bool> breaks;
  std::vector<uint16_t> keys;
  const SimRun run = RunHooked([&] {
    keys.push_back(BiosReadKey());
    breaks.push_back(MachineTakeBreak());
    // The break is taken after each peek because BreakSeen is only a flag: a second raise would go
    // unnoticed if the first were still set.
    for (int i = 0; i < 2; ++i) {
      (void)BiosKeyWaiting();
      breaks.push_back(MachineTakeBreak());
    }
    keys.push_back(BiosReadKey());
    breaks.push_back(MachineTakeBreak());
    keys.push_back(BiosReadKey());
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x0000, 0x3062}));
  EXPECT_EQ(breaks, (std::vector<bool>{false, true, false, false}));
}

TEST_F(SimKeyboardTest, CtrlCEndsTheProgramWith255) {
  SimType("x");
  const SimRun hooked = RunHooked([] {
    (void)BiosReadKey();
    MachineRaiseCtrlC();
  });
  EXPECT_EQ(hooked.End, SimEnd::CtrlC);
  EXPECT_EQ(hooked.ExitCode, 255);
  EXPECT_EQ(hooked.Type, 0);
  EXPECT_TRUE(hooked.HooksRestored);  // the hook puts the vectors back

  // No hooks are installed here, so DOS's default handler ends the program and the type is 1
  // instead of 0.
  const SimRun bare = SimRunProgram([] { MachineRaiseCtrlC(); });
  EXPECT_EQ(bare.End, SimEnd::CtrlC);
  EXPECT_EQ(bare.ExitCode, 255);
  EXPECT_EQ(bare.Type, 1);
}

// Backspace removes the "b", Esc shows a backslash and starts the line afresh one row down, and
// the 3Bh key adds nothing.
TEST_F(SimKeyboardTest, ConsoleReadIsALineWithEcho) {
  SimType("ab{Bksp}cd{Esc}xy{scan:3B}z{Enter}");
  std::string got;
  const SimRun run = RunHooked([&] {
    char buffer[8];
    DosResult r = DosRead(0, buffer, 3);
    got.append(buffer, r.Value);
    // The first read took three bytes of the finished line; this one gets the remaining CR and LF.
    // The script is used up by now, so waiting for another key would end the run with OutOfKeys.
    r = DosRead(0, buffer, 8);
    got.append(buffer, r.Value);
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(got, "xyz\r\n");
  EXPECT_EQ(SimScreenNow().Row(0), "acd\\");
  EXPECT_EQ(SimScreenNow().Row(1), "xyz");
  EXPECT_EQ(BiosCursor(), 0x0200);
}

// The whole way through the portable console: hook, record, "^C", INT 23h.
TEST_F(SimKeyboardTest, CtrlBreakThroughThePortableConsole) {
  SimType("y{Break}n");
  int keys = 0;
  const SimRun run = SimRunProgram([&] {
    PlatformStart();
    SetTextMode();
    WriteString("Key? ");
    // The loop has no exit of its own: the Ctrl-C end unwinds it from inside the second ReadKey,
    // so only "y" is counted.
    for (;;) {
      (void)ReadKey();
      ++keys;
    }
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_TRUE(run.HooksRestored);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(SimScreenNow().Row(0), "Key? ^C");
  EXPECT_EQ(SimKeysLeft(), 0u);  // the console empties the keyboard buffer
}

// The script has no Enter, so a Ctrl-C that failed to end the read would show up as OutOfKeys.
TEST_F(SimKeyboardTest, CtrlCInAConsoleReadRaisesIntTwentyThree) {
  SimType("ab{Ctrl-C}");
  const SimRun run = RunHooked([] {
    char buffer[8];
    (void)DosRead(0, buffer, 8);
  });
  EXPECT_EQ(run.End, SimEnd::CtrlC);
  EXPECT_EQ(run.ExitCode, 255);
  EXPECT_EQ(SimScreenNow().Row(0), "ab^C");
}

}  // namespace
