// Damaged distribution files and archives with hostile member names: each ends with a
// defined message, never a hang, and no user file is lost.

#include <functional>

#include "lzh/LzhArchive.h"
#include "installer/Built.h"
#include "tests/reliability/ReliabilityRig.h"

namespace {

using namespace rel;
using ReliabilityHostileFile = ReliabilityTest;

const std::string Unpack = "stop: Unable to unpack files";

std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = char(bytes[at] ^ 0x5A);
  return bytes;
}

// The real installer and extractor, then an archive of our own.
std::string WithArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<LzhMemberInput> input;
  for (const auto& [name, bytes] : members)
    input.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x6000, 0x1585, 0x20});
  const std::vector<uint8_t> archive = WriteLzhArchive(input);
  const Distribution& d = RealDist();
  return Resigned(d.Bytes.substr(0, d.ArchiveOffset) + std::string(archive.begin(), archive.end()));
}

// Each damaged file twice: as it is, the self-check refuses it before anything is written;
// with self-check values that fit it (as a faulty build would store them), the payload
// stage and the extractor meet the damage and end with their own message.
TEST_F(ReliabilityHostileFile, DamagedDistributionFilesEndWithADefinedMessage) {
  const Distribution& d = RealDist();
  const size_t size = d.Bytes.size();
  const size_t kel = d.HeaderOffsets[2], hlp = d.HeaderOffsets[3];  // KEL.EXE, KEL.HLP
  const char* const NotRun = nullptr;  // the written extractor is no whole program: deleted unrun
  struct Case {
    const char* Name;
    std::string Dist;
    std::string Outcome;
    const char* Said;  // the extractor's message, "" for any, or NotRun
    size_t Unpacked;   // members unpacked whole, in archive order
    std::function<void()> Change = [] {};
  } cases[] = {
      {"cut inside the installer image", d.Bytes.substr(0, d.PayloadOffset / 2), Unpack, "", 0},
      {"cut at the payload", d.Bytes.substr(0, d.PayloadOffset), Unpack, NotRun, 0},
      {"cut inside the extractor's header", d.Bytes.substr(0, d.PayloadOffset + 3), Unpack, NotRun, 0},
      {"cut inside the extractor's code", d.Bytes.substr(0, d.PayloadOffset + 100), Unpack, NotRun, 0},
      {"cut before the archive", d.Bytes.substr(0, d.ArchiveOffset), Unpack, "Header Error", 0},
      {"cut inside a member header", d.Bytes.substr(0, kel + 10), Unpack, "Header Error", 2},
      {"cut inside a member's data", d.Bytes.substr(0, kel + 60), Unpack, "CRC Error", 2},
      {"cut at a member's last byte", d.Bytes.substr(0, hlp - 1), Unpack, "CRC Error", 2},
      {"cut before the end byte", d.Bytes.substr(0, size - 1), Unpack, "Header Error", 7},
      {"flipped byte in a member's data", Flipped(d.Bytes, (kel + hlp) / 2), Unpack, "CRC Error", 2},
      {"flipped byte in a member's size", Flipped(d.Bytes, kel + 8), Unpack, "Header Error", 2},
      {"flipped byte in a member's name", Flipped(d.Bytes, kel + 23), Unpack, "Header Error", 2},
      {"flipped byte in a member's CRC", Flipped(d.Bytes, kel + 22 + 7), Unpack, "Header Error", 2},  // checksummed
      {"flipped MZ signature of the extractor", Flipped(d.Bytes, d.PayloadOffset), Unpack, NotRun, 0},
      {"flipped page count of the extractor", Flipped(d.Bytes, d.PayloadOffset + 4), Unpack, NotRun, 0},
      {"flipped last-page count of the extractor", Flipped(d.Bytes, d.PayloadOffset + 2), Unpack, "", 0},
      {"PayloadOffset past the end", d.Bytes, Unpack, NotRun, 0,
       [] { Built.PatchTable.PayloadOffset = uint32_t(RealDist().Bytes.size() + 1000); }},
      {"PayloadOffset 0", d.Bytes, Unpack, "Header Error", 0, [] { Built.PatchTable.PayloadOffset = 0; }},
      // Only the low 16 bits count, as the copy takes them.
      {"PayloadOffset with high bits", d.Bytes, "complete", "", 7, [] { Built.PatchTable.PayloadOffset |= 0x10000; }},
      {"MainMarkerOffset past KEL.EXE", d.Bytes, "stop: Incompatible KEL.EXE file", "", 7,
       [] { Built.PatchTable.MainMarkerOffset = 1u << 20; }},
      // The self-check finds the bytes it leaves out through this offset: it fails first.
      {"SelfMarkerOffset off the marker", d.Bytes, "stop: KELSW.EXE is damaged or incomplete; copy it again", "", 0,
       [] { Built.PatchTable.SelfMarkerOffset += 1; }},
  };
  for (Scene scene : {Scene::FirstInstall, Scene::OverEarlier}) {
    for (const Case& c : cases) {
      const std::string context = std::string(SceneName(scene)) + ": " + c.Name;
      SCOPED_TRACE(context);
      if (c.Dist != d.Bytes) {
        PrepareMachine(scene, c.Dist);
        const Files before = AllFiles();
        const Outcome o = RunInstaller();
        EXPECT_EQ(o.Summary(), "stop: KELSW.EXE is damaged or incomplete; copy it again") << o.Screen.Dump();
        EXPECT_TRUE(Unchanged(before)) << "the self-check let something be written";
      }
      if (!HoldsBuildValues(c.Dist)) continue;
      PrepareMachine(scene, Resigned(c.Dist));
      c.Change();
      const Files before = AllFiles();
      const Outcome o = RunInstaller();
      EXPECT_EQ(o.Summary(), c.Outcome) << o.Screen.Dump();
      if (c.Said == NotRun) {
        EXPECT_FALSE(o.Showed("Kelvane system files unpacker")) << o.Screen.Dump();
        EXPECT_FALSE(SimFileExists("C:\\KEL\\KEL_INST.EXE"));
      } else if (*c.Said) {
        EXPECT_TRUE(o.Showed(c.Said)) << o.Screen.Dump();
      }
      ExpectSafe(before, o, "C:\\KEL", context);
      if (scene == Scene::OverEarlier) continue;
      for (size_t m = 0; m < d.Members.size(); ++m) {
        const bool there = SimFileExists("C:\\KEL\\" + d.Members[m].Name);
        if (d.Members[m].Name == "KEL.EXE" && c.Outcome == "stop: Incompatible KEL.EXE file") continue;
        EXPECT_EQ(there, m < c.Unpacked) << d.Members[m].Name;
      }
    }
  }
}

