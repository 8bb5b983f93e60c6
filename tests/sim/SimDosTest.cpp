// Drives, paths and files as DOS answers them.

#include <cstring>

#include "tests/sim/SimTesting.h"

namespace {

// Runs DOS file, directory, drive and disk calls against a simulated machine and compares their
// answers with tables of expected results. SetUp lays out a small tree on C: and D: and makes
// C:\SUB current, so bare names in the tests resolve there. The Sim calls arrange disks and faults
// beforehand, the Dos calls run inside a body handed to RunHooked or SimRunProgram, and the tests
// then look at the trace, files and stamps left behind. Disk state outlives a single run, so loops
// whose cases disturb each other must reset the simulator or rewrite their file for each case.
class SimDosTest : public SimFixture {
 protected:
  // Two tests also call this by hand after SimReset to get the tree back, so it has to build
  // everything from an empty simulator.
  void SetUp() override {
    SimFixture::SetUp();
    SimWriteFile("C:\\SUB\\A.TXT", "alpha");
    SimWriteFile("C:\\SUB\\LONGNAME.TXT", "long");
    SimMakeDir("C:\\SUB\\DEEP");
    SimWriteFile("C:\\TOP.DAT", "top");
    // Attribute 0x21 is the read-only bit 0x01 together with the archive bit 0x20.
    SimWriteFile("C:\\RO.TXT", "read only", 0x21);
    SimSetDrive('D', SimDriveState::Ready);
    SimWriteFile("D:\\D.TXT", "on d");
    SimSetCurrentDir("C:\\SUB");
  }
};

// Opens for reading and gives the bytes, or the error.
std::string ReadAll(const char* path) {
  // Value has two meanings: the handle when the call succeeds, the DOS error number when Failed is
  // set.
  const DosResult open = DosOpen(path, 0);
  if (open.Failed) return "error " + std::to_string(open.Value);
  char buffer[256];
  const DosResult r = DosRead(open.Value, buffer, sizeof buffer);
  (void)DosClose(open.Value);
  // The length comes from the count read, so the buffer needs no terminator. At most 256 bytes
  // come back, far more than the fixture files hold.
  return std::string(buffer, r.Value);
}

// Each path is resolved from C:\SUB, and the text found shows which file was reached.
// LONGNAMEXYZ.TXTZ, for instance, is cut to LONGNAME.TXT and gives "long". Error 3 means that the
// way to the file is wrong, error 2 that only the last name is missing.
TEST_F(SimDosTest, PathsResolveAsDosDoes) {
  struct Case {
    const char* Path;
    const char* Result;
  } cases[] = {
      {"A.TXT", "alpha"},           {"a.txt", "alpha"},       {".\\A.TXT", "alpha"},
      {"DEEP\\..\\A.TXT", "alpha"}, {"..\\TOP.DAT", "top"},   {"..\\SUB\\.\\A.TXT", "alpha"},
      {"\\TOP.DAT", "top"},         {"/sub/a.txt", "alpha"},  {"C:A.TXT", "alpha"},          // C:'s current directory
      {"C:\\SUB\\A.TXT", "alpha"},  {"D:D.TXT", "on d"},      {"LONGNAMEXYZ.TXTZ", "long"},  // cut to 8.3
      {"\\..\\TOP.DAT", "error 3"},                                                          // nothing above the root
      {"NOPE\\A.TXT", "error 3"},   {"A.TXT\\B", "error 3"},                                 // through a file
      {"SUB\\\\A.TXT", "error 3"},  {"Q:\\A.TXT", "error 3"},                                // no such drive
      {"B.TXT", "error 2"},         {"A?.TXT", "error 2"},    {"A.B.C", "error 2"},
      {"DEEP", "error 5"},  // a directory
      {"DEEP\\", "error 5"},        {"", "error 3"},
  };
  (void)RunHooked([&] {
    // The whole table shares one run. ReadAll closes what it opens, so the cases do not use up the
    // handles.
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.Path), c.Result) << '"' << c.Path << '"';
  });
}

TEST_F(SimDosTest, TraceNamesFilesCanonically) {
  (void)RunHooked([] {
    (void)DosOpen("deep\\..\\a.txt", 0);
    (void)DosMakeDir("..\\new");
  });
  // The body makes two calls; the third entry is the 4Ch call that ends the run, which RunHooked
  // makes when the body returns without terminating.
  ASSERT_EQ(SimTrace().size(), 3u);
  EXPECT_EQ(SimTrace()[2].Function, 0x4C);
  // Path holds the resolved name with drive, upper case and no dots, while Name keeps the text
  // just as the caller passed it.
  EXPECT_EQ(SimTrace()[0].Path, "C:\\SUB\\A.TXT");
  EXPECT_EQ(SimTrace()[0].Name, "deep\\..\\a.txt");
  EXPECT_EQ(SimTrace()[1].Path, "C:\\NEW");
  EXPECT_TRUE(SimFind("C:\\NEW")->Directory);
}

