// Damaged distribution files, as a bad download or a bad floppy leaves them, run in
// DOSBox: each ends with its message and exit code, and nothing is written.
// - Damage that leaves the installer's own image whole is found by the self-check of the
//   file, right after the self lookup: the bottom message, a key, exit code 0.
// - A file cut inside the installer's image loads only in part; the start-up code finds
//   the image incomplete before any of it runs: one line through DOS, exit code 1, no key.

#include <functional>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

const std::string Damaged = "KELSW.EXE is damaged or incomplete; copy it again";

struct DamagedCase {
  const char* Name;
  std::function<std::string()> File;   // C:\DOWNLOAD\KELSW.EXE
  bool LoadedImageCut;                 // the start-up check answers, not the file check
  bool FromElsewhere = false;          // run by its path from C:\WORK, which holds 'File'
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.Name; }

std::string Cut(size_t size) { return Dist().Bytes.substr(0, size); }
std::string FlippedBit(size_t at, uint8_t bit) {
  std::string bytes = Dist().Bytes;
  bytes[at] = char(bytes[at] ^ bit);
  return bytes;
}
size_t PatchTableAt() { return Dist().SelfMarkerOffset - 13; }

std::string TextFile(size_t size) {
  std::string text;
  while (text.size() < size) text += "This is a text file that happens to be named KELSW.EXE.\r\n";
  return text.substr(0, size);
}

