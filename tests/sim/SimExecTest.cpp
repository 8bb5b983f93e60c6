// Program runs and 4B00h: the child's own process, the parent's state kept, the errors.

#include "platform/PlatformState.h"
#include "platform/Process.h"
#include "tests/sim/SimTesting.h"

namespace {

using SimExecTest = SimFixture;

// A command tail is a count byte, the characters and a carriage return that is not counted. Here
// the count is 0.
const uint8_t EmptyTail[] = {0, '\r'};

// Words are stored low byte first. The second offset is cut to 16 bits, so it wraps within the
// segment.
uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return uint16_t(MachineFarByte(segment, offset) | MachineFarByte(segment, uint16_t(offset + 1)) << 8);
}

// Copies by the stored length, so the name needs no terminator and the copy can be kept after the
// program has ended.
std::string Own(const FileName& name) { return std::string(name.Chars, name.Length); }

// What a program sees of itself.
struct Seen {
  std::string Path;
  std::string Tail;
  uint16_t Prefix = 0;
  uint8_t* Heap = nullptr;
  uint32_t HeapSize = 0;
  // Starts at a value that no test expects, so a Look that never ran cannot pass for a fresh
  // process, whose attribute is 0.
  uint8_t TextAttribute = 0xEE;
};

// Has to run inside the program it describes, since prefix, heap and Platform belong to the
// process running at that moment. The tail is read from the prefix: its count at 80h, its
// characters from 81h. The heap address is kept for comparison only.
Seen Look() {
  Seen s;
  s.Path = Own(ProgramPath());
  s.Prefix = MachinePrefixSegment();
  for (uint8_t i = 0; i < MachineFarByte(s.Prefix, 0x80); ++i)
    s.Tail += char(MachineFarByte(s.Prefix, uint16_t(0x81 + i)));
  const MemoryBlock heap = MachineHeapMemory();
  s.Heap = heap.Start;
  s.HeapSize = heap.Size;
  s.TextAttribute = Platform.TextAttribute;
  return s;
}

TEST_F(SimExecTest, ProgramFindsItsOwnNameAfterTheEnvironment) {
  SimSetEnvironment({"PATH=C:\\DOS", "PROMPT=$P$G"});
  Seen seen;
  // The braces hold the body, the program's memory and its heap size; the last one comes back as
  // HeapSize.
  const SimRun run = SimRunProgram("c:\\kel\\setup.exe", {[&] {
                                                            seen = Look();
                                                            DosTerminate(7);
                                                          },
                                                          40000, 20000});
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(run.ExitCode, 7);
  EXPECT_EQ(seen.Path, "C:\\KEL\\SETUP.EXE");
  EXPECT_EQ(seen.HeapSize, 20000u);
  EXPECT_EQ(seen.TextAttribute, 0);  // a fresh process starts from zero
  // The body never calls PlatformStart or MachineInstallHooks, so no hooks are seen.
  EXPECT_FALSE(run.HooksInstalled);
}

// The child's own name as each DOS gives it: the full path, or (MS-DOS 4.00) the name as
// passed to 4B00h, case and dots kept.
TEST_F(SimExecTest, ChildFindsItsNameAsTheDosGivesIt) {
  // A child needs both a file on the disk and a registered body. ExecuteErrors shows what happens
  // when either is missing.
  SimWriteFile("C:\\KEL\\CHILD.EXE", "MZ");
  SimMakeDir("C:\\KEL\\SUB");
  for (const bool asGiven : {false, true}) {
    SimSetExecNameAsGiven(asGiven);
    std::vector<std::string> names;
    SimRegisterProgram("C:\\KEL\\CHILD.EXE", {[&] {
                         names.push_back(Look().Path);
                         DosTerminate(0);
                       }});
    (void)SimRunProgram("C:\\KEL\\SETUP.EXE", {[&] {
                          PlatformStart();
                          // Makes the first two names relative to C:\KEL, so all three spellings
                          // lead to the same file and differ only in their text.
                          EXPECT_EQ(DosChangeDir("C:\\KEL"), DosResult({false, 0}));
                          for (const char* name : {"CHILD.EXE", "sub\\..\\child.exe", "C:\\KEL\\CHILD.EXE"})
                            EXPECT_EQ(DosExecute(name, EmptyTail), DosResult({false, 0})) << name;
                          EndProgram(0);
                        }});
    const std::vector<std::string> expected =
        asGiven ? std::vector<std::string>{"CHILD.EXE", "sub\\..\\child.exe", "C:\\KEL\\CHILD.EXE"}
                : std::vector<std::string>(3, "C:\\KEL\\CHILD.EXE");
    EXPECT_EQ(names, expected) << (asGiven ? "as given" : "full path");
  }
}

