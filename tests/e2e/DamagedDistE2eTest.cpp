// Damaged distribution files, as a bad download or a bad floppy leaves them, run in
// DOSBox: each ends with its message and exit code, and nothing is written.
// - Damage to the loaded image, or a file cut inside it, is found by the first instructions
//   before anything else runs: one line through DOS, exit code 1, no key.
// - Damage that leaves the installer's own image whole is found by the self-check of the
//   file, right after the self lookup: the bottom message, a key, exit code 0.

#include <cstdio>
#include <functional>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

const std::string Damaged = "KELSW.EXE is damaged or incomplete; copy it again";

// What a damaged file may give.
enum class Answer {
  StartUpCheck,  // the damaged line through DOS, exit code 1, no key read
  FileCheck,     // the damaged line as the bottom message before the banner, a key, exit code 0
  DosRefuses,    // DOS does not start the program (4B00h fails)
  Anything,      // a byte that nothing can check before it acts (the flip table only)
};

const char* AnswerName(Answer a) {
  switch (a) {
    case Answer::StartUpCheck: return "the start-up check's line";
    case Answer::FileCheck: return "the file check's message";
    case Answer::DosRefuses: return "DOS refusing to run it";
    case Answer::Anything: return "anything";
  }
  return "?";
}

// The answer a run gave, or, for anything else, what it did.
std::string Gave(const RunResult& r) {
  const std::string bottom = std::string(MessageColumn(Damaged) - 1, ' ');
  if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 1 && r.Snapshots.empty() &&
      RowWith(r.Screen, Damaged) == Damaged)
    return AnswerName(Answer::StartUpCheck);
  if (r.Outcome == RunOutcome::Exited && r.ExitCode() == 0 && r.Snapshots.size() == 1 &&
      Row(r.Snapshots[0], 24) == bottom + Damaged && Row(r.Snapshots[0], 25) == bottom + HitAnyKey &&
      NonBlankRows(r.Snapshots[0], 1, 23).empty())
    return AnswerName(Answer::FileCheck);
  if (r.Outcome == RunOutcome::ExecFailed) return AnswerName(Answer::DosRefuses);
  std::string gave = OutcomeName(r.Outcome);
  if (r.Outcome == RunOutcome::Exited) gave += " with exit code " + std::to_string(r.ExitCode());
  const std::vector<std::string> rows = NonBlankRows(r.Snapshots.empty() ? r.Screen : r.Snapshots[0]);
  if (!rows.empty()) gave += ", showing \"" + rows[0] + "\"";
  return gave;
}

// Runs 'file' as C:\DOWNLOAD\KELSW.EXE (or, from elsewhere, by its path from C:\WORK, which
// holds 'file'), with a key for the file check's message: the answer it gave, and whether
// drive C: is as it was.
struct Ran {
  std::string Gave;
  bool NothingWritten;
  std::string Describe;
};
Ran RunDamaged(DosBoxRun run, const std::string& file, bool fromElsewhere, int timeLimit) {
  run.HardDisk('C');
  run.Write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
  if (fromElsewhere) {
    run.Put('C', "DOWNLOAD\\KELSW.EXE", DIST_FILE);
    run.Write('C', "WORK\\KELSW.EXE", file);
    run.StartIn('C', "\\WORK");
    run.Program("C:\\DOWNLOAD\\KELSW.EXE");
  } else {
    run.Write('C', "DOWNLOAD\\KELSW.EXE", file);
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("KELSW.EXE");
  }
  run.Type("{Enter}");
  run.Timeout(timeLimit);
  const std::vector<std::string> before = Tree(run.Folder('C'));
  const RunResult& result = run.Run();
  return {Gave(result), Tree(run.Folder('C')) == before, result.Describe()};
}