TEST_F(SimDosTest, ErrorCodes) {
  struct Case {
    const char* Name;
    std::function<DosResult()> Call;
    // Written as {Failed, Value}. {false, 5} is therefore a success that returns handle 5, the
    // first one free after the five standard handles, and is not to be confused with Fails(5),
    // which is error 5.
    DosResult Expect;
  } cases[] = {
      {"create new", [] { return DosCreate("NEW.TXT", 0); }, {false, 5}},
      {"create over read-only", [] { return DosCreate("\\RO.TXT", 0); }, Fails(5)},
      {"create over a directory", [] { return DosCreate("DEEP", 0); }, Fails(5)},
      {"create in a missing directory", [] { return DosCreate("NOPE\\X.TXT", 0); }, Fails(3)},
      {"create with a wildcard", [] { return DosCreate("X*.TXT", 0); }, Fails(3)},
      {"open missing", [] { return DosOpen("NOPE.TXT", 0); }, Fails(2)},
      {"open read-only for writing", [] { return DosOpen("\\RO.TXT", 1); }, Fails(5)},
      {"open read-only read-write", [] { return DosOpen("\\RO.TXT", 2); }, Fails(5)},
      {"open read-only for reading", [] { return DosOpen("\\RO.TXT", 0); }, {false, 5}},
      {"open with bad access", [] { return DosOpen("A.TXT", 3); }, Fails(12)},
      {"delete missing", [] { return DosDelete("NOPE.TXT"); }, Fails(2)},
      {"delete in a missing directory", [] { return DosDelete("NOPE\\A.TXT"); }, Fails(3)},
      {"delete read-only", [] { return DosDelete("\\RO.TXT"); }, Fails(5)},
      {"delete a directory", [] { return DosDelete("DEEP"); }, Fails(5)},
      {"mkdir existing directory", [] { return DosMakeDir("DEEP"); }, Fails(5)},
      {"mkdir over a file", [] { return DosMakeDir("A.TXT"); }, Fails(5)},
      {"mkdir missing parent", [] { return DosMakeDir("NOPE\\NEW"); }, Fails(3)},
      {"mkdir on a missing drive", [] { return DosMakeDir("Q:\\NEW"); }, Fails(3)},
      {"chdir to a file", [] { return DosChangeDir("A.TXT"); }, Fails(3)},
      {"chdir missing", [] { return DosChangeDir("NOPE"); }, Fails(3)},
      {"chdir with a trailing backslash", [] { return DosChangeDir("DEEP\\"); }, {false, 0}},
      {"close a closed handle", [] { return DosClose(9); }, Fails(6)},
      {"read a bad handle",
       [] {
         // The buffer is there only to make the call valid; the handle 25 was never opened, so
         // nothing is read into it.
         char b;
         return DosRead(25, &b, 1);
       },
       Fails(6)},
      {"select a missing drive", [] { return DosSelectDrive(20); }, {false, 26}},
      {"current dir of a missing drive",
       [] {
         char p[64];
         return DosCurrentDir(17, p);
       },
       Fails(15)},
      {"find first in a missing directory", [] { return DosFindFirst("NOPE\\*.*", 0); }, Fails(3)},
      {"find first without a match", [] { return DosFindFirst("*.ZZZ", 0); }, Fails(18)},
      {"execute missing", [] { return DosExecute("NOPE.EXE", nullptr); }, Fails(2)},
  };
  for (const Case& c : cases) {
    // Cases create files and change the directory, so each one starts from a rebuilt tree. Without
    // this, the result of one case would depend on those before it, and the order of the table
    // would matter.
    SimReset();
    SetUp();
    // Filled in by reference inside the run and compared after it, so that the check does not
    // depend on how the run ends.
    DosResult got{};
    (void)RunHooked([&] { got = c.Call(); });
    EXPECT_EQ(got, c.Expect) << c.Name;
  }
}

