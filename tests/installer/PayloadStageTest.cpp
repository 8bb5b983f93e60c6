// The payload stage on the simulated PC with the real distribution file: the installer's
// stage copies the payload out of KELSW.EXE and runs it, and the extractor that runs as
// its child is the host build of the very program the payload carries.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "extractor/Extractor.h"
#include "layout/MzHeader.h"
#include "lzh/LzhArchive.h"
#include "installer/PayloadStage.h"
#include "tests/support/PayloadTesting.h"
#include "tests/installer/FileStageTesting.h"

namespace {

using namespace filestage;
using namespace payloadtest;

constexpr uint16_t SelfDate = SimDosDate(1995, 5, 5), SelfTime = SimDosTime(15, 0, 0);
constexpr uint16_t OldDate = SimDosDate(1992, 7, 1), OldTime = SimDosTime(7, 0, 0);
const std::string Dir = "C:\\KEL\\";
const char* const Replaced[] = {"KEL.EXE", "KEL.HLP", "DORVENAL.EXE", "README.KEL"};
const char* const Asked[] = {"KEL.MNU", "KEL.PCK", "KEL.XQT"};

std::string Product(const std::string& name) { return ReadText(ProductDir / name); }
std::string Old(const std::string& name) { return "an earlier " + name + "\r\n"; }

std::vector<std::string> Listing(std::initializer_list<const char*> first, bool members) {
  std::vector<std::string> names(first.begin(), first.end());
  if (members)
    for (const char* m : ProductMembers) names.push_back(m);
  return names;
}

// Offset in the distribution file of a member's packed data.
size_t PackedDataOf(const std::string& member) {
  const Bytes raw(Dist().Bytes.begin(), Dist().Bytes.end());
  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(raw));
  for (const LzhEntry& e : listing.Entries)
    if (member == e.Header.Name) return e.DataOffset;
  return 0;
}

struct Stage {
  StopMessage Stop = "not run";
  SimRun Run;
  std::string Screen;
};

class PayloadStage : public FileStageTest {
 protected:
  void SetUp() override {
    FileStageTest::SetUp();
    ASSERT_GT(Dist().PayloadOffset, 0u) << DistFile;
    ASSERT_GT(Dist().ExtractorNeed, 0u);
    Built = Dist().Values;
    SimWriteFile(Dir + "KELSW.EXE", Dist().Bytes, 0x20, SelfDate, SelfTime);
    SimSetCurrentDir("C:\\KEL");
    SimRegisterProgram(Dir + "KEL_INST.EXE", {[] { RunExtractor(); }, Dist().ExtractorNeed, 0});
  }

  // The product of an earlier installation, with the user's own menus and lists.
  static void EarlierInstallation() {
    for (const char* m : ProductMembers) SimWriteFile(Dir + m, Old(m), 0x20, OldDate, OldTime);
  }

  static Stage Unpack(uint32_t heap = InstallerHeap) {
    Stage s;
    s.Run = RunAsInstaller([&] { s.Stop = UnpackPayload(); }, heap, "C:\\DOWNLOAD\\KELSW.EXE");
    s.Screen = SimScreenNow().Dump();
    return s;
  }

  static void ExpectUnpacked(const std::string& name) {
    SCOPED_TRACE(name);
    const auto e = SimFind(Dir + name);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Bytes == Product(name)) << "content differs";
    EXPECT_EQ(e->Date, 0x1585);
    EXPECT_EQ(e->Time, 0x6000);
    EXPECT_EQ(e->Attributes, 0x20);
  }

  static void ExpectOld(const std::string& name) {
    SCOPED_TRACE(name);
    const auto e = SimFind(Dir + name);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Bytes == Old(name)) << "not the earlier file";
    EXPECT_EQ(e->Date, OldDate);
  }
};

using PayloadStageTest = PayloadStage;

