// Damaged distribution files, as a bad download or a bad floppy leaves them, run in
// DOSBox: each ends with its message and exit code, and nothing is written.
// - Damage to the loaded image, or a file cut inside it, is found by the first instructions
//   before anything else runs: one line through DOS, exit code 1, no key.
// - Damage that leaves the installer's own image whole is found by the self-check of the
//   file, right after the self lookup: the bottom message, a key, exit code 0.

#include <cstdio>
#include <functional>

#include "tests/e2e/DamagedRun.h"

namespace {

using namespace e2e;

struct DamagedCase {
  const char* Name;
  std::function<std::string()> File;  // C:\DOWNLOAD\KELSW.EXE
  Answer Gives;
  bool FromElsewhere = false;  // run by its path from C:\WORK, which holds 'File'
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.Name; }

std::string Cut(size_t size) { return Dist().Bytes.substr(0, size); }
std::string FlippedBit(size_t at, uint8_t bit) {
  std::string bytes = Dist().Bytes;
  bytes[at] = char(bytes[at] ^ bit);
  return bytes;
}
size_t PatchTableAt() { return Dist().SelfMarkerOffset - 13; }
uint32_t BlockAt() { return layout::ConfigBlockAt(layout::MarkerAt(Dist().SelfMarkerOffset)); }
// The copy of the damaged line behind the block, the last in the installer's image.
size_t SecondLineAt() { return Dist().Bytes.rfind(Damaged, Dist().PayloadOffset); }

std::string TextFile(size_t size) {
  std::string text;
  while (text.size() < size) text += "This is a text file that happens to be named KELSW.EXE.\r\n";
  return text.substr(0, size);
}

class DamagedDistE2eTest : public DosBoxTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDistE2eTest, EndsWithItsMessageHavingWrittenNothing) {
  const DamagedCase& c = GetParam();
  auto run = NewRun();
  const Ran ran = RunDamaged(run, c.File(), c.FromElsewhere, 30);
  SCOPED_TRACE(ran.Describe);
  EXPECT_EQ(ran.Gave, AnswerName(c.Gives));
  EXPECT_TRUE(ran.NothingWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDistE2eTest,
    ::testing::Values(
        DamagedCase{"CutInsideTheExtractor", [] { return Cut((Dist().PayloadOffset + Dist().ArchiveOffset) / 2); },
                    Answer::FileCheck},
        DamagedCase{"OneBitOfTheExtractorsMz", [] { return FlippedBit(Dist().PayloadOffset, 0x01); },
                    Answer::FileCheck},
        DamagedCase{"CutInsideTheExtractorsHeader", [] { return Cut(Dist().PayloadOffset + 16); }, Answer::FileCheck},
        DamagedCase{"CutInsideTheArchive", [] { return Cut(Dist().Bytes.size() - 100); }, Answer::FileCheck},
        DamagedCase{"OneByteMore", [] { return Dist().Bytes + '\0'; }, Answer::FileCheck},
        // A text file of that name where the installer looks for its own file.
        DamagedCase{"TextFileInTheCurrentDirectory", [] { return TextFile(20000); }, Answer::FileCheck, true},
        // PayloadOffset with bit 8 set: the loaded image is whole but not the one built.
        DamagedCase{"PayloadOffsetFlipped", [] { return FlippedBit(PatchTableAt() + 5, 0x01); }, Answer::StartUpCheck},
        DamagedCase{"CutInsideTheImageAt5000", [] { return Cut(5000); }, Answer::StartUpCheck},
        DamagedCase{"CutNearTheImagesEnd", [] { return Cut(Dist().PayloadOffset - 132); }, Answer::StartUpCheck},
        DamagedCase{"CutAtTheBuildValues", [] { return Cut(Dist().SelfMarkerOffset); }, Answer::StartUpCheck},
        // Behind the bytes that the patch stage changes: the second part of the image check,
        // which also holds the first part's way out and its copy of the line.
        DamagedCase{"AColourFlipped", [] { return FlippedBit(BlockAt() + layout::ColourTable.Offset, 0x01); },
                    Answer::StartUpCheck},
        DamagedCase{"TheFirstPartsWayOutFlipped", [] { return FlippedBit(SecondLineAt() - 1, 0x01); },
                    Answer::StartUpCheck},
        DamagedCase{"TheFirstPartsLineFlipped", [] { return FlippedBit(SecondLineAt() + 3, 0x01); },
                    Answer::StartUpCheck}),
    [](const auto& info) { return std::string(info.param.Name); });

// One byte flipped (XOR FFh) at a time: each of the file's first 512 bytes (the MZ header,
// the first instructions and what follows them) and each byte of the product text in the
// installer's block. Each gives the start-up check's line unless listed here.
struct KnownFlip {
  uint32_t From, To;  // file offsets, To included
  Answer Gives;
  const char* What;
};
const KnownFlip KnownFlips[] = {
    // The MZ header: not loaded, so only the file check sees it; but DOS acts on some of
    // its fields before any of our code runs.
    {0, 1, Answer::Anything, "\"MZ\": DOS runs the file as a .COM program, header first"},
    {2, 4, Answer::FileCheck, "the size in pages: DOS loads more, part of the extractor"},
    {5, 5, Answer::DosRefuses, "the page count's high byte: more than memory holds"},
    {6, 7, Answer::Anything, "the relocation count: DOS patches the image with whatever follows"},
    {8, 8, Answer::Anything, "the header size: the image loads from elsewhere in the file"},
    {9, 9, Answer::DosRefuses, "the header size's high byte"},
    {10, 10, Answer::FileCheck, "the least extra memory, more of it"},
    {11, 11, Answer::DosRefuses, "the least extra memory's high byte"},
    {12, 13, Answer::FileCheck, "the most extra memory"},
    // 14 to 17: SS and SP, which the first instructions compare before anything is pushed.
    {18, 19, Answer::FileCheck, "the header checksum, which DOS ignores"},
    {20, 23, Answer::Anything, "IP and CS: DOS enters elsewhere"},
    {24, 31, Answer::FileCheck, "the relocation table's offset, the overlay number, padding"},
    // The first check's own instructions (installer/pc/ImageCheck.S, from file offset 32,
    // which is 100h in memory): the bytes of it whose flip hangs or garbles the line.
    {55, 56, Answer::Anything, "the memory check's DEC DX and MOV CL"},
    {76, 76, Answer::Anything, "the first loop's LODSB"},
    {86, 86, Answer::Anything, "the displacement of the JE past the first part's way out"},
};

const KnownFlip* Known(uint32_t offset) {
  for (const KnownFlip& k : KnownFlips)
    if (k.From <= offset && offset <= k.To) return &k;
  return nullptr;
}

std::vector<uint32_t> FlippedOffsets() {
  std::vector<uint32_t> offsets;
  for (uint32_t at = 0; at < 512; ++at) offsets.push_back(at);
  for (uint32_t i = 0; i < layout::ProductData.Size; ++i) offsets.push_back(BlockAt() + layout::ProductData.Offset + i);
  return offsets;
}

// The flips are shared out among instances that ctest runs side by side. A flip that hangs
// the PC is cut short by the time limit.
constexpr int FlipShards = 32;
constexpr int FlipTimeLimit = 6;

class FlippedByteE2eTest : public DosBoxTest, public ::testing::WithParamInterface<int> {};

TEST_P(FlippedByteE2eTest, GivesTheDamagedLineUnlessListed) {
  const std::vector<uint32_t> offsets = FlippedOffsets();
  for (size_t i = size_t(GetParam()); i < offsets.size(); i += FlipShards) {
    const uint32_t at = offsets[i];
    std::string file = Dist().Bytes;
    file[at] = char(file[at] ^ 0xFF);
    auto run = NewRun();
    const Ran ran = RunDamaged(run, file, false, FlipTimeLimit);
    const KnownFlip* known = Known(at);
    const Answer expected = known ? known->Gives : Answer::StartUpCheck;
    if (expected == Answer::Anything) {
      // What the bytes that nothing checks did, for the record (ctest -V).
      std::printf("byte %u (%s) flipped: %s%s\n", unsigned(at), known->What, ran.Gave.c_str(),
                  ran.NothingWritten ? "" : ", and drive C: changed");
      continue;
    }
    EXPECT_EQ(ran.Gave, AnswerName(expected)) << "byte " << at << " flipped\n" << ran.Describe;
    EXPECT_TRUE(ran.NothingWritten) << "byte " << at << " flipped\n" << ran.Describe;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, FlippedByteE2eTest, ::testing::Range(0, FlipShards));

}  // namespace
