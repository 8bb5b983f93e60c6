// CopyTail, EraseByName and the installer copy stage on the simulated PC.

#include <functional>
#include <string>

#include "tests/installer/FileStageTesting.h"
#include "installer/Stages.h"
#include "installer/TailCopy.h"

namespace {

using namespace filestage;
using TailCopyTest = FileStageTest;

// The two stamps differ, so a check can tell a destination that took over the source's date and
// time from one that kept its own. DOS file times count in two-second steps, so the 30 seconds
// here survive packing.
constexpr uint16_t SourceDate = SimDosDate(1993, 3, 4), SourceTime = SimDosTime(10, 20, 30);
constexpr uint16_t OldDate = SimDosDate(1991, 1, 1), OldTime = SimDosTime(8, 0, 0);
const std::string Source = "C:\\SRC\\BIG.BIN";
const std::string Destination = "C:\\KEL\\OUT.BIN";
// Not empty, so an untouched destination cannot be mistaken for one that was created anew and got
// no data.
const std::string OldBytes = "an earlier destination, longer than nothing";

// Status starts at -1, a value no test here expects, so a run that ends before the status is
// stored fails the comparison.
struct Copied {
  int16_t Status = -1;
  bool WritesWork = false;  // nothing left pending: the screen takes text again
};

// Runs CopyTail in the installer with C:\KEL current, then writes a mark to the screen.
Copied RunCopy(const std::string& source, const std::string& destination, uint16_t offset,
               uint32_t heap = InstallerHeap) {
  SimSetCurrentDir("C:\\KEL");
  Copied c;
  const SimRun run = RunAsInstaller(
      [&] {
        CopyTail(FileName(source.c_str()), FileName(destination.c_str()), offset);
        // IoStatus is taken before the screen write, so the value reported belongs to the copy
        // alone.
        c.Status = IoStatus;
        WriteString("after");
      },
      heap);
  EXPECT_EQ(run.End, SimEnd::Exited) << run.Detail;
  c.WritesWork = SimScreenNow().Contains("after");
  return c;
}

// The contents are compared inside EXPECT_TRUE, so a mismatch does not print the file's bytes. The
// mask 0x1F leaves out the archive bit 0x20 and covers read-only, hidden, system, label and
// directory: the copy of a source with attributes 0x21 must come out writable.
void ExpectCopyOf(const std::string& path, const std::string& bytes) {
  const auto entry = SimFind(path);
  ASSERT_TRUE(entry) << path;
  EXPECT_EQ(entry->Bytes.size(), bytes.size()) << path;
  EXPECT_TRUE(entry->Bytes == bytes) << path << ": bytes differ";
  EXPECT_EQ(entry->Date, SourceDate) << path;
  EXPECT_EQ(entry->Time, SourceTime) << path;
  EXPECT_EQ(entry->Attributes & 0x1F, 0) << path;
}

// Each case brings about one failure and states both the code left in IoStatus and what remains of
// the destination. The hexadecimal numbers are DOS functions: 3Dh open, 3Eh close, 3Fh read, 40h
// write, 42h seek, 57h file stamp. The close cases fix an order: the first close is the source's
// and its failure is ignored, the second is the destination's and its failure is reported.
// Failures to read or set the stamp are ignored too.
TEST_F(TailCopyTest, FailuresLeaveTheirCodeAndTheDestinationAsTheTableSays) {
  const std::string data = RandomBytes(100000, 7);
  // Untouched means that the old bytes and the old stamp are both there. For the other three
  // outcomes only the contents are checked.
  enum Left { Untouched, Empty, Prefix, Whole };
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    std::string From;
    uint32_t Heap;
    int16_t Status;
    Left What;
    // Read only for Prefix. With the normal heap the buffer holds 32768 bytes, so a failure of the
    // second read or write leaves exactly 32768. With room for 50000, the first buffer fits and
    // the second is cut to 17232 bytes, which gives 50000 and status 101.
    size_t PrefixSize = 0;
  } cases[] = {
      {"no free heap", [] {}, Source, 0, 8, Untouched},
      {"missing source", [] {}, "C:\\SRC\\NONE.BIN", InstallerHeap, 2, Untouched},
      {"source path not found", [] {}, "C:\\NODIR\\BIG.BIN", InstallerHeap, 3, Untouched},
      {"no handle free", [] { SimSetHandleLimit(0); }, Source, InstallerHeap, 4, Untouched},
      {"read-only destination", [] { SimSetAttributes(Destination, 0x01); }, Source, InstallerHeap, 5, Untouched},
      {"write-protected disk", [] { SimSetWriteProtected('C', true); }, Source, InstallerHeap, 150, Untouched},
      {"seek fails: the destination is still created", [] { SimFailCall(0x42, 1, 25); }, Source, InstallerHeap, 25,
       Empty},
      {"first read fails", [] { SimFailFileIo(Source, 0x3F, 5); }, Source, InstallerHeap, 5, Empty},
      {"second read fails", [] { SimFailCall(0x3F, 2, 154); }, Source, InstallerHeap, 154, Prefix, 32768},
      {"second write fails", [] { SimFailCall(0x40, 2, 157); }, Source, InstallerHeap, 157, Prefix, 32768},
      {"disk full mid-copy", [] { SimSetDiskFullAfter('C', 50000); }, Source, InstallerHeap, 101, Prefix, 50000},
      {"destination close fails", [] { SimFailCall(0x3E, 2, 6); }, Source, InstallerHeap, 6, Whole},
      {"source close fails", [] { SimFailCall(0x3E, 1, 6); }, Source, InstallerHeap, 0, Whole},
      {"stamp read fails", [] { SimFailCall(0x57, 1, 1); }, Source, InstallerHeap, 0, Whole},
      {"stamp set fails", [] { SimFailCall(0x57, 2, 1); }, Source, InstallerHeap, 0, Whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears the faults, limits and files of the previous case, which would otherwise act on this
    // one.
    SimReset();
    SimWriteFile(Source, data, 0x20, SourceDate, SourceTime);
    SimWriteFile(Destination, OldBytes, 0x20, OldDate, OldTime);
    // Runs after both files are written, because the read-only case changes the attributes of the
    // existing destination.
    c.Setup();
    const Copied got = RunCopy(c.From, Destination, 0, c.Heap);
    EXPECT_EQ(got.Status, c.Status);
    EXPECT_TRUE(got.WritesWork) << "a failure was left pending";
    const auto left = SimFind(Destination);
    // The destination exists in every case: a failed copy does not delete what it has created.
    ASSERT_TRUE(left);
    switch (c.What) {
      case Untouched:
        EXPECT_EQ(left->Bytes, OldBytes);
        EXPECT_EQ(left->Date, OldDate);
        EXPECT_EQ(left->Time, OldTime);
        break;
      case Empty:
        EXPECT_EQ(left->Bytes.size(), 0u);
        break;
      case Prefix:
        EXPECT_EQ(left->Bytes.size(), c.PrefixSize);
        EXPECT_TRUE(left->Bytes == data.substr(0, left->Bytes.size()));
        break;
      case Whole:
        EXPECT_TRUE(left->Bytes == data);
        break;
    }
    EXPECT_EQ(SimFileBytes(Source), data) << "the source changed";
  }
}

TEST_F(TailCopyTest, DestinationThatIsADirectoryIsRefused) {
  SimWriteFile(Source, "bytes", 0x20, SourceDate, SourceTime);
  SimMakeDir("C:\\KEL\\OUT.BIN");
  const Copied got = RunCopy(Source, Destination, 0);
  EXPECT_EQ(got.Status, 5);
  EXPECT_TRUE(got.WritesWork);
  EXPECT_TRUE(SimFind(Destination)->Directory);
}

// Both files are closed after a failed read or write: later opens still find handles.
TEST_F(TailCopyTest, FailedCopiesGiveTheirHandlesBack) {
  SimWriteFile(Source, RandomBytes(5000, 3), 0x20, SourceDate, SourceTime);
  SimFailFileIo(Source, 0x3F, 5);
  // A copy holds source and destination open together, so two handles are just enough. If a failed
  // pass kept even one, a later pass would report 4, no handle free, instead of the read error 5.
  SimSetHandleLimit(2);
  SimMakeDir("C:\\KEL");
  SimSetCurrentDir("C:\\KEL");
  std::vector<int16_t> codes;
  (void)RunAsInstaller([&] {
    for (int i = 0; i < 3; ++i) {
      CopyTail(Source.c_str(), "OUT.BIN", 0);
      codes.push_back(IoStatus);
    }
    // OUT.BIN exists although each copy into it failed, since the destination is created before
    // the first read. The read fault is tied to Source, so this copy can succeed.
    CopyTail("OUT.BIN", "COPY.BIN", 0);
    codes.push_back(IoStatus);
  });
  EXPECT_EQ(codes, (std::vector<int16_t>{5, 5, 5, 0}));
  EXPECT_TRUE(SimFileExists("C:\\KEL\\COPY.BIN"));
}

TEST_F(TailCopyTest, CopiesFromTheOffsetToTheEndWithTheSourceStamp) {
  struct Case {
    const char* Name;
    size_t Size;
    uint16_t Offset;
    uint32_t Heap;
  } cases[] = {
      {"offset 0", 100000, 0, InstallerHeap},
      {"the payload offset", 31115, 10496, InstallerHeap},
      {"offset at the end", 1000, 1000, InstallerHeap},
      {"offset past the end", 1000, 65535, InstallerHeap},
      {"empty source", 0, 0, InstallerHeap},
      {"exactly one full buffer", 32768, 0, InstallerHeap},
      {"one byte over a buffer", 32769, 0, InstallerHeap},
      {"20,000-byte heap: 16,384-byte buffer", 100000, 3, 20000},
      {"64-byte heap: a small buffer", 5000, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    const std::string data = RandomBytes(c.Size, uint32_t(c.Size));
    SimWriteFile(Source, data, 0x21, SourceDate, SourceTime);                   // read-only source is fine
    // At 120000 bytes this is longer than the largest source, so old bytes left behind the new end
    // would show in the size check.
    SimWriteFile(Destination, RandomBytes(120000, 9), 0x20, OldDate, OldTime);  // truncated
    const Copied got = RunCopy(Source, Destination, c.Offset, c.Heap);
    EXPECT_EQ(got.Status, 0);
    EXPECT_TRUE(got.WritesWork);
    // substr throws when the offset lies beyond the end, hence the test first. Offset 65535 on
    // 1000 bytes expects an empty file, with status 0 and the source's stamp; offset 10496 on
    // 31115 bytes expects the last 20619.
    ExpectCopyOf(Destination, c.Offset < data.size() ? data.substr(c.Offset) : "");
  }
}

// The installer started from the master directory itself: its full path and the bare name
// are one file, which stays as it was.
TEST_F(TailCopyTest, SameFileIsLeftAlone) {
  const std::string data = RandomBytes(31115, 5);
  struct Case {
    const char* Source;
    uint32_t Heap;
  } cases[] = {{"C:\\KEL\\KELSW.EXE", InstallerHeap}, {"c:\\kel\\kelsw.exe", InstallerHeap}, {"C:\\KEL\\KELSW.EXE", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Source) + (c.Heap ? "" : ", no heap"));
    SimReset();
    SimWriteFile("C:\\KEL\\KELSW.EXE", data, 0x20, SourceDate, SourceTime);
    SimSetCurrentDir("C:\\KEL");
    int16_t same = -1, tail = -1;
    (void)RunAsInstaller(
        [&] {
          // Creating the destination would truncate the source here, as both names mean one file.
          // The second case shows that the comparison ignores letter case.
          CopyTail(c.Source, "KELSW.EXE", 0);
          same = IoStatus;
          CopyTail("KELSW.EXE", "KEL_INST.EXE", 10496);
          tail = IoStatus;
        },
        c.Heap);
    // Holds with no heap as well, where an ordinary copy reports 8: the same-file answer does not
    // depend on getting a buffer.
    EXPECT_EQ(same, 0);
    ExpectCopyOf("C:\\KEL\\KELSW.EXE", data);
    // Without heap the second copy has no buffer and cannot succeed, so its result is checked only
    // when there is one.
    if (c.Heap) {
      EXPECT_EQ(tail, 0);
      ExpectCopyOf("C:\\KEL\\KEL_INST.EXE", data.substr(10496));
    }
  }
}

// Names are cut to 79 characters: what lies beyond is not part of the name.
TEST_F(TailCopyTest, NamesAreCutTo79Characters) {
  // Each ".\" stays in the current directory and adds two characters. 36 of them make 72, and a
  // seven-character file name brings the path to exactly 79.
  std::string dots;
  while (dots.size() < 72) dots += ".\\";
  const std::string source = dots + "SRC.BIN", destination = dots + "DST.BIN";
  ASSERT_EQ(source.size(), 79u);
  SimWriteFile("C:\\KEL\\SRC.BIN", "tail copy", 0x20, SourceDate, SourceTime);
  SimWriteFile("C:\\KEL\\GON.BIN", "x");
  SimSetCurrentDir("C:\\KEL");
  int16_t copied = -1, erased = -1;
  (void)RunAsInstaller([&] {
    // The cut removes "\NOT.BIN" from the source and "XYZ\NOT.BIN" from the destination, leaving
    // SRC.BIN and DST.BIN. Offset 5 in "tail copy" then leaves "copy".
    CopyTail((source + "\\NOT.BIN").c_str(), (destination + "XYZ\\NOT.BIN").c_str(), 5);
    copied = IoStatus;
    EraseByName((dots + "GON.BIN" + "\\NOT.BIN").c_str());
    erased = IoStatus;
  });
  EXPECT_EQ(copied, 0);
  ExpectCopyOf("C:\\KEL\\DST.BIN", "copy");
  EXPECT_EQ(erased, 0);
  EXPECT_FALSE(SimFileExists("C:\\KEL\\GON.BIN"));
}

TEST_F(TailCopyTest, EraseByName) {
  SimWriteFile("C:\\KEL\\KEL.EXE", "old");
  SimWriteFile("C:\\KEL\\KEL.HLP", "kept");
  SimWriteFile("C:\\KEL\\LOCKED.EXE", "locked", 0x21);
  SimSetCurrentDir("C:\\KEL");
  std::vector<int16_t> codes;
  (void)RunAsInstaller([&] {
    // The order matters: the first name deletes KEL.EXE despite its lower case, so the second
    // finds nothing and gives 2. Then come a missing file (2), a missing directory (3) and a
    // read-only file (5).
    for (const char* name : {"kel.exe", "KEL.EXE", "README.KEL", "C:\\NODIR\\X.EXE", "LOCKED.EXE"}) {
      EraseByName(name);
      codes.push_back(IoStatus);
    }
    // Written straight after a failed erase, so the text appears only if that failure was not left
    // pending.
    WriteString("after");
  });
  EXPECT_EQ(codes, (std::vector<int16_t>{0, 2, 2, 3, 5}));
  EXPECT_TRUE(SimScreenNow().Contains("after"));
  EXPECT_FALSE(SimFind("C:\\KEL\\KEL.EXE"));
  EXPECT_EQ(SimFileBytes("C:\\KEL\\KEL.HLP"), "kept");
  EXPECT_EQ(SimFileBytes("C:\\KEL\\LOCKED.EXE"), "locked");
}

TEST_F(TailCopyTest, CopiesItselfIntoTheMasterDirectory) {
  const std::string data = RandomBytes(31115, 11);
  SimWriteFile("C:\\DOWNLOAD\\KELSW.EXE", data, 0x20, SourceDate, SourceTime);
  SimMakeDir("C:\\KEL");
  SimSetCurrentDir("C:\\KEL");
  // Success is a null message, so the variable starts non-null: a stage that never ran cannot
  // pass.
  StopMessage stop = "not run";
  (void)RunAsInstaller([&] { stop = CopyInstaller("C:\\DOWNLOAD\\KELSW.EXE", "C:\\KEL"); });
  EXPECT_EQ(stop, nullptr);
  const SimScreen& screen = SimScreenNow();
  EXPECT_EQ(screen.Row(0), "");
  EXPECT_EQ(screen.Row(1), "Copying files to C:\\KEL") << screen.Dump();
  EXPECT_EQ(screen.Row(2), "");
  ExpectCopyOf("C:\\KEL\\KELSW.EXE", data);
  EXPECT_EQ(SimFileBytes("C:\\DOWNLOAD\\KELSW.EXE"), data);
}

TEST_F(TailCopyTest, FailedCopyHaltsTheInstallation) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    // Only the last case replaces this path, naming a file that does not exist.
    const char* Self = "C:\\DOWNLOAD\\KELSW.EXE";
  } cases[] = {
      {"disk full", [] { SimSetDiskFullAfter('C', 20000); }},
      {"read-only copy in the way", [] { SimWriteFile("C:\\KEL\\KELSW.EXE", "old", 0x21); }},
      {"own file gone", [] {}, "C:\\DOWNLOAD\\GONE.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    SimWriteFile("C:\\DOWNLOAD\\KELSW.EXE", RandomBytes(31115, 11));
    SimMakeDir("C:\\KEL");
    SimSetCurrentDir("C:\\KEL");
    c.Setup();
    // Starts null, the value for success, so the assertion below holds only if the stage really
    // returned a message.
    StopMessage stop = nullptr;
    (void)RunAsInstaller([&] { stop = CopyInstaller(c.Self, "C:\\KEL"); });
    ASSERT_NE(stop, nullptr);
    EXPECT_STREQ(stop, "Copy NOT successful; installation halted");
    // The heading is on the screen even when the copy fails, so it is written before the outcome
    // is known.
    EXPECT_EQ(SimScreenNow().Row(1), "Copying files to C:\\KEL");
  }
}

}  // namespace