TEST_F(PayloadStageTest, FirstInstallationUnpacksTheSevenFiles) {
  const Stage s = Unpack();
  EXPECT_EQ(s.Stop, nullptr) << s.Screen;
  EXPECT_EQ(s.Run.End, SimEnd::Exited) << s.Run.Detail;
  ASSERT_EQ(s.Run.Children.size(), 1u);
  EXPECT_EQ(s.Run.Children[0].Path, Dir + "KEL_INST.EXE");
  EXPECT_EQ(s.Run.Children[0].Tail, "");
  EXPECT_EQ(s.Run.Children[0].ExitCode, 0);

  EXPECT_EQ(SimDirNames("C:\\KEL"), Listing({"KELSW.EXE"}, true));
  for (const char* m : ProductMembers) ExpectUnpacked(m);
  EXPECT_TRUE(SimFileBytes(Dir + "KELSW.EXE") == Dist().Bytes);

  const SimScreen& screen = SimScreenNow();
  EXPECT_EQ(screen.Row(0), "");
  EXPECT_EQ(screen.Row(1), "Unpacking system files") << s.Screen;
  EXPECT_EQ(screen.Row(2), "Kelvane system files unpacker");
  EXPECT_EQ(screen.Row(3), "");
  for (int i = 0; i < 7; ++i) {
    const std::string row = screen.Row(4 + i), name = ProductMembers[i];
    const size_t blocks = (Product(name).size() + 4095) / 4096;
    EXPECT_EQ(row, name + " " + std::string(blocks, '.')) << s.Screen;
  }
  EXPECT_FALSE(screen.Contains("Overwrite"));
}

// Over an earlier installation the four program and text files are replaced without a
// question; for each of the user's three files the extractor asks.
TEST_F(PayloadStageTest, OverAnEarlierInstallation) {
  EarlierInstallation();
  SimWriteFile(Dir + "KEL_INST.EXE", "left by a stopped run");
  SimType("xN");      // KEL.MNU: x ignored, kept
  SimType("Y");       // KEL.PCK: replaced
  SimType("{Esc}n");  // KEL.XQT: kept
  const Stage s = Unpack();
  EXPECT_EQ(s.Stop, nullptr) << s.Screen;
  EXPECT_EQ(SimKeysLeft(), 0u);
  for (const char* m : Replaced) ExpectUnpacked(m);
  ExpectOld("KEL.MNU");
  ExpectUnpacked("KEL.PCK");
  ExpectOld("KEL.XQT");
  EXPECT_FALSE(SimFind(Dir + "KEL_INST.EXE"));

  const SimScreen& screen = SimScreenNow();
  for (const char* m : Replaced) EXPECT_NE(screen.FindRow(std::string(m) + " ."), -1) << m << "\n" << s.Screen;
  EXPECT_EQ(screen.Row(8), "KEL.MNU Overwrite [Y/N] N") << s.Screen;
  EXPECT_EQ(screen.Row(9), "KEL.PCK Overwrite [Y/N] Y .");
  EXPECT_EQ(screen.Row(10), "KEL.XQT Overwrite [Y/N] N");
}