class DamagedDistE2eTest : public DosBoxTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDistE2eTest, EndsWithItsMessageHavingWrittenNothing) {
  const DamagedCase& c = GetParam();
  const std::string file = c.File();
  DosBoxRun run = NewRun();
  run.HardDisk('C');
  run.Write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
  if (c.FromElsewhere) {
    run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
    run.Write('C', "WORK\\KELSW.EXE", file);
    run.StartIn('C', "\\WORK");
    run.Program("C:\\DOWNLOAD\\KELSW.EXE");
  } else {
    run.Write('C', "DOWNLOAD\\KELSW.EXE", file);
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
  if (!c.LoadedImageCut) run.Type("{Enter}");
  const std::vector<std::string> before = Tree(run.Folder('C'));
  const RunResult& result = run.Run();
  SCOPED_TRACE(result.Describe());
  ASSERT_EQ(result.Outcome, RunOutcome::Exited);
  if (c.LoadedImageCut) {
    EXPECT_EQ(result.ExitCode(), 1);
    EXPECT_TRUE(result.Snapshots.empty());
    EXPECT_EQ(RowWith(result.Screen, Damaged), Damaged);
  } else {
    EXPECT_EQ(result.ExitCode(), 0);
    ASSERT_EQ(result.Snapshots.size(), 1u);
    const DosScreen& wait = result.Snapshots[0];
    EXPECT_EQ(Row(wait, 24), std::string(MessageColumn(Damaged) - 1, ' ') + Damaged);
    EXPECT_EQ(Row(wait, 25), std::string(MessageColumn(Damaged) - 1, ' ') + HitAnyKey);
    EXPECT_EQ(NonBlankRows(wait, 1, 23), std::vector<std::string>{}) << "the banner came before the check";
  }
  EXPECT_EQ(Tree(run.Folder('C')), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDistE2eTest,
    ::testing::Values(
        DamagedCase{"CutInsideTheExtractor", [] { return Cut((Dist().PayloadOffset + Dist().ArchiveOffset) / 2); }, false},
        DamagedCase{"OneBitOfTheExtractorsMz", [] { return FlippedBit(Dist().PayloadOffset, 0x01); }, false},
        DamagedCase{"CutInsideTheExtractorsHeader", [] { return Cut(Dist().PayloadOffset + 16); }, false},
        DamagedCase{"CutInsideTheArchive", [] { return Cut(Dist().Bytes.size() - 100); }, false},
        DamagedCase{"OneByteMore", [] { return Dist().Bytes + '\0'; }, false},
        // A text file of that name where the installer looks for its own file.
        DamagedCase{"TextFileInTheCurrentDirectory", [] { return TextFile(20000); }, false, true},
        // PayloadOffset with bit 8 set: the loaded image is whole but not the one built.
        DamagedCase{"PayloadOffsetFlipped", [] { return FlippedBit(PatchTableAt() + 5, 0x01); }, true},
        DamagedCase{"CutInsideTheImageAt5000", [] { return Cut(5000); }, true},
        DamagedCase{"CutNearTheImagesEnd", [] { return Cut(Dist().PayloadOffset - 132); }, true},
        DamagedCase{"CutAtTheBuildValues", [] { return Cut(Dist().SelfMarkerOffset); }, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

using namespace e2e;

// One byte flipped (XOR FFh) at a time: each of the file's first 512 bytes (the MZ header,
// the first instructions and whatever follows them) and each byte of the product text in
// the installer's block. What each one gives:
enum class Flip {
  StartUpCheck,  // the damaged line through DOS, exit code 1, no key read
  FileCheck,     // the damaged line as the bottom message, a key, exit code 0
  DosRefuses,    // DOS does not start the program (4B00h fails)
  Unchecked,     // anything: a byte that nothing can check before it acts
};

const char* FlipName(Flip f) {
  switch (f) {
    case Flip::StartUpCheck: return "the start-up check's line";
    case Flip::FileCheck: return "the file check's message";
    case Flip::DosRefuses: return "DOS refusing to run it";
    case Flip::Unchecked: return "anything";
  }
  return "?";
}

// The bytes that do not give the start-up check's line, by file offset.
struct KnownFlip {
  uint32_t Offset;
  Flip Gives;
};
const KnownFlip KnownFlips[] = {
    {0, Flip::Unchecked},
};

Flip Expected(uint32_t offset) {
  for (const KnownFlip& k : KnownFlips)
    if (k.Offset == offset) return k.Gives;
  return Flip::StartUpCheck;
}

// What a run gave, in the terms of Flip, or a description of anything else.
std::string Gave(const RunResult& r, bool& matched, Flip expected) {
  std::string gave;
  Flip flip = Flip::Unchecked;
  if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 1 && r.Snapshots.empty() &&
      RowWith(r.Screen, Damaged) == Damaged) {
    flip = Flip::StartUpCheck;
  } else if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 0 && r.Snapshots.size() == 1 &&
             Row(r.Snapshots[0], 24) == std::string(MessageColumn(Damaged) - 1, ' ') + Damaged) {
    flip = Flip::FileCheck;
  } else if (r.Outcome == RunOutcome::ExecFailed) {
    flip = Flip::DosRefuses;
  } else {
    gave = std::string(OutcomeName(r.Outcome));
    if (r.Outcome == RunOutcome::Exited) gave += " with exit code " + std::to_string(r.ExitCode());
    const std::vector<std::string> rows = NonBlankRows(r.Snapshots.empty() ? r.Screen : r.Snapshots[0]);
    if (!rows.empty()) gave += ", showing \"" + rows[0] + "\"";
    matched = expected == Flip::Unchecked;
    return gave;
  }
  matched = expected == Flip::Unchecked || expected == flip;
  return FlipName(flip);
}

std::vector<uint32_t> FlippedOffsets() {
  std::vector<uint32_t> offsets;
  for (uint32_t at = 0; at < 512; ++at) offsets.push_back(at);
  for (uint32_t i = 0; i < MarkerOffsetField; ++i) offsets.push_back(Dist().SelfMarkerOffset + 6 + i);
  return offsets;
}

// The flips are shared out among instances that ctest runs side by side.
constexpr int FlipShards = 24;

class FlippedByteE2eTest : public DosBoxTest, public ::testing::WithParamInterface<int> {};

TEST_P(FlippedByteE2eTest, GivesTheDamagedLineUnlessListed) {
  const std::vector<uint32_t> offsets = FlippedOffsets();
  for (size_t i = size_t(GetParam()); i < offsets.size(); i += FlipShards) {
    const uint32_t at = offsets[i];
    std::string file = Dist().Bytes;
    file[at] = char(file[at] ^ 0xFF);
    DosBoxRun run = NewRun();
    run.HardDisk('C');
    run.Write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    run.Write('C', "DOWNLOAD\\KELSW.EXE", file);
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
    run.Type("{Enter}");
    run.Timeout(6);
    const std::vector<std::string> before = Tree(run.Folder('C'));
    const RunResult& result = run.Run();
    bool matched = false;
    const Flip expected = Expected(at);
    const std::string gave = Gave(result, matched, expected);
    std::printf("flip at %u (%s expected): %s\n", unsigned(at), FlipName(expected), gave.c_str());
    EXPECT_TRUE(matched) << "byte " << at << " flipped gave " << gave << ", not " << FlipName(expected);
    EXPECT_EQ(Tree(run.Folder('C')), before) << "byte " << at << " flipped";
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, FlippedByteE2eTest, ::testing::Range(0, FlipShards));

}  // namespace
