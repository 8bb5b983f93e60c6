// Running a child program, and the heap.

#include <algorithm>
#include <cstring>

#include "platform/Heap.h"
#include "tests/platform/PlatformTesting.h"

namespace {

using PlatformProcessTest = PlatformFixture;

// The command tail at 80h of the child's prefix: length, text, carriage return.
std::string TailSeen(uint8_t* length, uint8_t* end) {
  // Runs inside the child, so this is the child's prefix and not the parent's.
  const uint16_t prefix = MachinePrefixSegment();
  *length = MachineFarByte(prefix, 0x80);
  std::string tail;
  // The length byte counts the text without its carriage return, so the return stands at 81h +
  // length. With the longest tail tested, 126, that is FFh, the last byte of the 256-byte prefix.
  for (uint8_t i = 0; i < *length; ++i) tail += char(MachineFarByte(prefix, uint16_t(0x81 + i)));
  *end = MachineFarByte(prefix, uint16_t(0x81 + *length));
  return tail;
}

TEST_F(PlatformProcessTest, TheChildSeesTheCommandTail) {
  // The longest tail a Text<126> can pass; the other two cases are an empty tail and one with a
  // leading blank, which must arrive unchanged.
  const std::string longTail(126, 't');
  for (const std::string& tail : {std::string(), std::string(" /x C:\\KEL"), longTail}) {
    SCOPED_TRACE(tail);
    SimReset();
    // The file alone is not enough to run: without the registration below, Execute would report
    // status 11, as PLAIN.EXE does in the next test.
    SimWriteFile("C:\\KEL\\CHILD.EXE", "MZ");
    std::string seen = "unset";
    // Start values that no expected result matches, so a child that never ran cannot pass.
    uint8_t length = 0xEE, end = 0;
    SimRegisterProgram("C:\\KEL\\CHILD.EXE", {[&] {
                         seen = TailSeen(&length, &end);
                         DosTerminate(42);
                       }});
    uint16_t status = 0xFFFF, exitCode = 0;
    const SimRun run = RunPlatform([&] {
      // The name is in lower case on purpose: it must find the file created in upper case.
      Execute(Name("c:\\kel\\child.exe"), Text<126>(tail.c_str()));
      status = DosErrorStatus();
      exitCode = ChildExitCode();
    });
    EXPECT_EQ(run.End, SimEnd::Exited);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exitCode, 42);
    EXPECT_EQ(seen, tail);
    EXPECT_EQ(length, tail.size());
    EXPECT_EQ(end, '\r');
  }
}

// The expected values are DOS error codes: 2 file not found, 3 path not found, 5 access denied, 8
// not enough memory, 11 bad format. OK.EXE comes last, so its 0 also shows that a success replaces
// the status of the failures before it.
TEST_F(PlatformProcessTest, ExecuteSetsTheDosErrorStatus) {
  SimWriteFile("C:\\PLAIN.EXE", "MZ");  // not a program the machine knows how to run
  SimWriteFile("C:\\BIG.EXE", "MZ");
  SimWriteFile("C:\\OK.EXE", "MZ");
  SimMakeDir("C:\\DIR.EXE");
  // 700000 bytes is more than the 655,360 of conventional memory, so this program can never be
  // loaded.
  SimRegisterProgram("C:\\BIG.EXE", {[] { DosTerminate(0); }, 700000});
  SimRegisterProgram("C:\\OK.EXE", {[] { DosTerminate(0); }});
  struct Case {
    const char* Name;
    uint16_t Status;
  } cases[] = {
      {"C:\\MISSING.EXE", 2}, {"C:\\NODIR\\A.EXE", 3}, {"C:\\DIR.EXE", 5},
      {"C:\\BIG.EXE", 8},     {"C:\\PLAIN.EXE", 11},   {"C:\\OK.EXE", 0},
  };
  std::vector<uint16_t> got;
  (void)RunPlatform([&] {
    for (const Case& c : cases) {
      Execute(Name(c.Name), Text<126>(""));
      // Read after each call, since the next Execute sets it anew.
      got.push_back(DosErrorStatus());
    }
  });
  // The loop below runs only over what was collected, so a run that stopped early would otherwise
  // pass with the cases it reached.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].Status) << cases[i].Name;
}

// The child's Ctrl-Break, its failure code and its attribute stay in its own process.
TEST_F(PlatformProcessTest, TheParentKeepsItsOwnState) {
  SimWriteFile("C:\\CHILD.EXE", "MZ");
  SimRegisterProgram("C:\\CHILD.EXE", {[] {
                       // The child goes through the platform's start-up itself and then changes
                       // the same settings that the parent reads back afterwards.
                       PlatformStart();
                       SetTextAttribute(0x4F);
                       SetIoResult(5);
                       DosTerminate(1);
                     }});
  // Not 0, so the expected 0 has to come from PendingIoResult() after the child has ended.
  uint16_t pending = 9;
  uint8_t attribute = 0;
  (void)RunPlatform([&] {
    SetTextAttribute(0x1E);
    Execute(Name("C:\\CHILD.EXE"), Text<126>(""));
    pending = PendingIoResult();
    attribute = TextAttribute();
    WriteString("parent");
  });
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(attribute, 0x1E);
  EXPECT_EQ(SimScreenNow().Row(0), "parent");
}

class PlatformHeapTest : public PlatformFixture {};