TEST_F(SimExecTest, PrefixHoldsTopOfMemoryAndTheEnvironment) {
  uint16_t prefix = 0, top = 0, environment = 0;
  std::string first;
  (void)SimRunProgram("C:\\P.EXE", {[&] {
                                      prefix = MachinePrefixSegment();
                                      // In the prefix, the word at 2 is the segment just past the
                                      // program's memory, and the word at 2Ch is the segment of
                                      // its environment.
                                      top = FarWord(prefix, 2);
                                      environment = FarWord(prefix, 0x2C);
                                      // Each environment string ends with a zero byte, so this
                                      // stops after the first one.
                                      for (uint16_t i = 0; MachineFarByte(environment, i); ++i)
                                        first += char(MachineFarByte(environment, i));
                                      DosTerminate(0);
                                    },
                                    49216, 1000});
  // Segments count in units of 16 bytes: 49,216 bytes are 3,076 of them.
  EXPECT_EQ(top - prefix, 49216 / 16);
  EXPECT_EQ(first, "COMSPEC=C:\\COMMAND.COM");
}

TEST_F(SimExecTest, ChildRunsAsItsOwnProcess) {
  SimWriteFile("C:\\KEL\\CHILD.EXE", "MZ");
  Seen parent, child, parentAfter;
  // Starts away from 0, so that the 0 expected later must come from the second call.
  uint16_t exitWord = 0, secondRead = 0xFFFF;
  SimRegisterProgram("C:\\KEL\\CHILD.EXE", {[&] {
                       child = Look();
                       // The child changes Platform on purpose: the parent must find its own
                       // values again, not these.
                       Platform.TextAttribute = 0x4F;
                       Platform.PendingIoResult = 5;
                       (void)Write(1, "child");
                       DosTerminate(3);
                     }});
  // The count 3 covers the space and the two letters; the carriage return follows uncounted.
  const uint8_t tail[] = {3, ' ', 'a', 'b', '\r'};
  const SimRun run = SimRunProgram("C:\\KELSW.EXE", {[&] {
                                     PlatformStart();
                                     // Set before the child runs, as the mark that parentAfter
                                     // looks for once the child has ended.
                                     Platform.TextAttribute = 0x1E;
                                     parent = Look();
                                     EXPECT_EQ(DosChangeDir("KEL"), DosResult({false, 0}));
                                     EXPECT_EQ(DosExecute("..\\kel\\child.exe", tail), DosResult({false, 0}));
                                     parentAfter = Look();
                                     exitWord = DosChildExitCode();
                                     secondRead = DosChildExitCode();
                                     EndProgram(0);
                                   }});
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_TRUE(run.HooksInstalled);
  EXPECT_TRUE(run.HooksRestored);
  EXPECT_EQ(child.Path, "C:\\KEL\\CHILD.EXE");
  EXPECT_EQ(child.Tail, " ab");
  EXPECT_NE(child.Prefix, parent.Prefix);
  EXPECT_NE(child.Heap, parent.Heap);
  EXPECT_EQ(child.TextAttribute, 0);
  EXPECT_EQ(parentAfter.TextAttribute, 0x1E);
  EXPECT_EQ(parentAfter.Prefix, parent.Prefix);
  EXPECT_EQ(parentAfter.Path, "C:\\KELSW.EXE");
  EXPECT_EQ(Platform.PendingIoResult, 0);
  // The low byte is the child's exit code, and the high byte tells how it ended, 0 being a normal
  // end.
  EXPECT_EQ(exitWord, 0x0003);
  EXPECT_EQ(secondRead, 0);  // MS-DOS hands it out once
  EXPECT_EQ(SimScreenNow().Row(0), "child");
  ASSERT_EQ(run.Children.size(), 1u);
  EXPECT_EQ(run.Children[0].Path, "C:\\KEL\\CHILD.EXE");
  EXPECT_EQ(run.Children[0].ExitCode, 3);
}

