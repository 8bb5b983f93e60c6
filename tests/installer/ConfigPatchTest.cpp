// The patch stage on files laid out like the shipped KEL.EXE and KELSW.EXE.

#include <cstring>
#include <functional>
#include <string>

#include "tests/installer/FileStageTesting.h"
#include "installer/Stages.h"

namespace {

using namespace filestage;

// Checks the stage that copies the installer's configuration block into KEL.EXE and KELSW.EXE.
// SetUp lays out both files with generated bytes, a marker at a fixed offset and a block behind
// it; a test then runs PatchProduct or PatchConfigBlock inside a simulated installer run and reads
// the files back. KEL.EXE takes 57 bytes and is handled before KELSW.EXE, which takes 40, so a
// stop at the first leaves the second as it was. Tables of cases call SetUp again for a fresh
// start, because the stage changes or deletes the files.
constexpr uint32_t MainMarkerOffset = 137411;  // length byte at 137,410
constexpr uint32_t SelfMarkerOffset = 10365;   // length byte at 10,364
constexpr size_t MainSize = 149792, SelfSize = 125436;
constexpr size_t SecondMarker = 144654;  // the marker's second copy in KEL.EXE
constexpr uint16_t MainDate = SimDosDate(1990, 12, 5), MainTime = SimDosTime(12, 0, 0);
constexpr uint16_t SelfDate = SimDosDate(1994, 2, 3), SelfTime = SimDosTime(9, 30, 0);
const std::string Kel = "C:\\KEL\\KEL.EXE", Self = "C:\\KEL\\KELSW.EXE";
const std::string Shipped = AsString(ShippedColourTable, ColourCount);

// Lays the block out as product data, a 4-byte little-endian marker offset and 16 colours. With 37
// bytes of product data that is 57 bytes, and the colours start 41 bytes in, beyond the reach of a
// 40-byte patch.
std::string Block(const std::string& productData, uint32_t markerOffset, const std::string& colours) {
  return productData + Le32(markerOffset) + colours;
}

// KEL.EXE as unpacked: marker, a default block of its own, the marker once more further on.
std::string MainFile() {
  std::string f = RandomBytes(MainSize, 1);
  const std::string block = Block(std::string("KEL.EXE default product data, 37 b.").append(1, '!'), 0, Shipped);
  f.replace(MainMarkerOffset - 1, BlockMarkerSize, Marker);
  // The block follows the marker directly: length byte at 137,410, text from 137,411, block from
  // 137,417. Replacing as many bytes as are put in keeps the file at MainSize.
  f.replace(MainMarkerOffset + 6, block.size(), block);
  f.replace(SecondMarker, BlockMarkerSize, Marker);
  return f;
}

// The installed KELSW.EXE. Its MarkerOffset's top byte and its colours differ from what the
// installer holds, so that a patch of more than 40 bytes shows.
std::string SelfFile() {
  std::string f = RandomBytes(SelfSize, 2);
  // 0x5A000000 is stored as 00 00 00 5A, so the 5A lands at 10,411, the first byte that a 40-byte
  // patch from 10,371 must leave alone.
  const std::string block = Block(std::string(37, 'p'), 0x5A000000, Shipped);
  f.replace(SelfMarkerOffset - 1, BlockMarkerSize, Marker);
  f.replace(SelfMarkerOffset + 6, block.size(), block);
  return f;
}

class PatchStage : public FileStageTest {
 protected:
  // The base SetUp has to come first: it puts Built back and resets the PC, which would undo the
  // table and files set here. The current directory matters because a bare name such as kel.exe is
  // looked up there.
  void SetUp() override {
    FileStageTest::SetUp();
    Built.PatchTable = {MainMarkerOffset, 10496, SelfMarkerOffset};
    SimWriteFile(Kel, MainFile(), 0x20, MainDate, MainTime);
    SimWriteFile(Self, SelfFile(), 0x20, SelfDate, SelfTime);
    SimSetCurrentDir("C:\\KEL");
  }