// Two ways of numbering drives meet here. DosCurrentDir takes 0 for the current drive and 1 for
// A:, so C: is 3; DosSelectDrive and DosCurrentDrive count from 0 for A:, so C: is 2 and D: is 3.
TEST_F(SimDosTest, CurrentDriveAndDirectory) {
  (void)RunHooked([] {
    char path[64];
    ASSERT_FALSE(DosCurrentDir(0, path).Failed);
    // The path comes back without a drive letter or leading backslash, which is why the root gives
    // an empty string further down.
    EXPECT_STREQ(path, "SUB");
    EXPECT_EQ(DosChangeDir("DEEP"), DosResult({false, 0}));
    EXPECT_EQ(DosCurrentDir(3, path), DosResult({false, 0x0100}));
    EXPECT_STREQ(path, "SUB\\DEEP");
    EXPECT_EQ(DosChangeDir("D:\\"), DosResult({false, 0}));  // D:'s, the current drive stays
    EXPECT_EQ(DosCurrentDrive(), 2);
    // Selecting a drive reports the number of drives, 26, whether or not the drive exists. Only
    // asking for the current drive afterwards tells whether the change took place.
    EXPECT_EQ(DosSelectDrive(25).Value, 26);  // Z: is not there: no change
    EXPECT_EQ(DosCurrentDrive(), 2);
    EXPECT_FALSE(DosSelectDrive(3).Failed);
    EXPECT_EQ(DosCurrentDrive(), 3);
    EXPECT_EQ(ReadAll("D.TXT"), "on d");
    ASSERT_FALSE(DosCurrentDir(0, path).Failed);
    EXPECT_STREQ(path, "");
  });
  // D: was current when the run ended, yet C: keeps the directory it was given: each drive has its
  // own.
  EXPECT_EQ(SimCurrentDir('C'), "C:\\SUB\\DEEP");
}

TEST_F(SimDosTest, FindFirstAttributeMasks) {
  SimMakeDir("C:\\F\\DIR");
  SimWriteFile("C:\\F\\FILE.TXT", "12345");
  // The second digit carries the special bits: 0x02 hidden, 0x04 system, 0x01 read-only. The 0x20
  // is the ordinary archive bit, which never keeps a file from being found.
  SimWriteFile("C:\\F\\HIDDEN.TXT", "", 0x22);
  SimWriteFile("C:\\F\\SYSTEM.TXT", "", 0x24);
  SimWriteFile("C:\\F\\RO.TXT", "", 0x21);
  // A directory with a program's name: only its attribute and its size of 0 tell it from a file.
  SimMakeDir("C:\\F\\KELSW.EXE");
  SimSetVolumeLabel('C', "DISK_ONE");
  struct Case {
    const char* Pattern;
    // The mask widens a search. Hidden, system and directory entries are found only if their bit
    // is in the mask: SYSTEM.TXT has 0x04, so mask 0x02 gives error 18 and mask 0x04 finds it.
    // Plain files match without any bit, except under 0x08 alone, which asks for the volume label.
    uint16_t Mask;
    const char* Found;  // or the error, as "error N"
  } cases[] = {
      {"C:\\F\\*.TXT", 0x00, "FILE.TXT"},
      {"C:\\F\\HIDDEN.TXT", 0x00, "error 18"},
      {"C:\\F\\HIDDEN.TXT", 0x02, "HIDDEN.TXT"},
      {"C:\\F\\SYSTEM.TXT", 0x02, "error 18"},
      {"C:\\F\\SYSTEM.TXT", 0x04, "SYSTEM.TXT"},
      {"C:\\F\\RO.TXT", 0x00, "RO.TXT"},  // read-only always matches
      {"C:\\F\\DIR", 0x00, "error 18"},
      {"C:\\F\\DIR", 0x10, "DIR"},
      {"C:\\F\\KELSW.EXE", 0x3F, "KELSW.EXE"},
      {"C:\\F\\KELSW.EXE", 0x00, "error 18"},
      {"C:\\F\\*.*", 0x10, "."},  // a subdirectory starts with . and ..
      {"C:\\F\\*.*", 0x00, "FILE.TXT"},
      {"C:\\F\\DIR\\.", 0x10, "DIR"},  // the directory itself
      {"C:\\F\\DIR\\..", 0x3F, "F"},
      {"C:\\F\\DIR\\.", 0x00, "error 18"},
      {"C:\\F\\*", 0x10, "."},
      {"C:\\F\\*", 0x00, "error 18"},  // only names without an extension
      {"C:\\F\\?ILE.T?T", 0x00, "FILE.TXT"},
      {"C:\\F\\FILE", 0x00, "error 18"},
      {"C:\\*.*", 0x3F, "DISK_ONE"},  // the root's label comes first
      {"C:\\*.*", 0x08, "DISK_ONE"},
      {"C:\\F\\*.*", 0x08, "error 18"},
      {"C:\\*.*", 0x10, "SUB"},  // no . or .. in the root
      {"Q:\\*.*", 0x00, "error 3"},
  };
  (void)RunHooked([&] {
    FindData area;
    // DosFindFirst returns its match through this area and not through its result, so the area
    // must be set before the first search and live as long as the searches.
    DosSetTransferArea(&area);
    for (const Case& c : cases) {
      const DosResult r = DosFindFirst(c.Pattern, c.Mask);
      // The name counts only after a success; on failure the area holds no answer to this search,
      // so the error number is compared instead.
      EXPECT_EQ(r.Failed ? "error " + std::to_string(r.Value) : std::string(area.Name), c.Found)
          << c.Pattern << " mask " << c.Mask;
    }
    ASSERT_FALSE(DosFindFirst("C:\\F\\FILE.TXT", 0).Failed);
    EXPECT_EQ(area.Size, 5u);
    EXPECT_EQ(area.Attributes, 0x20);
    // The clock is packed with the date in the high 16 bits and the time in the low 16.
    EXPECT_EQ(area.Date, uint16_t(SimDefaultClock >> 16));
    ASSERT_FALSE(DosFindFirst("C:\\F\\KELSW.EXE", 0x3F).Failed);
    EXPECT_EQ(area.Attributes, 0x10);
    EXPECT_EQ(area.Size, 0u);
  });
}