// The payload copy fails: nothing of the earlier installation is deleted yet.
TEST_F(PayloadStageTest, UnableToBeginUnpacking) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    uint32_t Heap = InstallerHeap;
  } cases[] = {
      {"read-only KEL_INST.EXE from before", [] { SimWriteFile(Dir + "KEL_INST.EXE", "stale", 0x21); }},
      {"disk fills", [] { SimSetDiskFullAfter('C', uint32_t(Dist().Bytes.size() - Dist().PayloadOffset) / 2); }},
      {"no heap", [] {}, 0},
      {"KELSW.EXE unreadable", [] { SimFailFileIo(Dir + "KELSW.EXE", 0x3F, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    EarlierInstallation();
    c.Setup();
    const Stage s = Unpack(c.Heap);
    ASSERT_NE(s.Stop, nullptr);
    EXPECT_STREQ(s.Stop, "Unable to begin unpacking");
    EXPECT_TRUE(s.Run.Children.empty());
    for (const char* m : ProductMembers) ExpectOld(m);
    EXPECT_EQ(SimScreenNow().Row(1), "Unpacking system files");
  }
}

// DOS cannot run KEL_INST.EXE: the four files are gone, KEL_INST.EXE stays whole.
TEST_F(PayloadStageTest, ExtractorThatCannotBeLoaded) {
  EarlierInstallation();
  SimSetFreeMemory(InstallerMemory + Dist().ExtractorNeed - 1);
  const Stage s = Unpack();
  ASSERT_NE(s.Stop, nullptr);
  EXPECT_STREQ(s.Stop, "Unable to unpack files");
  EXPECT_TRUE(s.Run.Children.empty());
  for (const char* m : Replaced) EXPECT_FALSE(SimFind(Dir + m)) << m;
  for (const char* m : Asked) ExpectOld(m);
  const auto inst = SimFind(Dir + "KEL_INST.EXE");
  ASSERT_TRUE(inst);
  EXPECT_TRUE(inst->Bytes == Dist().Bytes.substr(Dist().PayloadOffset));
  EXPECT_EQ(inst->Date, SelfDate);
  EXPECT_EQ(inst->Time, SelfTime);
}

// The written extractor is run only when it begins with "MZ" and holds the whole image
// its header states: DOS would run anything else as garbage (a .COM from its first byte,
// or a partly loaded image). It is deleted then, before any product file is.
TEST_F(PayloadStageTest, AnExtractorThatIsNoWholeProgramIsDeletedUnrun) {
  const std::string& dist = Dist().Bytes;
  const size_t at = Dist().PayloadOffset;
  const size_t image = MzStatedSize(reinterpret_cast<const uint8_t*>(dist.data() + at));
  struct Case {
    const char* Name;
    std::string Installed;  // the KELSW.EXE the stage copies from
  } cases[] = {
      {"one bit flipped in MZ", dist.substr(0, at) + char(dist[at] ^ 0x08) + dist.substr(at + 1)},
      {"ZM", dist.substr(0, at) + "ZM" + dist.substr(at + 2)},
      {"cut inside the extractor's header", dist.substr(0, at + 4)},
      {"cut one byte short of the stated image", dist.substr(0, at + image - 1)},
      {"no pages", dist.substr(0, at + 4) + std::string(2, '\0') + dist.substr(at + 6)},
      {"nothing behind the installer", dist.substr(0, at)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    EarlierInstallation();
    SimWriteFile(Dir + "KELSW.EXE", c.Installed, 0x20, SelfDate, SelfTime);
    const Stage s = Unpack();
    ASSERT_NE(s.Stop, nullptr) << s.Screen;
    EXPECT_STREQ(s.Stop, "Unable to unpack files");
    EXPECT_TRUE(s.Run.Children.empty());
    EXPECT_FALSE(SimFind(Dir + "KEL_INST.EXE"));
    for (const char* m : ProductMembers) ExpectOld(m);
  }
  // Exactly the stated image, with nothing behind it, is a whole program.
  SetUp();
  SimWriteFile(Dir + "KELSW.EXE", dist.substr(0, at + image), 0x20, SelfDate, SelfTime);
  const Stage s = Unpack();
  EXPECT_EQ(s.Run.Children.size(), 1u) << s.Screen;
}

TEST_F(PayloadStageTest, JustEnoughMemoryForBoth) {
  SimSetFreeMemory(InstallerMemory + Dist().ExtractorNeed);
  const Stage s = Unpack();
  EXPECT_EQ(s.Stop, nullptr) << s.Screen;
  for (const char* m : ProductMembers) ExpectUnpacked(m);
}

// The extractor stops on an error: KEL_INST.EXE is deleted and the installation stops.
// The failing member leaves no file and the members behind it are not unpacked.
TEST_F(PayloadStageTest, ExtractorThatFailsStopsTheInstallation) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    const char* Shown;
    std::vector<std::string> Unpacked;
    std::vector<std::string> Kept;  // files of before, as they were
    uint8_t ExitCode = 1;
  } cases[] = {
      {"read-only KEL.EXE answered Y",
       [] {
         SimWriteFile(Dir + "KEL.EXE", Old("KEL.EXE"), 0x21, OldDate, OldTime);
         SimType("Y");
       },
       "Write Error",
       {"DORVENAL.EXE", "README.KEL"},
       {"KEL.EXE"}},
      {"corrupt KEL.HLP",
       [] {
         std::string dist = Dist().Bytes;
         dist[PackedDataOf("KEL.HLP") + 100] ^= 0x5A;
         SimWriteFile(Dir + "KELSW.EXE", dist);
       },
       "CRC Error",
       {"DORVENAL.EXE", "README.KEL", "KEL.EXE"},
       {}},
      {"disk fills inside KEL.EXE",
       [] {
         SimSetDiskFullAfter('C', uint32_t(Dist().Bytes.size() - Dist().PayloadOffset + Product("DORVENAL.EXE").size() +
                                           Product("README.KEL").size() + 1000));
       },
       "Write Error",
       {"DORVENAL.EXE", "README.KEL"},
       {}},
      {"Ctrl-Break at the question",
       [] {
         SimWriteFile(Dir + "KEL.MNU", Old("KEL.MNU"), 0x20, OldDate, OldTime);
         SimType("{Break}");
       },
       "^C",
       {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP"},
       {"KEL.MNU"},
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    c.Setup();
    const Stage s = Unpack();
    ASSERT_NE(s.Stop, nullptr) << s.Screen;
    EXPECT_STREQ(s.Stop, "Unable to unpack files");
    ASSERT_EQ(s.Run.Children.size(), 1u);
    EXPECT_EQ(s.Run.Children[0].ExitCode, c.ExitCode);
    EXPECT_TRUE(SimScreenNow().Contains(c.Shown)) << s.Screen;
    for (const std::string& m : c.Unpacked) ExpectUnpacked(m);
    for (const std::string& m : c.Kept) ExpectOld(m);
    std::vector<std::string> expected = {"KELSW.EXE"}, present = SimDirNames("C:\\KEL");
    expected.insert(expected.end(), c.Unpacked.begin(), c.Unpacked.end());
    expected.insert(expected.end(), c.Kept.begin(), c.Kept.end());
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected) << "KEL_INST.EXE, a partial member or a later member is left";
  }
}

// What the extractor unpacked takes the patch with the installer's own block.
TEST_F(PayloadStageTest, UnpackedKelExeAndInstalledCopyTakeThePatch) {
  ASSERT_EQ(Unpack().Stop, nullptr);
  StopMessage stop = "not run";
  (void)RunAsInstaller([&] { stop = PatchProduct(); });
  EXPECT_EQ(stop, nullptr);
  const PatchTableData& table = Dist().Values.PatchTable;
  const std::string kel = SimFileBytes(Dir + "KEL.EXE"), self = SimFileBytes(Dir + "KELSW.EXE");
  const std::string& dist = Dist().Bytes;
  const size_t block = table.SelfMarkerOffset + 6;
  EXPECT_EQ(kel.substr(table.MainMarkerOffset + 6, 37), dist.substr(block, 37));
  EXPECT_EQ(kel.substr(table.MainMarkerOffset + 43, 4), Le32(table.MainMarkerOffset));
  EXPECT_EQ(kel.substr(table.MainMarkerOffset + 47, 16), dist.substr(block + 41, 16));
  EXPECT_EQ(self.substr(block + 37, 3), Le32(table.MainMarkerOffset).substr(0, 3));
  EXPECT_EQ(self.substr(block + 40, 17), dist.substr(block + 40, 17));
  EXPECT_EQ(SimFind(Dir + "KEL.EXE")->Date, 0x1585);
  EXPECT_EQ(SimFind(Dir + "KELSW.EXE")->Date, SelfDate);
}

}  // namespace