  // Runs the patch stage as the installer does; null when it went through.
  StopMessage Patch(int times = 1) {
    // Starts as a message, so a run that ends before PatchProduct returns cannot pass for the null
    // of success. With several rounds the last result is returned.
    StopMessage stop = "not run";
    const SimRun run = RunAsInstaller([&] {
      for (int i = 0; i < times; ++i) stop = PatchProduct();
    });
    EXPECT_EQ(run.End, SimEnd::Exited) << run.Detail;
    return stop;
  }

  static std::string ProductData() { return AsString(Built.ConfigBlock.ProductData, ProductDataSize); }

  // KEL.EXE patched with the whole block: the installer's product data, the marker's
  // offset, the colours in force; nothing else changed, stamp kept.
  static void ExpectMainPatched(const std::string& colours) {
    const auto kel = SimFind(Kel);
    ASSERT_TRUE(kel);
    const std::string& b = kel->Bytes;
    std::string expected = MainFile();
    ASSERT_EQ(b.size(), MainSize);
    EXPECT_EQ(b.substr(137417, 37), ProductData());
    // 137,411 is 0x000218C3, stored low byte first as C3 18 02 00. The explicit length is needed,
    // as the literal alone would end at the zero byte.
    EXPECT_EQ(b.substr(137454, 4), std::string("\xC3\x18\x02\x00", 4));
    EXPECT_EQ(b.substr(137458, 16), colours);
    // Puts the patched bytes into the unpatched image, so the comparison below tests just what
    // lies around the block.
    expected.replace(137417, 57, b.substr(137417, 57));
    EXPECT_TRUE(b == expected) << "bytes outside the block changed";
    EXPECT_EQ(kel->Date, MainDate);
    EXPECT_EQ(kel->Time, MainTime);
  }