// The stamp a file has after: open, then each step, then close.
TEST_F(SimDosTest, FileTimeStampsFollowTheLastWriteOrSet) {
  // DOS keeps seconds in steps of two, so the times used here have even seconds and survive
  // packing unchanged.
  const uint16_t oldDate = SimDosDate(1990, 12, 5), oldTime = SimDosTime(12, 0, 0);
  const uint32_t setStamp = uint32_t(SimDosDate(2001, 2, 3)) << 16 | SimDosTime(4, 5, 6);
  const uint32_t clock = uint32_t(SimDosDate(1999, 9, 9)) << 16 | SimDosTime(9, 9, 10);
  const uint32_t old = uint32_t(oldDate) << 16 | oldTime;
  struct Case {
    // The later of the last write and the last set decides. "ws" keeps the set stamp, while "sw"
    // and "wsw" end with the clock's. Writing 0 bytes counts as a write too, and with no steps the
    // old stamp stays.
    const char* Steps;  // w = write, s = set time, t = write 0 bytes (truncate)
    uint32_t Expect;
  } cases[] = {
      {"", old}, {"w", clock}, {"s", setStamp}, {"ws", setStamp}, {"sw", clock}, {"wsw", clock}, {"t", clock},
  };
  for (const Case& c : cases) {
    // Written anew for each case, which brings back both the ten bytes and the old stamp that the
    // previous case replaced.
    SimWriteFile("C:\\STAMP.DAT", "0123456789", 0x20, oldDate, oldTime);
    SimSetClock(uint16_t(clock >> 16), uint16_t(clock));
    uint32_t seen = 0;
    (void)RunHooked([&] {
      // Access 2 opens for reading and writing, which the write steps need.
      const uint16_t h = DosOpen("\\STAMP.DAT", 2).Value;
      for (const char* s = c.Steps; *s; ++s) {
        if (*s == 'w') (void)Write(h, "x");
        if (*s == 's') (void)DosSetFileTime(h, setStamp);
        if (*s == 't') (void)Write(h, "");
      }
      (void)DosGetFileTime(h, &seen);
      (void)DosClose(h);
    });
    const SimEntry entry = *SimFind("C:\\STAMP.DAT");
    // Read after the run, because the clock's stamp reaches the entry only when the handle is
    // closed.
    EXPECT_EQ(uint32_t(entry.Date) << 16 | entry.Time, c.Expect) << c.Steps;
    // Until the close, the handle tells the time as opened or set.
    EXPECT_EQ(seen, std::strchr(c.Steps, 's') ? setStamp : old) << c.Steps;
  }
}

TEST_F(SimDosTest, CreateTruncatesAndStampsWithTheClock) {
  SimSetClock(SimDosDate(2000, 1, 2), SimDosTime(3, 4, 6));
  (void)RunHooked([] {
    const DosResult h = DosCreate("A.TXT", 0);
    ASSERT_FALSE(h.Failed);
    // The file held "alpha". Had the create not emptied it, these three bytes would leave "newha".
    EXPECT_EQ(Write(h.Value, "new"), DosResult({false, 3}));
    (void)DosClose(h.Value);
  });
  const SimEntry entry = *SimFind("C:\\SUB\\A.TXT");
  EXPECT_EQ(entry.Bytes, "new");
  // The create asked for attribute 0, and the archive bit 0x20 was added to it.
  EXPECT_EQ(entry.Attributes, 0x20);
  EXPECT_EQ(entry.Date, SimDosDate(2000, 1, 2));
  EXPECT_EQ(entry.Time, SimDosTime(3, 4, 6));
}