TEST_F(SimExecTest, ExecuteErrors) {
  SimWriteFile("C:\\PLAIN.EXE", "MZ");
  SimWriteFile("C:\\BIG.EXE", "MZ");
  SimWriteFile("C:\\FITS.EXE", "MZ");
  SimMakeDir("C:\\DIR.EXE");
  // The parent takes 65,536 of these 200,000 bytes. FITS.EXE asks for exactly the rest, and
  // BIG.EXE for one byte more, which gives error 8.
  SimSetFreeMemory(200000);
  auto ends = [] { DosTerminate(0); };
  // The parent holds 65,536 bytes, which leaves 134,464.
  SimRegisterProgram("C:\\BIG.EXE", {ends, 134465});
  SimRegisterProgram("C:\\FITS.EXE", {ends, 134464});
  // A body without a file gives error 2, while PLAIN.EXE, a file without a body, gives error 11.
  SimRegisterProgram("C:\\GONE.EXE", {ends});
  struct Case {
    const char* Path;
    DosResult Expect;
  } cases[] = {
      {"C:\\NOPE.EXE", Fails(2)},   {"C:\\NODIR\\X.EXE", Fails(3)}, {"C:\\GONE.EXE", Fails(2)},
      {"C:\\PLAIN.EXE", Fails(11)}, {"C:\\DIR.EXE", Fails(5)},      {"C:\\BIG.EXE", Fails(8)},
      {"C:\\FITS.EXE", {false, 0}}, {"Q:\\X.EXE", Fails(3)},
  };
  for (const Case& c : cases) {
    DosResult got{};
    (void)RunHooked([&] { got = DosExecute(c.Path, EmptyTail); });
    EXPECT_EQ(got, c.Expect) << c.Path;
  }
}