  // KELSW.EXE patched with 40 bytes: product data and MarkerOffset's low three bytes.
  static void ExpectSelfPatched() {
    const auto self = SimFind(Self);
    ASSERT_TRUE(self);
    const std::string& b = self->Bytes;
    std::string expected = SelfFile();
    ASSERT_EQ(b.size(), SelfSize);
    EXPECT_EQ(b.substr(10371, 37), ProductData());
    // The offset written here is KEL.EXE's as well, not KELSW.EXE's own 10,365. These 3 bytes and
    // the 37 of product data make up the 40.
    EXPECT_EQ(b.substr(10408, 3), "\xC3\x18\x02");
    expected.replace(10371, 40, b.substr(10371, 40));
    EXPECT_TRUE(b == expected) << "bytes outside the first 40 of the block changed";
    EXPECT_EQ(uint8_t(b[10411]), 0x5A);
    EXPECT_EQ(b.substr(10412, 16), Shipped);
    EXPECT_EQ(self->Date, SelfDate);
    EXPECT_EQ(self->Time, SelfTime);
  }
};

using ConfigPatchTest = PatchStage;

TEST_F(ConfigPatchTest, BothFilesTakeTheBlockAndKeepTheirStamps) {
  // Neither file bears this date, so a stamp taken from the clock at the write would show.
  SimSetClock(SimDosDate(1999, 9, 9), SimDosTime(9, 9, 9));
  EXPECT_EQ(Patch(), nullptr);
  ExpectMainPatched(Shipped);
  ExpectSelfPatched();
}

TEST_F(ConfigPatchTest, ColoursNotSeenGiveAllWhiteInKelExeOnly) {
  std::memset(Built.ConfigBlock.ColourTable, 0x0F, ColourCount);
  EXPECT_EQ(Patch(), nullptr);
  ExpectMainPatched(std::string(16, '\x0F'));
  ExpectSelfPatched();
}

TEST_F(ConfigPatchTest, PatchingTwiceWritesTheSameBytes) {
  EXPECT_EQ(Patch(2), nullptr);
  ExpectMainPatched(Shipped);
  ExpectSelfPatched();
}

// A KEL.EXE that fails the marker check is deleted and KELSW.EXE is not touched.
TEST_F(ConfigPatchTest, IncompatibleKelExe) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    bool Remains = false;  // DOS cannot delete it
  } cases[] = {
      {"length byte 05h",
       [] {
         std::string f = MainFile();
         f[MainMarkerOffset - 1] = 5;
         SimWriteFile(Kel, f);
       }},
      {"a character differs",
       [] {
         std::string f = MainFile();
         // The last byte of the marker, one before the block, so a check that compares too few
         // characters fails here.
         f[MainMarkerOffset + 5] = '!';
         SimWriteFile(Kel, f);
       }},
      {"marker one byte later",
       [] {
         std::string f = MainFile();
         // The marker is still in the file, one byte on, so a search would find it; the check has
         // to look at the fixed offset.
         f.insert(f.begin() + MainMarkerOffset - 1, 'x');
         SimWriteFile(Kel, f);
       }},
      {"only the second copy of the marker",
       [] {
         std::string f = MainFile();
         f[MainMarkerOffset] = '?';
         SimWriteFile(Kel, f);
       }},
      {"cut inside the marker", [] { SimWriteFile(Kel, MainFile().substr(0, MainMarkerOffset + 5)); }},
      {"cut right before the marker", [] { SimWriteFile(Kel, MainFile().substr(0, MainMarkerOffset - 1)); }},
      {"cut long before the marker", [] { SimWriteFile(Kel, MainFile().substr(0, 1000)); }},
      {"missing", [] { RemoveFile(Kel); }},
      {"read-only", [] { SimSetAttributes(Kel, 0x21); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Google Test calls SetUp once per test, so the loop calls it again to undo what the case
    // before deleted or changed.
    SetUp();
    c.Setup();
    const std::string before = SimFileExists(Kel) ? SimFileBytes(Kel) : "";
    StopMessage stop = Patch();
    ASSERT_NE(stop, nullptr);
    EXPECT_STREQ(stop, "Incompatible KEL.EXE file");
    EXPECT_EQ(SimFileExists(Kel), c.Remains);
    if (c.Remains) {
      EXPECT_TRUE(SimFileBytes(Kel) == before);
    }
    EXPECT_TRUE(SimFileBytes(Self) == SelfFile()) << "KELSW.EXE was touched";
  }
}

TEST_F(ConfigPatchTest, IncompatibleKelswExeAfterKelExeWasPatched) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
  } cases[] = {
      {"no marker at 10,364",
       [] {
         std::string f = SelfFile();
         f[SelfMarkerOffset - 1] = 0;
         SimWriteFile(Self, f);
       }},
      {"cut inside the marker", [] { SimWriteFile(Self, SelfFile().substr(0, SelfMarkerOffset + 2)); }},
      {"missing", [] { RemoveFile(Self); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Setup();
    StopMessage stop = Patch();
    ASSERT_NE(stop, nullptr);
    EXPECT_STREQ(stop, "Incompatible KELSW.EXE file");
    EXPECT_FALSE(SimFileExists(Self));
    // KEL.EXE was finished before KELSW.EXE was checked, and its patch is not taken back.
    ExpectMainPatched(Shipped);
  }
}

// After a passed check, a failed or short write or a failed close stops the installation;
// the file stays. A failed stamp reset goes unreported.
TEST_F(ConfigPatchTest, WriteFailuresAfterThePassedCheck) {
  // DOS function 40h writes, 3Eh closes and 57h reads or sets a file's date and time.
  // SimFailCall's second argument picks the call: close 1 belongs to KEL.EXE, close 2 to
  // KELSW.EXE, and 57h call 2 is the set after KEL.EXE's read. A failed close comes after the
  // bytes went out, so that file counts as patched though the stage stops.
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    const char* Stop;  // null: the stage goes through
    bool MainPatched, SelfPatched;
  } cases[] = {
      {"KEL.EXE write fails", [] { SimFailFileIo(Kel, 0x40, 5); }, "Unable to configure KEL.EXE", false, false},
      {"KEL.EXE write falls short", [] { SimSetDiskFullAfter('C', 0); }, "Unable to configure KEL.EXE", false, false},
      {"KEL.EXE close fails", [] { SimFailCall(0x3E, 1, 6); }, "Unable to configure KEL.EXE", true, false},
      {"KELSW.EXE write fails", [] { SimFailFileIo(Self, 0x40, 5); }, "Unable to configure KELSW.EXE", true, false},
      {"KELSW.EXE close fails", [] { SimFailCall(0x3E, 2, 6); }, "Unable to configure KELSW.EXE", true, true},
      {"KEL.EXE stamp reset fails", [] { SimFailCall(0x57, 2, 1); }, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Setup();
    StopMessage stop = Patch();
    if (c.Stop) {
      ASSERT_NE(stop, nullptr);
      EXPECT_STREQ(stop, c.Stop);
    } else {
      EXPECT_EQ(stop, nullptr);
    }
    ASSERT_TRUE(SimFileExists(Kel));
    ASSERT_TRUE(SimFileExists(Self));
    const std::string kel = SimFileBytes(Kel), self = SimFileBytes(Self);
    // Checks less than ExpectMainPatched, which also wants the stamp kept; the case with the
    // failed stamp reset cannot promise that.
    if (c.MainPatched) {
      EXPECT_EQ(kel.substr(137417, 37), ProductData());
      EXPECT_EQ(kel.substr(137454, 4), std::string("\xC3\x18\x02\x00", 4));
    } else {
      EXPECT_TRUE(kel == MainFile()) << "KEL.EXE changed";
    }
    if (c.SelfPatched)
      ExpectSelfPatched();
    else
      EXPECT_TRUE(self == SelfFile()) << "KELSW.EXE changed";
  }
}

// PatchConfigBlock on its own: the byte count and the offset are the caller's.
TEST_F(ConfigPatchTest, PatchConfigBlockWritesCountBytesBehindTheMarker) {
  std::memset(Built.ConfigBlock.ColourTable, 0x0F, ColourCount);
  // The 44 33 22 11 expected below shows that PatchConfigBlock writes this value as it stands and
  // does not fill in the offset it was given.
  Built.ConfigBlock.MarkerOffset = 0x11223344;
  PatchOutcome outcomes[3];
  (void)RunAsInstaller([&] {
    outcomes[0] = PatchConfigBlock("kel.exe", MainMarkerOffset, 57);
    outcomes[1] = PatchConfigBlock("KELSW.EXE", SelfMarkerOffset, 1);
    // A DOS write of zero bytes cuts the file at its current position. Here that would leave
    // 144,661 bytes, and the comparison from SecondMarker + 7 would fail.
    outcomes[2] = PatchConfigBlock("kel.exe", SecondMarker + 1, 0);
  });
  EXPECT_EQ(outcomes[0], PatchOutcome::Written);
  EXPECT_EQ(outcomes[1], PatchOutcome::Written);
  EXPECT_EQ(outcomes[2], PatchOutcome::Written);
  const std::string kel = SimFileBytes(Kel), self = SimFileBytes(Self);
  EXPECT_EQ(kel.substr(137454, 20), std::string("\x44\x33\x22\x11", 4) + std::string(16, '\x0F'));
  EXPECT_EQ(kel.substr(SecondMarker + 7, 57), MainFile().substr(SecondMarker + 7, 57));
  std::string self1 = SelfFile();
  self1[10371] = char(Built.ConfigBlock.ProductData[0]);
  EXPECT_TRUE(self == self1);
}

}  // namespace