TEST_F(SimDosTest, SeekReadWriteAndTruncate) {
  (void)RunHooked([] {
    const uint16_t h = DosOpen("A.TXT", 2).Value;  // "alpha"
    uint32_t at = 0;
    // The second argument is the origin: 0 the start, 1 the current position, 2 the end. From the
    // end of "alpha", offset 0 gives position 5.
    EXPECT_FALSE(DosSeek(h, 2, 0, &at).Failed);
    EXPECT_EQ(at, 5u);
    // The offset is unsigned, so a step back is passed as its two's complement: 5 - 2 = 3.
    EXPECT_FALSE(DosSeek(h, 1, uint32_t(-2), &at).Failed);
    EXPECT_EQ(at, 3u);
    // Starting at 3, this turns "alpha" into "alpHAX", six bytes long. The "!" written at 8 then
    // leaves zeros at 6 and 7.
    EXPECT_EQ(Write(h, "HAX"), DosResult({false, 3}));  // overwrites and grows
    EXPECT_FALSE(DosSeek(h, 0, 8, &at).Failed);
    EXPECT_EQ(Write(h, "!"), DosResult({false, 1}));  // past the end: zeros between
    EXPECT_FALSE(DosSeek(h, 0, 1, &at).Failed);
    char buffer[16];
    EXPECT_EQ(DosRead(h, buffer, 3), DosResult({false, 3}));
    EXPECT_EQ(std::string(buffer, 3), "lpH");
    EXPECT_FALSE(DosSeek(h, 0, 2, &at).Failed);
    EXPECT_EQ(Write(h, ""), DosResult({false, 0}));  // 0 bytes: the end is here
    // Seeking past the end is no error and does not lengthen the file; the read there simply
    // returns 0 bytes.
    EXPECT_FALSE(DosSeek(h, 0, 40, &at).Failed);
    EXPECT_EQ(DosRead(h, buffer, 3), DosResult({false, 0}));
    EXPECT_EQ(DosSeek(h, 3, 0, &at), Fails(1));
    (void)DosClose(h);
    const uint16_t r = DosOpen("A.TXT", 0).Value;
    EXPECT_EQ(Write(r, "x"), Fails(5));
    (void)DosClose(r);
  });
  EXPECT_EQ(SimFileBytes("C:\\SUB\\A.TXT"), "al");
}

TEST_F(SimDosTest, FreeSpaceFactorsMultiplyToTheFigure) {
  struct Case {
    uint32_t Bytes;
    // The order is sectors per cluster, free clusters, bytes per sector, total clusters. 307200
    // bytes become 1 x 600 x 512. The last case is 511,937 sectors, too many for a 16-bit cluster
    // count, so the count is divided by 29, the smallest divisor that makes it fit: 17,653. Total
    // clusters are not compared.
    DiskSpace Expect;
  } cases[] = {
      {307200, {1, 600, 512, 0xFFFF}},       {1024, {1, 2, 512, 0xFFFF}}, {0, {1, 0, 512, 0xFFFF}},
      {400000, {1, 3125, 128, 0xFFFF}},       // not a multiple of 512
      {262111744, {29, 17653, 512, 0xFFFF}},  // 127 x 4031 clusters of 512 bytes
  };
  for (const Case& c : cases) {
    SimSetFreeBytes('C', c.Bytes);
    EXPECT_EQ(SimFreeBytes('C'), c.Bytes) << c.Bytes;
    DiskSpace got{};
    (void)RunHooked([&] { got = DosFreeSpace(3); });
    // The first factor is widened so that the product is formed in 32 bits.
    EXPECT_EQ(uint32_t(got.SectorsPerCluster) * got.BytesPerSector * got.FreeClusters, c.Bytes);
    EXPECT_EQ(got.SectorsPerCluster, c.Expect.SectorsPerCluster) << c.Bytes;
    EXPECT_EQ(got.FreeClusters, c.Expect.FreeClusters) << c.Bytes;
    EXPECT_EQ(got.BytesPerSector, c.Expect.BytesPerSector) << c.Bytes;
  }
  // A figure that no answer reaches: the nearest below.
  SimSetFreeBytes('C', 4000000007u);
  EXPECT_LE(SimFreeBytes('C'), 4000000007u);
  // The figure may fall short by less than 128 x 512 = 65,536 bytes.
  EXPECT_GT(SimFreeBytes('C'), 4000000007u - 128u * 512u);
}