TEST_F(ReliabilityHostileFile, MemberNamesWithAPathOrNot83StopBeforeAnyWrite) {
  const std::string notes = "the user's " + std::string(200, 'n');
  for (const char* name : {"..\\AUTOEXEC.BAT", "C:CONFIG.SYS", "\\X", "..", ".", "D:\\WORK\\LEDGER.DAT", "SUB/X.TXT",
                           "LONGNAME9.TXT", "A.TOOL", "A.B.C", ".EXT", "NAME.", "TAB\tX", "A:"}) {
    SCOPED_TRACE(name);
    PrepareMachine(Scene::FirstInstall,
                   WithArchive({{"FIRST.TXT", "first"}, {name, "hostile " + notes}, {"AFTER.TXT", "after"}}));
    const Files before = AllFiles();
    const Outcome o = RunInstaller();
    EXPECT_EQ(o.Summary(), Unpack) << o.Screen.Dump();
    EXPECT_TRUE(o.Showed("Header Error")) << o.Screen.Dump();
    ExpectSafe(before, o, "C:\\KEL", name);
    EXPECT_EQ(SimFileBytes("C:\\KEL\\FIRST.TXT"), "first");
    EXPECT_FALSE(SimFileExists("C:\\KEL\\AFTER.TXT"));
    EXPECT_FALSE(SimFileExists("C:\\X"));
    EXPECT_FALSE(SimFileExists("C:\\KEL\\X"));
    for (const std::string& n : SimDirNames("C:\\KEL")) EXPECT_TRUE(n == "FIRST.TXT" || n == "KELSW.EXE") << n;
  }
}

// A member named after a device would go to the device (the screen, the printer): the
// extractor refuses the name like a path, before anything is written.
TEST_F(ReliabilityHostileFile, MemberNamedAfterADeviceIsRefused) {
  for (const char* name : {"CON", "NUL", "NUL.TXT", "PRN", "com1.dat"}) {
    SCOPED_TRACE(name);
    PrepareMachine(Scene::FirstInstall, WithArchive({{name, "DEVICE DATA"}, {"AFTER.TXT", "after"}}));
    const Files before = AllFiles();
    const Outcome o = RunInstaller();
    EXPECT_EQ(o.Summary(), "stop: Unable to unpack files");
    EXPECT_TRUE(o.Showed("Header Error"));
    EXPECT_FALSE(o.Showed("DEVICE DATA"));
    ExpectSafe(before, o, "C:\\KEL", name);
    EXPECT_EQ(SimDirNames("C:\\KEL"), (std::vector<std::string>{"KELSW.EXE"}));
  }
}

}  // namespace