TEST_F(SimExecTest, ChildCtrlCEndsOnlyTheChild) {
  SimWriteFile("C:\\HOOKED.EXE", "MZ");
  SimWriteFile("C:\\BARE.EXE", "MZ");
  SimRegisterProgram("C:\\HOOKED.EXE", {[] {
                       // With hooks of its own, the child is ended by its handler, which also puts
                       // the hooks back, although the body never does so.
                       MachineInstallHooks();
                       MachineRaiseCtrlC();
                     }});
  SimRegisterProgram("C:\\BARE.EXE", {[] { MachineRaiseCtrlC(); }});
  std::vector<uint16_t> words;
  const SimRun run = RunHooked([&] {
    (void)DosExecute("HOOKED.EXE", EmptyTail);
    words.push_back(DosChildExitCode());
    (void)DosExecute("BARE.EXE", EmptyTail);
    words.push_back(DosChildExitCode());
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  // Both children leave 0xFF in the low byte. The high byte is 1 only for the one without hooks,
  // which DOS itself ended because of Ctrl-C.
  EXPECT_EQ(words, (std::vector<uint16_t>{0x00FF, 0x01FF}));
  ASSERT_EQ(run.Children.size(), 2u);
  EXPECT_EQ(run.Children[0].End, SimEnd::CtrlC);
  EXPECT_TRUE(run.Children[0].HooksRestored);
}

TEST_F(SimExecTest, BreakGoesToTheInnermostHook) {
  SimWriteFile("C:\\CHILD.EXE", "MZ");
  // One break for each of the child's two key reads.
  SimType("{Break}{Break}");
  // Each flag starts as the opposite of what is expected, so a body that did not run makes the
  // test fail.
  bool childSaw = true, parentSaw = false, parentSawAgain = true;
  SimRegisterProgram("C:\\CHILD.EXE", {[&] {
                       (void)BiosReadKey();  // no hooks of its own: the parent's INT 1Bh runs
                       // The first break went to the parent's record, so the child finds nothing
                       // here.
                       childSaw = MachineTakeBreak();
                       MachineInstallHooks();
                       (void)BiosReadKey();  // now its own
                       MachineRestoreHooks();
                       DosTerminate(0);
                     }});
  (void)RunHooked([&] {
    (void)DosExecute("CHILD.EXE", EmptyTail);
    parentSaw = MachineTakeBreak();
    // False shows two things: the first take cleared the record, and the second break stayed with
    // the child, whose own hook was in place by then.
    parentSawAgain = MachineTakeBreak();
  });
  EXPECT_FALSE(childSaw);
  EXPECT_TRUE(parentSaw);
  EXPECT_FALSE(parentSawAgain);
}

TEST_F(SimExecTest, ChildSharesDrivesAndInheritsHandles) {
  SimWriteFile("C:\\CHILD.EXE", "MZ");
  SimRegisterProgram("C:\\CHILD.EXE", {[] {
                       (void)Write(5, "from child ");  // the parent's open file
                       (void)DosClose(5);
                       (void)DosMakeDir("C:\\MADE");
                       DosTerminate(0);
                     }});
  (void)RunHooked([] {
    const uint16_t h = DosCreate("LOG.TXT", 0).Value;
    // The child uses the number 5 directly, so the test makes sense only if the parent's file has
    // it.
    ASSERT_EQ(h, 5);
    (void)DosExecute("CHILD.EXE", EmptyTail);
    // The child closed only its own copy of the handle. The file position is shared, so this text
    // follows the child's instead of overwriting it.
    EXPECT_EQ(Write(h, "then parent"), DosResult({false, 11}));  // still open here
    (void)DosClose(h);
  });
  EXPECT_EQ(SimFileBytes("C:\\LOG.TXT"), "from child then parent");
  EXPECT_TRUE(SimFind("C:\\MADE")->Directory);
}

TEST_F(SimExecTest, RunOutcomesThatEndEveryProcess) {
  SimWriteFile("C:\\CHILD.EXE", "MZ");
  // Running out of keys and returning without DosTerminate both stop the whole simulated run and
  // not just the child.
  struct Case {
    const char* Name;
    std::function<void()> Child;
    SimEnd Expect;
  } cases[] = {
      {"child out of keys", [] { (void)BiosReadKey(); }, SimEnd::OutOfKeys},
      {"child returns", [] {}, SimEnd::Returned},
  };
  for (const Case& c : cases) {
    SimRegisterProgram("C:\\CHILD.EXE", {c.Child});
    bool parentGoesOn = false;
    const SimRun run = RunHooked([&] {
      (void)DosExecute("CHILD.EXE", EmptyTail);
      // Must not be reached: DosExecute does not come back to the parent in these cases.
      parentGoesOn = true;
    });
    EXPECT_EQ(run.End, c.Expect) << c.Name;
    EXPECT_FALSE(parentGoesOn) << c.Name;
    EXPECT_NE(run.Detail, "") << c.Name;
  }
  // The machine is usable again afterwards.
  EXPECT_EQ(RunHooked([] {}).End, SimEnd::Exited);
}

TEST_F(SimExecTest, HooksLeftInstalledAreReported) {
  // SimRunProgram is used because nothing must tidy up after the body: the hooks stay installed at
  // the end, and the report has to show that.
  const SimRun left = SimRunProgram([] {
    MachineInstallHooks();
    DosTerminate(0);
  });
  EXPECT_TRUE(left.HooksInstalled);
  EXPECT_FALSE(left.HooksRestored);
  // A body that just returns is told apart from one that calls DosTerminate.
  const SimRun returned = SimRunProgram([] {});
  EXPECT_EQ(returned.End, SimEnd::Returned);
}

}  // namespace