TEST_F(SimDosTest, FreeSpaceAnswers) {
  SimSetDrive('E', SimDriveState::NotReady);
  // The factors must come back as they were set, without being multiplied. 0xFFFE is as high as
  // the first one can go, since 0xFFFF there means failure.
  SimSetDiskSpace('D', {0xFFFE, 0xFFFF, 0x8000, 0xFFFF});  // overflows 32 bits
  DiskSpace c{}, d{}, e{}, q{};
  (void)RunHooked([&] {
    c = DosFreeSpace(0);
    d = DosFreeSpace(4);
    e = DosFreeSpace(5);
    q = DosFreeSpace(17);
  });
  EXPECT_EQ(c.SectorsPerCluster, 127);  // DOSBox's default: about 250 MB
  EXPECT_EQ(c.FreeClusters, 4031);
  EXPECT_EQ(c.BytesPerSector, 512);
  EXPECT_EQ(c.TotalClusters, 16383);
  EXPECT_EQ(d.SectorsPerCluster, 0xFFFE);
  EXPECT_EQ(d.BytesPerSector, 0x8000);
  // This call has no error flag. 0xFFFF sectors per cluster is the sign of failure, both for a
  // drive that is not ready and for one that does not exist.
  EXPECT_EQ(e.SectorsPerCluster, 0xFFFF);
  EXPECT_EQ(q.SectorsPerCluster, 0xFFFF);
}

TEST_F(SimDosTest, FullDiskGivesShortWritesAndDeletingGivesSpaceBack) {
  SimSetFreeBytes('D', 1024);  // two 512-byte clusters
  const std::string chunk(700, 'z');
  (void)RunHooked([&] {
    const uint16_t h = DosCreate("D:\\BIG.DAT", 0).Value;
    EXPECT_EQ(Write(h, chunk), DosResult({false, 700}));
    // The first 700 bytes occupy both clusters, and 1024 - 700 = 324 bytes are left in the second.
    // A full disk is not reported as an error, so a caller has to compare the count with what it
    // asked for.
    EXPECT_EQ(Write(h, chunk), DosResult({false, 324}));
    EXPECT_EQ(Write(h, chunk), DosResult({false, 0}));
    (void)DosClose(h);
    EXPECT_EQ(DosMakeDir("D:\\NEWDIR"), Fails(5));  // a directory needs a cluster
    EXPECT_EQ(DosFreeSpace(4).FreeClusters, 0);
    EXPECT_FALSE(DosDelete("D:\\BIG.DAT").Failed);
    // Deleting the file releases both of its clusters at once.
    EXPECT_EQ(DosFreeSpace(4).FreeClusters, 2);
  });
  EXPECT_EQ(SimFreeBytes('D'), 1024u);
}

TEST_F(SimDosTest, DiskFullAfterSomeBytesWhatever36hSays) {
  // This limit counts bytes written and is separate from the free space figure: 6 and then 4 of
  // the 6 bytes go through, while the drive still reports thousands of free clusters.
  SimSetDiskFullAfter('C', 10);
  (void)RunHooked([] {
    const uint16_t h = DosCreate("OUT.DAT", 0).Value;
    EXPECT_EQ(Write(h, "123456"), DosResult({false, 6}));
    EXPECT_EQ(Write(h, "789abc"), DosResult({false, 4}));
    EXPECT_EQ(Write(h, "d"), DosResult({false, 0}));
    EXPECT_GT(DosFreeSpace(0).FreeClusters, 4000);
    (void)DosClose(h);
  });
  EXPECT_EQ(SimFileBytes("C:\\SUB\\OUT.DAT"), "123456789a");
}

TEST_F(SimDosTest, CriticalErrorsComeBackAs150PlusTheirNumber) {
  SimSetDrive('D', SimDriveState::NotReady);
  SimSetDrive('E', SimDriveState::Ready);
  SimWriteFile("E:\\E.TXT", "e");
  SimSetWriteProtected('E', true);
  // Not ready is critical error 2 and gives 152; write-protected is 0 and gives 150. Opening a
  // file on a protected disk for read-write still succeeds, and the error comes with the first
  // write.
  struct Case {
    const char* Name;
    std::function<DosResult()> Call;
    DosResult Expect;
  } cases[] = {
      {"open on a drive not ready", [] { return DosOpen("D:\\D.TXT", 0); }, Fails(152)},
      {"mkdir on a drive not ready", [] { return DosMakeDir("D:\\X"); }, Fails(152)},
      {"find first on a drive not ready", [] { return DosFindFirst("D:\\*.*", 0); }, Fails(152)},
      {"chdir on a drive not ready", [] { return DosChangeDir("D:\\"); }, Fails(152)},
      {"current dir needs no disk",
       [] {
         char p[64];
         return DosCurrentDir(4, p);
       },
       {false, 0x0100}},
      {"select needs no disk", [] { return DosSelectDrive(3); }, {false, 26}},
      {"create on a write-protected disk", [] { return DosCreate("E:\\NEW.TXT", 0); }, Fails(150)},
      {"delete on a write-protected disk", [] { return DosDelete("E:\\E.TXT"); }, Fails(150)},
      {"mkdir on a write-protected disk", [] { return DosMakeDir("E:\\X"); }, Fails(150)},
      {"open read-write on a write-protected disk", [] { return DosOpen("E:\\E.TXT", 2); }, {false, 5}},
      {"write on a write-protected disk", [] { return Write(DosOpen("E:\\E.TXT", 2).Value, "x"); }, Fails(150)},
      {"set time on a write-protected disk", [] { return DosSetFileTime(DosOpen("E:\\E.TXT", 0).Value, 0); },
       Fails(150)},
  };
  // There is no reset between cases. Their paths name the drive in full, so the case that selects
  // D: cannot divert the ones after it.
  for (const Case& c : cases) {
    DosResult got{};
    (void)RunHooked([&] { got = c.Call(); });
    EXPECT_EQ(got, c.Expect) << c.Name;
  }
  // Neither the failed delete nor the failed write has touched the file.
  EXPECT_EQ(SimFileBytes("E:\\E.TXT"), "e");
}

