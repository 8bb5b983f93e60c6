// File variables and the pending I/O result: open, create, seek, block transfers, close,
// erase, time stamps, the file mode and DOS's failures.

#include "tests/platform/PlatformTesting.h"

namespace {

using PlatformFilesTest = PlatformFixture;

// The variable comes back assigned but not open. Until OpenFile or CreateFile succeeds, transfers,
// seeks and closes on it fail with IoNotOpen.
FileVar Assigned(const char* name) {
  FileVar f;
  AssignFile(f, Name(name));
  return f;
}

TEST_F(PlatformFilesTest, PendingResultIsKeptUntilTaken) {
  SimWriteFile("C:\\THERE.TXT", "x");
  std::vector<uint16_t> seen;
  (void)RunPlatform([&] {
    FileVar missing = Assigned("C:\\MISSING.TXT");
    OpenFile(missing, 1);
    seen.push_back(PendingIoResult());  // 2, and looking does not clear it
    FileVar there = Assigned("C:\\THERE.TXT");
    OpenFile(there, 1);  // a success leaves the earlier code
    seen.push_back(PendingIoResult());
    FileVar noDir = Assigned("C:\\NODIR\\A.TXT");
    OpenFile(noDir, 1);  // a later failure replaces it
    seen.push_back(TakeIoResult());
    seen.push_back(TakeIoResult());  // taking it cleared it
    SetIoResult(42);
    seen.push_back(TakeIoResult());
    // This close succeeds, which proves that the file was really opened although an earlier
    // failure was pending at the time.
    CloseFile(there);
    seen.push_back(TakeIoResult());
  });
  EXPECT_EQ(seen, (std::vector<uint16_t>{2, 2, 3, 0, 42, 0}));
}

// Each operation is tried on a variable never assigned, on one assigned but not opened, and on one
// closed again. The first gives IoNotAssigned, the other two IoNotOpen.
TEST_F(PlatformFilesTest, UnassignedAndClosedVariablesFail) {
  SimWriteFile("C:\\A.TXT", "abc");
  struct Case {
    const char* Name;
    std::function<void(FileVar&)> Use;
  } uses[] = {
      {"read",
       [](FileVar& f) {
         char b[4];
         ReadBlock(f, b, 3, nullptr);
       }},
      {"read counted",
       [](FileVar& f) {
         char b[4];
         // The count starts at 9 so that the 0 below must have been stored by the failing read.
         uint16_t n = 9;
         ReadBlock(f, b, 3, &n);
         EXPECT_EQ(n, 0);
       }},
      {"write", [](FileVar& f) { WriteBlock(f, "abc", 3, nullptr); }},
      {"seek", [](FileVar& f) { SeekFile(f, 1); }},
      {"close", [](FileVar& f) { CloseFile(f); }},
  };
  for (const Case& use : uses) {
    SCOPED_TRACE(use.Name);
    SimReset();
    SimWriteFile("C:\\A.TXT", "abc");
    uint16_t unassigned = 0, closed = 0, afterClose = 0;
    (void)RunPlatform([&] {
      // The empty braces zero the variable, which is the state that counts as unassigned.
      FileVar never{};
      use.Use(never);
      unassigned = TakeIoResult();
      FileVar f = Assigned("C:\\A.TXT");
      use.Use(f);
      closed = TakeIoResult();
      OpenFile(f, 1);
      CloseFile(f);
      use.Use(f);
      afterClose = TakeIoResult();
    });
    EXPECT_EQ(unassigned, IoNotAssigned);
    EXPECT_EQ(closed, IoNotOpen);
    EXPECT_EQ(afterClose, IoNotOpen);
    // The failed writes must not have reached the file.
    EXPECT_EQ(SimFileBytes("C:\\A.TXT"), "abc");
  }
  // Open, create and erase need a name but no open file, so for them only the unassigned state is
  // an error.
  uint16_t open = 0, create = 0, erase = 0;
  (void)RunPlatform([&] {
    FileVar f{};
    OpenFile(f, 1);
    open = TakeIoResult();
    CreateFile(f, 1);
    create = TakeIoResult();
    EraseFile(f);
    erase = TakeIoResult();
  });
  EXPECT_EQ(open, IoNotAssigned);
  EXPECT_EQ(create, IoNotAssigned);
  EXPECT_EQ(erase, IoNotAssigned);
}

// A caller that passes a count is expected to look at it, so a short transfer then gives result 0.
// Without a count, the same transfer is reported as IoShortRead or IoShortWrite.
TEST_F(PlatformFilesTest, ShortTransfersFailOnlyWhenTheCountIsNotTaken) {
  struct Case {
    const char* Name;
    bool Write;
    bool Counted;
    uint16_t RecordSize;
    uint16_t Records;
    uint16_t Result;
    // Moved counts whole records: ten bytes hold two 4-byte records, and six written bytes only
    // one. It is compared only if Counted is set.
    uint16_t Moved;
  } cases[] = {
      {"whole read", false, false, 1, 10, 0, 0},
      {"short read", false, false, 1, 16, IoShortRead, 0},
      {"short read, counted", false, true, 1, 16, 0, 10},
      {"short read of 4-byte records, counted", false, true, 4, 3, 0, 2},
      {"short read of 4-byte records", false, false, 4, 3, IoShortRead, 0},
      {"whole write", true, false, 1, 6, 0, 0},
      {"short write", true, false, 1, 10, IoShortWrite, 0},
      {"short write, counted", true, true, 1, 10, 0, 6},
      {"short write of 4-byte records, counted", true, true, 4, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    SimWriteFile("C:\\TEN.DAT", "0123456789");
    // The limit is set after the file is written, so the ten bytes of the set-up are not held
    // against the six that the program may write.
    SimSetDiskFullAfter('C', 6);
    uint16_t result = 0xFFFF, moved = 0xFFFF;
    std::string got;
    (void)RunPlatform([&] {
      FileVar f = Assigned("C:\\TEN.DAT");
      if (c.Write)
        CreateFile(f, c.RecordSize);
      else
        OpenFile(f, c.RecordSize);
      // The zeros end the text after whatever was read, so the buffer can be taken as a string.
      // The longest request is 16 bytes, well inside 64.
      char buffer[64] = {};
      const char* out = "abcdefghijklmnop";
      if (c.Write)
        WriteBlock(f, out, c.Records, c.Counted ? &moved : nullptr);
      else
        ReadBlock(f, buffer, c.Records, c.Counted ? &moved : nullptr);
      // The result is taken before CloseFile, so it can only come from the open or the transfer.
      result = TakeIoResult();
      got = buffer;
      CloseFile(f);
    });
    EXPECT_EQ(result, c.Result);
    if (c.Counted) {
      EXPECT_EQ(moved, c.Moved);
    }
    // The bytes moved may exceed the whole records counted. Three 4-byte records ask for 12 bytes
    // and all 10 arrive, though the count is 2; two written records ask for 8 and 6 reach the
    // disk, though the count is 1.
    const size_t asked = size_t(c.Records) * c.RecordSize;
    if (c.Write) {
      EXPECT_EQ(SimFileBytes("C:\\TEN.DAT"), std::string("abcdef").substr(0, std::min<size_t>(6, asked)));
    } else {
      EXPECT_EQ(got, std::string("0123456789").substr(0, std::min<size_t>(10, asked)));
    }
  }
}

// Unlike a short transfer, a DOS error is reported even if the caller takes the count, and the
// count is then 0.
TEST_F(PlatformFilesTest, ADosErrorInATransferCountsNothing) {
  SimWriteFile("C:\\BAD.DAT", "0123456789");
  // 3Fh is DOS's read call and 40h its write call; each gets its own error code, so the two
  // results cannot be confused.
  SimFailFileIo("C:\\BAD.DAT", 0x3F, 5);
  SimFailFileIo("C:\\BAD.DAT", 0x40, 29);
  uint16_t readMoved = 9, writeMoved = 9, readResult = 0, writeResult = 0;
  (void)RunPlatform([&] {
    FileVar f = Assigned("C:\\BAD.DAT");
    OpenFile(f, 1);
    char b[10];
    ReadBlock(f, b, 10, &readMoved);
    readResult = TakeIoResult();
    WriteBlock(f, "xx", 2, &writeMoved);
    writeResult = TakeIoResult();
  });
  EXPECT_EQ(readMoved, 0);
  EXPECT_EQ(readResult, 5);
  EXPECT_EQ(writeMoved, 0);
  EXPECT_EQ(writeResult, 29);
}

TEST_F(PlatformFilesTest, NoRecordsDoesNothing) {
  SimWriteFile("C:\\KEEP.DAT", "0123456789");
  uint16_t moved = 9, result = 1;
  (void)RunPlatform([&] {
    FileVar f = Assigned("C:\\KEEP.DAT");
    OpenFile(f, 1);
    // The position is moved off the start and short of the end, so a file cut here would be left
    // as "012".
    SeekFile(f, 3);
    WriteBlock(f, "", 0, nullptr);  // DOS would cut the file at the position
    WriteBlock(f, "", 0, &moved);
    char b[1];
    ReadBlock(f, b, 0, nullptr);
    result = TakeIoResult();
    CloseFile(f);
  });
  EXPECT_EQ(SimFileBytes("C:\\KEEP.DAT"), "0123456789");
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(result, 0);
}

// The record size given at the open scales the seek. With size 1, record 2 is byte 2 and the read
// gives "234"; with size 4, record 3 is byte 12 and gives "CDEF".
TEST_F(PlatformFilesTest, SeekCountsRecords) {
  SimWriteFile("C:\\S.DAT", "0123456789ABCDEF");
  std::string bytes, records, past;
  uint16_t pastMoved = 9, pastResult = 0;
  (void)RunPlatform([&] {
    FileVar f = Assigned("C:\\S.DAT");
    OpenFile(f, 1);
    SeekFile(f, 2);
    char b[8] = {};
    ReadBlock(f, b, 3, nullptr);
    bytes.assign(b, 3);
    OpenFile(f, 4);  // open again: closed first, 4-byte records
    SeekFile(f, 3);
    ReadBlock(f, b, 1, nullptr);
    records.assign(b, 4);
    SeekFile(f, 10);  // past the end: no error, nothing to read
    // The count is taken here because an uncounted read past the end would fail with IoShortRead.
    ReadBlock(f, b, 1, &pastMoved);
    pastResult = TakeIoResult();
    CloseFile(f);
  });
  EXPECT_EQ(bytes, "234");
  EXPECT_EQ(records, "CDEF");
  EXPECT_EQ(pastMoved, 0);
  EXPECT_EQ(pastResult, 0);
}

TEST_F(PlatformFilesTest, OpeningAgainClosesTheOpenFileFirst) {
  SimWriteFile("C:\\A.TXT", "old contents");
  // With a single handle, an open that did not first give back the variable's old one would run
  // out of handles and fail.
  SimSetHandleLimit(1);
  std::vector<uint16_t> results;
  std::string read;
  (void)RunPlatform([&] {
    FileVar f = Assigned("C:\\A.TXT");
    OpenFile(f, 1);
    results.push_back(TakeIoResult());
    OpenFile(f, 1);  // with one handle allowed, only after the first is given back
    results.push_back(TakeIoResult());
    // CreateFile follows the same rule as OpenFile, and the file is still open from the line
    // above.
    CreateFile(f, 1);
    results.push_back(TakeIoResult());
    WriteBlock(f, "new", 3, nullptr);
    results.push_back(TakeIoResult());
    CloseFile(f);
    // A second variable can open the file only because f was closed and its handle is free again.
    FileVar g = Assigned("C:\\A.TXT");
    OpenFile(g, 1);
    char b[8] = {};
    uint16_t n = 0;
    ReadBlock(g, b, 8, &n);
    read.assign(b, n);
    CloseFile(g);
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(read, "new");  // create truncated the file
}

TEST_F(PlatformFilesTest, CloseMarksTheFileClosedEvenWhenDosFails) {
  SimWriteFile("C:\\A.TXT", "abc");
  // 3Eh is DOS's close call; its first use fails with code 6.
  SimFailCall(0x3E, 1, 6);
  uint16_t first = 0, second = 0, read = 0;
  (void)RunPlatform([&] {
    FileVar f = Assigned("C:\\A.TXT");
    OpenFile(f, 1);
    CloseFile(f);
    first = TakeIoResult();
    // The variable already counts as closed, so this gives IoNotOpen and not a second DOS error.
    // The failed close is not something a caller can retry.
    CloseFile(f);
    second = TakeIoResult();
    char b[3];
    ReadBlock(f, b, 3, nullptr);
    read = TakeIoResult();
  });
  EXPECT_EQ(first, 6);
  EXPECT_EQ(second, IoNotOpen);
  EXPECT_EQ(read, IoNotOpen);
}

TEST_F(PlatformFilesTest, FileModeSetsTheAccessOfOpens) {
  SimWriteFile("C:\\RO.TXT", "locked", 0x21);
  SimWriteFile("C:\\RW.TXT", "plain");
  uint16_t defaultOpen = 0, readOnlyOpen = 0, writeInReadOnly = 0, createInReadOnly = 0, backToReadWrite = 0;
  std::string read;
  (void)RunPlatform([&] {
    FileVar ro = Assigned("C:\\RO.TXT");
    OpenFile(ro, 1);  // read-write by default: a read-only file refuses
    defaultOpen = TakeIoResult();
    // The mode is a setting for later opens, not a property of one variable, so it holds until it
    // is set again.
    SetFileMode(FileModeReadOnly);
    OpenFile(ro, 1);
    readOnlyOpen = TakeIoResult();
    char b[6];
    ReadBlock(ro, b, 6, nullptr);
    read.assign(b, 6);
    FileVar rw = Assigned("C:\\RW.TXT");
    OpenFile(rw, 1);
    // The file was opened for reading only, so DOS refuses the write with 5 and the 'X' never
    // reaches it.
    WriteBlock(rw, "X", 1, nullptr);
    writeInReadOnly = TakeIoResult();
    FileVar created = Assigned("C:\\NEW.TXT");  // create is not an open of an existing file
    CreateFile(created, 1);
    WriteBlock(created, "n", 1, nullptr);
    createInReadOnly = TakeIoResult();
    CloseFile(created);
    SetFileMode(FileModeReadWrite);
    // The variable is still open from the read-only part. Opening it again closes it first and
    // picks up the new mode.
    OpenFile(rw, 1);
    WriteBlock(rw, "P", 1, nullptr);
    backToReadWrite = TakeIoResult();
    CloseFile(rw);
    CloseFile(ro);
  });
  EXPECT_EQ(defaultOpen, 5);
  EXPECT_EQ(readOnlyOpen, 0);
  EXPECT_EQ(read, "locked");
  EXPECT_EQ(writeInReadOnly, 5);
  EXPECT_EQ(createInReadOnly, 0);
  EXPECT_EQ(SimFileBytes("C:\\NEW.TXT"), "n");
  EXPECT_EQ(backToReadWrite, 0);
  // The 'P' replaces only the first byte of "plain", since opening neither truncates nor moves
  // past the start.
  EXPECT_EQ(SimFileBytes("C:\\RW.TXT"), "Plain");
}

// The name is matched without regard to case. The variable stays assigned after the erase, so the
// second attempt gets as far as DOS and reports 2, file not found.
TEST_F(PlatformFilesTest, EraseDeletesTheVariablesFile) {
  SimWriteFile("C:\\GO.TXT", "x");
  SimWriteFile("C:\\RO.TXT", "x", 0x21);
  uint16_t gone = 9, missing = 0, readOnly = 0;
  (void)RunPlatform([&] {
    FileVar f = Assigned("c:\\go.txt");
    EraseFile(f);
    gone = TakeIoResult();
    EraseFile(f);
    missing = TakeIoResult();
    FileVar ro = Assigned("C:\\RO.TXT");
    EraseFile(ro);
    readOnly = TakeIoResult();
  });
  EXPECT_EQ(gone, 0);
  EXPECT_FALSE(SimFind("C:\\GO.TXT"));
  EXPECT_EQ(missing, 2);
  // A read-only file is refused with 5 and stays on the disk.
  EXPECT_EQ(readOnly, 5);
  EXPECT_TRUE(SimFileExists("C:\\RO.TXT"));
}

TEST_F(PlatformFilesTest, TimeStamps) {
  const uint16_t date = SimDosDate(1990, 12, 5), time = SimDosTime(12, 0, 0);
  SimWriteFile("C:\\OLD.EXE", "MZ", 0x20, date, time);
  SimWriteFile("C:\\NEW.EXE", "MZ");
  // The two values that should come back as 0 start at 1, so a stamp that was never stored would
  // be noticed.
  uint32_t got = 0, closedGot = 1, failedGot = 1;
  uint16_t statusAfterGet = 9, statusClosed = 0, statusFailed = 0, statusSet = 9, statusSetClosed = 0;
  (void)RunPlatform([&] {
    FileVar old = Assigned("C:\\OLD.EXE");
    OpenFile(old, 1);
    got = GetFileStamp(old);
    statusAfterGet = DosErrorStatus();
    CloseFile(old);
    // Without an open file the stamp is 0 and the failure shows in DosErrorStatus as 6, so a
    // caller must check the status before using the stamp.
    closedGot = GetFileStamp(old);
    statusClosed = DosErrorStatus();
    FileVar fresh = Assigned("C:\\NEW.EXE");
    OpenFile(fresh, 1);
    SetFileStamp(fresh, got);
    statusSet = DosErrorStatus();
    CloseFile(fresh);
    SetFileStamp(fresh, got);
    statusSetClosed = DosErrorStatus();
  });
  // The stamp packs the date into the high word and the time into the low word, so a later stamp
  // is also the larger number.
  EXPECT_EQ(got, uint32_t(date) << 16 | time);
  EXPECT_EQ(statusAfterGet, 0);
  EXPECT_EQ(closedGot, 0u);
  EXPECT_EQ(statusClosed, 6);
  EXPECT_EQ(statusSet, 0);
  EXPECT_EQ(statusSetClosed, 6);
  // The stamp was set before CloseFile, and closing must leave it as it was set.
  EXPECT_EQ(SimFind("C:\\NEW.EXE")->Date, date);
  EXPECT_EQ(SimFind("C:\\NEW.EXE")->Time, time);

  // 57h is DOS's call for a file's date and time. The file is open this time, so the failure comes
  // from DOS itself, and it gives the same 0 and 6 as a closed file.
  SimFailCall(0x57, 1, 6);
  (void)RunPlatform([&] {
    FileVar old = Assigned("C:\\OLD.EXE");
    OpenFile(old, 1);
    failedGot = GetFileStamp(old);
    statusFailed = DosErrorStatus();
    CloseFile(old);
  });
  EXPECT_EQ(failedGot, 0u);
  EXPECT_EQ(statusFailed, 6);
}

TEST_F(PlatformFilesTest, CriticalErrorsComeBackAsCodes) {
  SimSetDrive('A', SimDriveState::NotReady);
  SimSetDrive('B', SimDriveState::Ready);
  SimWriteFile("B:\\X.TXT", "x");
  // Protection goes on after X.TXT has been put on the disk, so the program finds an existing file
  // there that it cannot change.
  SimSetWriteProtected('B', true);
  uint16_t notReady = 0, protectedCreate = 0, protectedWrite = 0;
  const SimRun run = RunPlatform([&] {
    FileVar a = Assigned("A:\\X.TXT");
    OpenFile(a, 1);
    notReady = TakeIoResult();
    FileVar b = Assigned("B:\\NEW.TXT");
    CreateFile(b, 1);
    protectedCreate = TakeIoResult();
    FileVar x = Assigned("B:\\X.TXT");
    OpenFile(x, 1);
    WriteBlock(x, "y", 1, nullptr);
    protectedWrite = TakeIoResult();
    // This text doubles as a check that the last code was taken: with a failure still pending, the
    // write would show nothing.
    WriteString("no question asked");
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(notReady, 152);
  EXPECT_EQ(protectedCreate, 150);
  EXPECT_EQ(protectedWrite, 150);
  EXPECT_TRUE(SimScreenNow().Contains("no question asked"));
}

}  // namespace