struct DamagedCase {
  const char* Name;
  std::function<std::string()> File;   // C:\DOWNLOAD\KELSW.EXE
  Answer Gives;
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
  const Ran ran = RunDamaged(NewRun(), c.File(), c.FromElsewhere, 30);
  SCOPED_TRACE(ran.Describe);
  EXPECT_EQ(ran.Gave, AnswerName(c.Gives));
  EXPECT_TRUE(ran.NothingWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDistE2eTest,
    ::testing::Values(
        DamagedCase{"CutInsideTheExtractor", [] { return Cut((Dist().PayloadOffset + Dist().ArchiveOffset) / 2); }, Answer::FileCheck},
        DamagedCase{"OneBitOfTheExtractorsMz", [] { return FlippedBit(Dist().PayloadOffset, 0x01); }, Answer::FileCheck},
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
        DamagedCase{"AColourFlipped", [] { return FlippedBit(BlockAt() + layout::ColourTable.Offset, 0x01); }, Answer::StartUpCheck},
        DamagedCase{"TheFirstPartsWayOutFlipped", [] { return FlippedBit(SecondLineAt() - 1, 0x01); }, Answer::StartUpCheck},
        DamagedCase{"TheFirstPartsLineFlipped", [] { return FlippedBit(SecondLineAt() + 3, 0x01); }, Answer::StartUpCheck}),
    [](const auto& info) { return std::string(info.param.Name); });

// One field of the MZ header that DOS acts on set to another value at a time: each ends with
// the damaged line, from the start-up check or from the file check, or with DOS refusing to
// load the file; never with a run, a blank screen or a hang. Only an entry point moved out
// of the first instructions cannot be answered: DOS then runs whatever lies there (the
// prefix's INT 20h, the middle of a function, memory that is not ours) before any code of
// ours, and the table lists those for the record (ctest -V).
struct HeaderCase {
  const char* Name;
  uint32_t At;  // the field's offset in the header
  std::function<uint16_t(uint16_t)> Value;  // from the field's value as built
  Answer Gives;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }

uint16_t HeaderField(uint32_t at) { return uint16_t(uint8_t(Dist().Bytes[at]) | uint8_t(Dist().Bytes[at + 1]) << 8); }
std::function<uint16_t(uint16_t)> Set(uint16_t value) {
  return [value](uint16_t) { return value; };
}
std::function<uint16_t(uint16_t)> Plus(int delta) {
  return [delta](uint16_t built) { return uint16_t(built + delta); };
}
std::function<uint16_t(uint16_t)> Xor(uint16_t bits) {
  return [bits](uint16_t built) { return uint16_t(built ^ bits); };
}
// The other memory field as built.
std::function<uint16_t(uint16_t)> FieldAt(uint32_t at, int delta = 0) {
  return [at, delta](uint16_t) { return uint16_t(HeaderField(at) + delta); };
}

constexpr uint32_t LastPage = 2, Pages = 4, MinExtra = 10, MaxExtra = 12, InitialSs = 14, InitialSp = 16,
                   InitialIp = 20, InitialCs = 22;

class DamagedHeaderE2eTest : public DosBoxTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(DamagedHeaderE2eTest, EndsWithTheDamagedLineOrDosRefusing) {
  const HeaderCase& c = GetParam();
  std::string file = Dist().Bytes;
  const uint16_t value = c.Value(HeaderField(c.At));
  file[c.At] = char(value & 0xFF);
  file[c.At + 1] = char(value >> 8);
  const Ran ran = RunDamaged(NewRun(), file, false, 20);
  if (c.Gives == Answer::Anything) {
    std::printf("header offset %u set to %04Xh: %s%s\n", unsigned(c.At), unsigned(value), ran.Gave.c_str(),
                ran.NothingWritten ? "" : ", and drive C: changed");
    return;
  }
  SCOPED_TRACE(ran.Describe);
  EXPECT_EQ(ran.Gave, AnswerName(c.Gives)) << "header offset " << c.At << " set to " << value;
  EXPECT_TRUE(ran.NothingWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedHeaderE2eTest,
    ::testing::Values(
        // The image's size: a larger one loads part of the payload too (the file check); a
        // smaller one cuts the image (the start-up check) or states more than memory holds.
        HeaderCase{"LastPage0", LastPage, Set(0), Answer::FileCheck},
        HeaderCase{"LastPage1", LastPage, Set(1), Answer::FileCheck},
        HeaderCase{"LastPageLess", LastPage, Plus(-1), Answer::FileCheck},
        HeaderCase{"LastPageMore", LastPage, Plus(1), Answer::FileCheck},
        HeaderCase{"LastPage511", LastPage, Set(511), Answer::FileCheck},
        HeaderCase{"LastPage512", LastPage, Set(512), Answer::FileCheck},
        HeaderCase{"LastPageFFFF", LastPage, Set(0xFFFF), Answer::FileCheck},
        HeaderCase{"Pages0", Pages, Set(0), Answer::StartUpCheck},
        HeaderCase{"Pages1", Pages, Set(1), Answer::StartUpCheck},
        HeaderCase{"PagesLess", Pages, Plus(-1), Answer::StartUpCheck},
        HeaderCase{"PagesMore", Pages, Plus(1), Answer::FileCheck},
        HeaderCase{"PagesPastTheFile", Pages, Plus(200), Answer::FileCheck},
        HeaderCase{"PagesHighByte", Pages, Xor(0xFF00), Answer::DosRefuses},
        HeaderCase{"PagesFFFF", Pages, Set(0xFFFF), Answer::DosRefuses},
        // The memory asked for: a block too small for the stack (the start-up check), any other
        // the file check, or DOS refusing what memory cannot hold.
        HeaderCase{"MinExtra0", MinExtra, Set(0), Answer::FileCheck},
        HeaderCase{"MinExtraLess", MinExtra, Plus(-1), Answer::FileCheck},
        HeaderCase{"MinExtraMore", MinExtra, Plus(1), Answer::FileCheck},
        HeaderCase{"MinExtraAboveMax", MinExtra, FieldAt(MaxExtra, 1), Answer::FileCheck},
        HeaderCase{"MinExtraFFFF", MinExtra, Set(0xFFFF), Answer::DosRefuses},
        HeaderCase{"MaxExtra0", MaxExtra, Set(0), Answer::FileCheck},
        HeaderCase{"MaxExtra1", MaxExtra, Set(1), Answer::StartUpCheck},
        HeaderCase{"MaxExtraBelowMin", MaxExtra, FieldAt(MinExtra, -1), Answer::FileCheck},
        HeaderCase{"MaxExtraMin", MaxExtra, FieldAt(MinExtra), Answer::FileCheck},
        HeaderCase{"MaxExtraLess", MaxExtra, Plus(-1), Answer::FileCheck},
        HeaderCase{"MaxExtraMore", MaxExtra, Plus(1), Answer::FileCheck},
        HeaderCase{"MaxExtraFFFF", MaxExtra, Set(0xFFFF), Answer::FileCheck},
        // The stack: checked before anything is pushed.
        HeaderCase{"Ss0", InitialSs, Set(0), Answer::StartUpCheck},
        HeaderCase{"SsLess", InitialSs, Plus(-1), Answer::StartUpCheck},
        HeaderCase{"SsMore", InitialSs, Plus(1), Answer::StartUpCheck},
        HeaderCase{"SsLowByte", InitialSs, Xor(0x00FF), Answer::StartUpCheck},
        HeaderCase{"SsHighByte", InitialSs, Xor(0xFF00), Answer::StartUpCheck},
        HeaderCase{"SsFFFF", InitialSs, Set(0xFFFF), Answer::StartUpCheck},
        HeaderCase{"Sp0", InitialSp, Set(0), Answer::StartUpCheck},
        HeaderCase{"Sp2", InitialSp, Set(2), Answer::StartUpCheck},
        HeaderCase{"Sp100", InitialSp, Set(0x100), Answer::StartUpCheck},
        HeaderCase{"SpFFFE", InitialSp, Set(0xFFFE), Answer::StartUpCheck},
        HeaderCase{"SpFFFF", InitialSp, Set(0xFFFF), Answer::StartUpCheck},
        HeaderCase{"SpLess", InitialSp, Plus(-2), Answer::StartUpCheck},
        HeaderCase{"SpMore", InitialSp, Plus(2), Answer::StartUpCheck},
        HeaderCase{"SpOdd", InitialSp, Plus(1), Answer::StartUpCheck},
        HeaderCase{"SpLowByte", InitialSp, Xor(0x00FF), Answer::StartUpCheck},
        HeaderCase{"SpHighByte", InitialSp, Xor(0xFF00), Answer::StartUpCheck},
        // The entry point: inside the first instructions every check still runs; CS a few
        // paragraphs off enters the first part further on or below it and meets the CS check.
        HeaderCase{"Ip0", InitialIp, Set(0), Answer::Anything},
        HeaderCase{"Ip101", InitialIp, Set(0x101), Answer::FileCheck},
        HeaderCase{"Ip102", InitialIp, Set(0x102), Answer::FileCheck},
        HeaderCase{"Ip1FF", InitialIp, Set(0x1FF), Answer::Anything},
        HeaderCase{"Ip200", InitialIp, Set(0x200), Answer::Anything},
        HeaderCase{"IpFE00", InitialIp, Set(0xFE00), Answer::Anything},
        HeaderCase{"IpFFFF", InitialIp, Set(0xFFFF), Answer::Anything},
        HeaderCase{"Cs0", InitialCs, Set(0), Answer::Anything},
        HeaderCase{"CsLess", InitialCs, Plus(-1), Answer::StartUpCheck},
        HeaderCase{"CsMore", InitialCs, Plus(1), Answer::StartUpCheck},
        HeaderCase{"CsLowByte", InitialCs, Xor(0x00FF), Answer::Anything},
        HeaderCase{"CsHighByte", InitialCs, Xor(0xFF00), Answer::Anything},
        HeaderCase{"CsFFFF", InitialCs, Set(0xFFFF), Answer::Anything}),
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
    {32, 32, Answer::Anything, "the CLI"},
    {55, 56, Answer::Anything, "the memory check's DEC DX and MOV CL"},
    {69, 69, Answer::Anything, "the first loop's MOV CX"},
    {76, 76, Answer::Anything, "the first loop's LODSB"},
    {85, 86, Answer::Anything, "the JE past the first part's way out"},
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
    const Ran ran = RunDamaged(NewRun(), file, false, FlipTimeLimit);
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