TEST_F(SimDosTest, CriticalErrorWithoutAnyHookEndsTheRun) {
  SimSetDrive('D', SimDriveState::NotReady);
  // SimRunProgram is used directly because RunHooked would install the handler that turns a
  // critical error into a result. Here the open never returns, so the run does not end as Exited.
  const SimRun run = SimRunProgram([] {
    (void)DosOpen("D:\\X", 0);
    DosTerminate(0);
  });
  EXPECT_EQ(run.End, SimEnd::CriticalUnhandled);
}

TEST_F(SimDosTest, HandlesRunOut) {
  // The limit counts handles beyond the standard ones: 5 and 6 are granted, and the next request
  // gets error 4.
  SimSetHandleLimit(2);
  (void)RunHooked([] {
    const DosResult a = DosOpen("A.TXT", 0), b = DosOpen("A.TXT", 0);
    EXPECT_EQ(a, DosResult({false, 5}));
    EXPECT_EQ(b, DosResult({false, 6}));
    EXPECT_EQ(DosOpen("A.TXT", 0), Fails(4));
    EXPECT_EQ(DosCreate("NEW.TXT", 0), Fails(4));
    (void)DosClose(a.Value);
    // The lowest free number is given out again, so closing handle 5 makes the next create return
    // 5.
    EXPECT_EQ(DosCreate("NEW.TXT", 0), DosResult({false, 5}));
  });
  EXPECT_TRUE(SimFileExists("C:\\SUB\\NEW.TXT"));
}

TEST_F(SimDosTest, InjectedFaults) {
  // The first two faults belong to a file and a function, 3Fh for read and 40h for write. The
  // third belongs to a function and a count: the second 3Dh, which is open, fails with error 5
  // whatever it opens.
  SimFailFileIo("C:\\SUB\\A.TXT", 0x3F, 161);
  SimFailFileIo("C:\\OUT.DAT", 0x40, 160);
  SimFailCall(0x3D, 2, 5);
  (void)RunHooked([] {
    char buffer[8];
    const uint16_t a = DosOpen("A.TXT", 0).Value;
    EXPECT_EQ(DosRead(a, buffer, 8), Fails(161));
    EXPECT_EQ(DosOpen("\\TOP.DAT", 0), Fails(5));  // the second open
    // The counted fault strikes once, so the same open now works, and reading TOP.DAT is untouched
    // by the fault set for A.TXT.
    const uint16_t t = DosOpen("\\TOP.DAT", 0).Value;
    EXPECT_EQ(DosRead(t, buffer, 8), DosResult({false, 3}));
    const uint16_t o = DosCreate("\\OUT.DAT", 0).Value;
    EXPECT_EQ(Write(o, "abc"), Fails(160));
  });
  // The create succeeded before the write failed, so the file exists but is empty.
  EXPECT_EQ(SimFileBytes("C:\\OUT.DAT"), "");
  // Every call is in the trace, the failed one too.
  std::vector<std::string> opens;
  for (const SimCall& call : SimTrace())
    if (call.Function == 0x3D) opens.push_back(call.Path + (call.Failed ? " failed" : ""));
  EXPECT_EQ(opens, (std::vector<std::string>{"C:\\SUB\\A.TXT", "C:\\TOP.DAT failed", "C:\\TOP.DAT"}));
}