// LargestFreeBlock() gives a size that can be asked for as it stands: exactly that much succeeds,
// one byte more fails. The heap may spend fewer than 100 of its 34000 bytes on itself.
TEST_F(PlatformHeapTest, AllocateAndReleaseTheLargestBlock) {
  uint32_t start = 0, afterAll = 1, afterRelease = 0;
  bool whole = false, oneMore = true, tooBig = true, zero = true;
  (void)RunPlatform(
      [&] {
        start = LargestFreeBlock();
        // The refused requests here and on the next line must leave the heap as it was, because
        // the full size is still expected to succeed after them.
        tooBig = HeapAllocate(start + 1) != nullptr;
        zero = HeapAllocate(0) != nullptr;
        void* all = HeapAllocate(start);
        whole = all != nullptr;
        if (all) std::memset(all, 0x5A, start);  // all of it is ours to use
        afterAll = LargestFreeBlock();
        oneMore = HeapAllocate(1) != nullptr;
        HeapRelease(all);
        afterRelease = LargestFreeBlock();
      },
      34000);
  EXPECT_GT(start, 33900u);
  EXPECT_LE(start, 34000u);
  EXPECT_FALSE(tooBig);
  EXPECT_FALSE(zero);
  EXPECT_TRUE(whole);
  EXPECT_EQ(afterAll, 0u);
  EXPECT_FALSE(oneMore);
  EXPECT_EQ(afterRelease, start);
}

TEST_F(PlatformHeapTest, BlocksDoNotOverlapAndReleasedNeighboursMerge) {
  // Three blocks released in every order: the heap is whole again each time.
  int order[3] = {0, 1, 2};
  // next_permutation starts from the sorted order and returns false after the last one, so all six
  // orders are run, each on a fresh machine.
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    SimReset();
    uint32_t start = 0, end = 0, tail = 0;
    bool intact = true, all = true;
    std::vector<uint32_t> largest;
    (void)RunPlatform([&] {
      start = LargestFreeBlock();
      uint8_t* blocks[3];
      // One size is odd, to catch rounding that would let neighbours overlap. The sum is 4501,
      // hence the check below that more than 4500 bytes are gone.
      const uint32_t sizes[3] = {1000, 3001, 500};
      for (int i = 0; i < 3; ++i) {
        blocks[i] = static_cast<uint8_t*>(HeapAllocate(sizes[i]));
        all = all && blocks[i];
        // Each block gets its own value, 10h to 12h, and is checked only after all three are
        // filled, so a later fill that ran into an earlier block is seen.
        if (blocks[i]) std::memset(blocks[i], 0x10 + i, sizes[i]);
      }
      // Keeps null pointers out of the checks below; ASSERT_TRUE(all) reports the failure after
      // the run.
      if (!all) return;
      tail = LargestFreeBlock();
      for (int i = 0; i < 3; ++i)
        intact = intact && std::all_of(blocks[i], blocks[i] + sizes[i], [i](uint8_t b) { return b == 0x10 + i; });
      for (int i : order) {
        HeapRelease(blocks[i]);
        largest.push_back(LargestFreeBlock());
      }
      end = LargestFreeBlock();
    });
    ASSERT_TRUE(all);
    EXPECT_TRUE(intact);
    EXPECT_LT(tail, start - 4500);
    EXPECT_EQ(end, start);
    // Only the first release is compared with tail, but indexing largest needs an entry to be
    // there. Releasing block 0 or 1 first opens a hole of about 1000 or 3001 bytes, far less than
    // the free end.
    ASSERT_EQ(largest.size(), 3u);
    // The last block joins the free end; the others leave holes smaller than it.
    if (order[0] == 2)
      EXPECT_GT(largest[0], tail);
    else
      EXPECT_EQ(largest[0], tail);
  } while (std::next_permutation(order, order + 3));
}

TEST_F(PlatformHeapTest, AReleasedHoleIsUsedAgain) {
  bool reused = false, fits = false;
  uint32_t holeLargest = 0, start = 0;
  (void)RunPlatform([&] {
    start = LargestFreeBlock();
    void* a = HeapAllocate(2000);
    // Stands between a and rest, so the hole left by a has no free neighbour to merge with.
    void* b = HeapAllocate(2000);
    // Takes all that is left; otherwise the next request could be met from the free end and not
    // from the hole.
    void* rest = HeapAllocate(LargestFreeBlock());
    HeapRelease(a);
    holeLargest = LargestFreeBlock();  // only the hole is free
    void* again = HeapAllocate(holeLargest);
    fits = again != nullptr;
    reused = again == a;
    HeapRelease(again);
    HeapRelease(rest);
    HeapRelease(b);
  });
  // The hole may be a little larger than the 2000 asked for, to allow for rounding.
  EXPECT_GE(holeLargest, 2000u);
  EXPECT_LT(holeLargest, 2100u);
  EXPECT_TRUE(fits);
  EXPECT_TRUE(reused);
}

// Eight bytes leave nothing to hand out. The size is unsigned, so a calculation that fell below
// zero would show as a huge number and not as 0.
TEST_F(PlatformHeapTest, ATinyHeapHasNoRoom) {
  uint32_t largest = 1;
  bool got = true;
  (void)RunPlatform(
      [&] {
        largest = LargestFreeBlock();
        got = HeapAllocate(1) != nullptr;
      },
      8);
  EXPECT_EQ(largest, 0u);
  EXPECT_FALSE(got);
}

}  // namespace