TEST_F(SimDosTest, DeviceNamesAreDevicesInEveryDirectory) {
  (void)RunHooked([] {
    // The base name alone decides: an extension, a directory in front or lower case does not turn
    // a device name into a file name.
    EXPECT_EQ(DosMakeDir("\\NUL"), Fails(5));
    EXPECT_EQ(DosMakeDir("CON.TXT"), Fails(5));
    EXPECT_EQ(DosChangeDir("C:\\PRN"), Fails(3));
    const DosResult con = DosCreate("C:\\SUB\\CON", 0), nul = DosOpen("nul.dat", 2);
    ASSERT_FALSE(con.Failed || nul.Failed);
    EXPECT_EQ(Write(con.Value, "on screen"), DosResult({false, 9}));
    // NUL reports all 4 bytes as written but keeps nothing, and reading from it is at once at the
    // end.
    EXPECT_EQ(Write(nul.Value, "gone"), DosResult({false, 4}));
    char buffer[4];
    EXPECT_EQ(DosRead(nul.Value, buffer, 4), DosResult({false, 0}));
  });
  EXPECT_TRUE(SimScreenNow().Contains("on screen"));
  // Creating CON has left no entry in the directory.
  EXPECT_EQ(SimDirNames("C:\\SUB"), (std::vector<std::string>{"A.TXT", "LONGNAME.TXT", "DEEP"}));
  EXPECT_FALSE(SimFind("C:\\NUL"));
}

TEST_F(SimDosTest, ShortTransfersMoveLessWithTheCarryClear) {
  // The arguments are function, which call of it, and bytes to move. The second read is cut to 2
  // bytes, the first write to 0 and the second to 1.
  SimShortTransfer(0x3F, 2, 2);
  SimShortTransfer(0x40, 1, 0);
  SimShortTransfer(0x40, 2, 1);
  (void)RunHooked([] {
    char buffer[8];
    const uint16_t a = DosOpen("A.TXT", 0).Value;
    EXPECT_EQ(DosRead(a, buffer, 8), DosResult({false, 5}));  // alpha
    uint32_t at;
    (void)DosSeek(a, 0, 0, &at);
    EXPECT_EQ(DosRead(a, buffer, 8), DosResult({false, 2}));
    EXPECT_EQ(std::string(buffer, 2), "al");
    const uint16_t o = DosCreate("\\OUT.DAT", 0).Value;
    EXPECT_EQ(Write(o, "abc"), DosResult({false, 0}));
    EXPECT_EQ(Write(o, "xyz"), DosResult({false, 1}));
    // The position moves by the bytes really written, so "def" follows the single "x".
    EXPECT_EQ(Write(o, "def"), DosResult({false, 3}));
    (void)DosClose(o);
  });
  EXPECT_EQ(SimFileBytes("C:\\OUT.DAT"), "xdef");
}

// The break reaches the program that hooked INT 1Bh, whatever it is doing.
TEST_F(SimDosTest, BreakAtACallRaisesTheRecordOnce) {
  SimBreakAtCall(3);
  std::vector<bool> breaks;
  const SimRun run = RunHooked([&] {
    for (int i = 0; i < 4; ++i) {
      (void)DosOpen("A.TXT", 0);
      // Taking the break also clears it: the third call raises it, the third take returns true and
      // the fourth false.
      breaks.push_back(MachineTakeBreak());
    }
  });
  EXPECT_EQ(run.End, SimEnd::Exited);
  EXPECT_EQ(breaks, (std::vector<bool>{false, false, true, false}));
}

TEST_F(SimDosTest, EveryFileOperationOfARunCanBeFailedInTurn) {
  // The exit code names the step that failed, so one number shows whether the body noticed an
  // error and where.
  auto body = [] {
    const DosResult h = DosCreate("\\COPY.DAT", 0);
    if (h.Failed) DosTerminate(1);
    if (Write(h.Value, "data").Value != 4) DosTerminate(2);
    if (DosClose(h.Value).Failed) DosTerminate(3);
    DosTerminate(0);
  };
  ASSERT_EQ(RunHooked(body).ExitCode, 0);
  // A copy, since the loop resets the simulator and runs the body again while walking through it.
  const std::vector<SimCall> calls = SimTrace();
  std::vector<int> codes;
  for (const SimCall& call : calls) {
    // 4Ch ends the program and is no file operation, so there is nothing to fail.
    if (call.Function == 0x4C) continue;
    SimReset();
    SetUp();
    // Nth is the call's place among calls of the same function, so exactly this one is hit. The
    // error 5 differs from the 4 bytes the body expects, so a failed write cannot pass for a full
    // one.
    SimFailCall(call.Function, call.Nth, 5);
    codes.push_back(RunHooked(body).ExitCode);
  }
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
}

}  // namespace
