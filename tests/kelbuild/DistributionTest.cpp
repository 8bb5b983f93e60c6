// The distribution build: its refusals, the layout of the real dist/KELSW.EXE, the verify
// command, reproducible output, and what Debian's lhasa makes of the file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/LittleEndian.h"
#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/SelfCheckBuild.h"
#include "tests/support/PayloadTesting.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace payloadtest;

// Builds the distribution from the installer image, the extractor image and the product files,
// both unchanged and deliberately damaged, and checks the result byte by byte. Most tests load an
// Inputs, change one thing in it and pass it to BuildDistribution; the layout tests instead read
// the finished dist file and follow its offsets from the installer image to the patch table, the
// extractor and the archive. VerifyDistribution is run on sound and damaged files, so build and
// verify are held to the same rules. The last tests go through a shell and run kelbuild, CMake and
// lhasa as separate processes. The dist file must already be built from the same inputs before
// these tests run.
const uint8_t MarkerBytes[BlockMarkerSize] = {6, '*', '#', '~', ' ', ' ', ' '};

// Returns the offset of each marker's length byte, not of its text; the stored marker offsets are
// one higher, hence the "+ 1" in the tests. The end is clamped to the buffer, and a marker counts
// only if all seven bytes lie before it. The result is a list of its own, so callers may overwrite
// markers while looping over it.
std::vector<size_t> MarkersIn(const Bytes& b, size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<size_t> at;
  to = std::min(to, b.size());
  for (size_t i = from; i + BlockMarkerSize <= to; ++i)
    if (std::memcmp(b.data() + i, MarkerBytes, BlockMarkerSize) == 0) at.push_back(i);
  return at;
}

// A linear congruential generator, so one seed gives the same bytes on each run and a failure can
// be repeated. The bytes hardly compress, which lets a test grow the packed size about as much as
// the unpacked one.
Bytes Random(size_t size, uint32_t seed) {
  Bytes b(size);
  for (uint8_t& x : b) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 23 to 30 of the state, since the low bits of such a generator repeat after short
    // periods.
    x = uint8_t(seed >> 23);
  }
  return b;
}

// On an unreadable header this yields a default MzFacts instead of failing, so tests whose offsets
// depend on it first assert that ReadMz succeeds.
MzFacts Mz(const Bytes& image) {
  const Result<MzFacts> f = ReadMz(image, 0);
  return f ? *f : MzFacts{};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A complete set of build inputs, read from disk anew for each instance, so damage done in one
// case can't reach the next.
struct Inputs {
  Bytes Installer = ReadBytes(INSTALLER_IMAGE);
  Bytes Extractor = ReadBytes(EXTRACTOR_IMAGE);
  std::vector<ProductFile> Product;

  Inputs() {
    for (const char* name : ProductMembers) Product.push_back({name, ReadBytes(ProductDir / name)});
  }
  // Hands out a reference into Product, so a change through it is what Build() sees. An unknown
  // name throws, which ends the test as a failure.
  Bytes& File(const std::string& name) {
    for (ProductFile& p : Product)
      if (p.Name == name) return p.Data;
    throw std::out_of_range(name);
  }
  Result<BuiltDistribution> Build() const { return BuildDistribution(Installer, Extractor, Product); }
};

struct Command {
  int Status = -1;
  std::string Output;
};

// Runs a command line through the shell and collects its output. Status stays -1 if the pipe can't
// be opened or the command ends by a signal, so it can't be mistaken for an exit code of 0. The
// redirection is appended to the text and so belongs to the last command in it.
Command Shell(const std::string& command) {
  Command c;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return c;
  char buffer[4096];
  // Reads to the end of the output before pclose, so a talkative command is neither blocked on a
  // full pipe nor cut off. Appending by count keeps zero bytes.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) c.Output.append(buffer, n);
  const int status = pclose(pipe);
  c.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Single quotes keep spaces and other special characters in a path from the shell; the path itself
// must hold no single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

using BuildDistributionTest = testing::Test;

// The baseline for the refusal tests: if the unchanged inputs did not build, a refusal there would
// prove nothing about the damage.
TEST_F(BuildDistributionTest, TheRealInputsBuild) {
  const Result<BuiltDistribution> r = Inputs().Build();
  ASSERT_TRUE(r) << r.Message();
  EXPECT_FALSE(r->File.empty());
}

// Each broken input is refused with a message that names what is wrong, and no file.
TEST_F(BuildDistributionTest, RefusesBrokenInputs) {
  // One kind of damage and the pieces of text that must all occur in the refusal.
  struct Case {
    const char* Name;
    std::function<void(Inputs&)> Break;
    std::vector<std::string> Says;
  } cases[] = {
      {"installer without marker",
       [](Inputs& in) {
         // Spoils the third marker byte, so the search no longer matches, while the image keeps
         // its size and header.
         for (size_t at : MarkersIn(in.Installer)) in.Installer[at + 2] = '?';
       },
       {"installer", "no block marker"}},
      {"marker twice in the installer",
       [](Inputs& in) { std::memcpy(in.Installer.data() + in.Installer.size() - 8, MarkerBytes, BlockMarkerSize); },
       {"installer", "2 times"}},
      {"KEL.EXE without marker",
       [](Inputs& in) {
         Bytes& kel = in.File("KEL.EXE");
         // Changes the length byte from 6 to 5: the six characters behind it are intact, but
         // without the right length it is no marker.
         for (size_t at : MarkersIn(kel)) kel[at] = 5;
       },
       {"KEL.EXE", "no configuration block"}},
      {"KEL.EXE one byte short",
       [](Inputs& in) {
         Bytes& kel = in.File("KEL.EXE");
         // Leaves 62 bytes from the marker's text on. The block needs 63: 6 of marker text, 37 of
         // product data, 4 of MarkerOffset and 16 colours.
         kel.resize(MarkersIn(kel)[0] + 1 + 62);
       },
       {"KEL.EXE", "shorter", "63"}},
      {"installer image of 65,536 bytes",
       [](Inputs& in) {
         in.Installer.resize(65536);
         // The header must state the new size too: 0 bytes in the last page means a full page, and
         // 128 pages of 512 bytes are 65,536.
         WriteLe16(in.Installer, 2, 0);
         WriteLe16(in.Installer, 4, 128);
       },
       {"65,536"}},
      {"installer may take more than 49,216 bytes",
       [](Inputs& in) {
         // Aims 16 bytes, one paragraph, above the limit. The header field at offset 12 counts
         // paragraphs of 16 bytes, hence the division when it is raised.
         const uint32_t over = InstallerMemoryMax - Mz(in.Installer).MaxMemory() + 16;
         WriteLe16(in.Installer, 12, uint16_t(ReadLe16(in.Installer, 12) + over / 16));
       },
       {"installer", "49216"}},
      {"installer heap below the copy buffer",
       [](Inputs& in) { WriteLe16(in.Installer, 12, uint16_t(ReadLe16(in.Installer, 12) - 100)); },
       {"heap", "32768"}},
      {"installer stack below 4,096 bytes",
       [](Inputs& in) {
         const MzFacts f = Mz(in.Installer);
         // Offset 16 is the initial SP. Counting 256 bytes of program segment prefix, then the
         // loaded image, leaves 4096 - 16 = 4080 bytes of stack, one paragraph too few.
         WriteLe16(in.Installer, 16, uint16_t(256 + f.LoadParagraphs() * 16 + 4096 - 16));
       },
       {"stack", "4096"}},
      {"installer with a relocation", [](Inputs& in) { WriteLe16(in.Installer, 6, 1); }, {"installer", "tiny-model"}},
      {"extractor needs more than 32,768 bytes",
       [](Inputs& in) {
         // Raises the minimum allocation to the first paragraph count above the limit: with 160
         // bytes to spare, 160 / 16 + 1 = 11 paragraphs are added.
         const uint16_t extra =
             uint16_t(ReadLe16(in.Extractor, 10) + (ExtractorMemoryMax - Mz(in.Extractor).MinMemory()) / 16 + 1);
         WriteLe16(in.Extractor, 10, extra);
         // The maximum is set to the same value as the minimum, so that this case isn't refused
         // for asking for more than it needs, which is a case of its own below.
         WriteLe16(in.Extractor, 12, extra);
       },
       {"extractor", "32768"}},
      {"extractor asks for more than it needs",
       [](Inputs& in) { WriteLe16(in.Extractor, 12, 0xFFFF); },
       {"extractor", "more memory"}},
      {"extractor not a program", [](Inputs& in) { in.Extractor[0] = 'X'; }, {"extractor", "MZ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Inputs in;
    c.Break(in);
    const Result<BuiltDistribution> r = in.Build();
    ASSERT_FALSE(r);
    // All parts must occur, so a refusal for some other reason doesn't pass as the expected one.
    for (const std::string& part : c.Says) EXPECT_TRUE(Has(r.Message(), part)) << "message: " << r.Message();
  }
}

// Takes out one member at a time, so the message has to name that very member and not just report
// an incomplete product.
TEST_F(BuildDistributionTest, RefusesEachMissingMember) {
  for (const char* name : ProductMembers) {
    SCOPED_TRACE(name);
    Inputs in;
    std::erase_if(in.Product, [&](const ProductFile& p) { return p.Name == name; });
    const Result<BuiltDistribution> r = in.Build();
    ASSERT_FALSE(r);
    EXPECT_TRUE(Has(r.Message(), name)) << "message: " << r.Message();
  }
}

// A product that needs more disk at its peak than the installer checks for builds (the
// real product does), with a warning that says what it means for the user.
TEST_F(BuildDistributionTest, PeakDiskNeedAboveTheCheckIsAWarning) {
  Inputs in;
  // Random bytes are added because they hardly pack: they enlarge the archive and the unpacked
  // file alike, and both count towards the peak.
  const Bytes more = Random(160000, 3);
  in.File("KEL.HLP").insert(in.File("KEL.HLP").end(), more.begin(), more.end());
  const Result<BuiltDistribution> r = in.Build();
  ASSERT_TRUE(r) << r.Message();
  EXPECT_FALSE(r->File.empty());
  EXPECT_GT(r->Report.PeakDisk, PeakDiskMax);
  const std::string need = std::to_string(r->Report.PeakDisk);
  // Puts a comma before the last three digits. Adding 1000 and dropping the first digit keeps
  // leading zeros: 612045 gives "612" and "1045", which becomes "612,045". It holds for values
  // from 1,000 to 999,999.
  auto grouped = [](uint32_t v) { return std::to_string(v / 1000) + "," + std::to_string(v % 1000 + 1000).substr(1); };
  ASSERT_EQ(r->Warnings.size(), 1u);
  EXPECT_EQ(r->Warnings[0], "needs " + need +
                                " bytes at its peak; the installer checks for 400,000, so on a drive "
                                "with less than " +
                                need +
                                " free the unpack stops with \"Unable to unpack files\": tell your "
                                "users to have " +
                                grouped(r->Report.PeakDisk) + " bytes free on the drive they install to");
  EXPECT_TRUE(Has(FormatReport(r->Report), "warning: " + r->Warnings[0] + "\n"));

  // Verify gets nothing but the file's bytes, so equal warnings show that its report reaches the
  // same figures as the build's.
  const Verified verified = VerifyDistribution(r->File);
  EXPECT_TRUE(verified.Sound()) << "a warning is not a problem";
  EXPECT_EQ(DistributionWarnings(verified.Report), r->Warnings);
  EXPECT_TRUE(Inputs().Build()->Warnings.empty()) << "the stand-in product needs less";

  // So large that its two copies alone do not fit 400,000 bytes: the payload's copy may
  // be what stops.
  Inputs large;
  large.File("KEL.HLP") = Random(250000, 5);
  const Result<BuiltDistribution> big = large.Build();
  ASSERT_TRUE(big) << big.Message();
  // Random bytes do not pack: the member stays -lh1- all the same, and the build says so.
  ASSERT_EQ(big->Warnings.size(), 2u);
  // Members follow the order of ProductMembers; the name check below guards the index 3 against a
  // change in that order.
  const MemberFigures& help = big->Report.Members[3];
  ASSERT_EQ(help.Name, "KEL.HLP");
  EXPECT_GT(help.Packed, help.Unpacked);
  EXPECT_EQ(big->Warnings[1],
            "KEL.HLP packs to " + std::to_string(help.Packed) +
                " bytes, more than its 250000 bytes stored; the distribution keeps -lh1- for every member: "
                "nothing to do unless " +
                std::to_string(help.Packed - 250000) + " bytes more matter");
  EXPECT_TRUE(Has(FormatReport(big->Report), "warning: " + big->Warnings[1] + "\n"));
  // The whole file plus a second copy of its payload: TotalSize + (TotalSize - PayloadOffset).
  // With 300,000 bytes in all and the payload at 40,000 that makes 560,000.
  const std::string copies = std::to_string(2 * big->Report.TotalSize - big->Report.PayloadOffset);
  EXPECT_TRUE(Has(big->Warnings[0], "stops with \"Unable to begin unpacking\" (below " + copies +
                                        " bytes) or the unpack stops with \"Unable to unpack files\""))
      << big->Warnings[0];
}

// One rule for where the build values may lie, in the build and in verify: a header that
// grows over the patch table (DOS would not load it) is refused by both, in the same words.
TEST_F(BuildDistributionTest, PatchTableInsideTheMzHeaderIsRefusedByBuildAndVerifyAlike) {
  auto coverTable = [](Bytes& b) {
    // The patch table ends where the block marker begins. The search stops at the end of the
    // installer image, so it works the same on the bare image and on the whole distribution file.
    // Offset 8 of the header counts paragraphs: a table at 1000 gives 1000 / 16 + 1 = 63, so the
    // header ends at 1008, past the table's start.
    const size_t table = MarkersIn(b, 0, Mz(b).ImageSize)[0] - sizeof(PatchTableData);
    WriteLe16(b, 8, uint16_t(table / 16 + 1));  // the header now ends inside the patch table
  };
  Inputs in;
  coverTable(in.Installer);
  const Result<BuiltDistribution> built = in.Build();
  ASSERT_FALSE(built);
  EXPECT_TRUE(Has(built.Message(), "no room for the patch table")) << built.Message();

  Bytes file = ReadBytes(DistFile);
  coverTable(file);
  const std::vector<Status> problems = VerifyDistribution(file).Problems;
  // Exactly one problem is expected: once the table can't be placed, verify must not add
  // complaints about values read from it.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Message(), built.Message());
}

// A member that packs larger than it is stored: the warning counts the bytes it costs,
// one of them in the singular.
TEST_F(BuildDistributionTest, PackedLargerWarningCountsTheBytes) {
  for (const auto& [more, says] :
       {std::pair<uint32_t, std::string>{1, "unless 1 byte more matters"}, {2, "unless 2 bytes more matter"}}) {
    DistributionReport report;
    // 0Fh has different text and background colours, so no colour warning joins the one this test
    // counts.
    report.Colours.fill(0x0F);
    // 100 bytes stored and 101 or 102 packed, which gives a difference of 1 or 2 and so the
    // singular and the plural.
    report.Members.push_back({"KEL.MNU", 100, 100 + more, {MemberTime, MemberDate}});
    const std::vector<std::string> warnings = DistributionWarnings(report);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Has(warnings[0], says)) << warnings[0];
  }
}

// Member names as DOS matches them: "kel.exe" is KEL.EXE; the archive stores upper case.
TEST_F(BuildDistributionTest, MembersMatchWithoutRegardToCase) {
  Inputs in;
  for (ProductFile& p : in.Product)
    for (char& c : p.Name) c = char(std::tolower(static_cast<unsigned char>(c)));
  const Result<BuiltDistribution> r = in.Build();
  ASSERT_TRUE(r) << r.Message();
  // Comparing whole files shows that the lower case leaves no trace in the archive headers.
  EXPECT_TRUE(r->File == Inputs().Build()->File);
}

TEST_F(BuildDistributionTest, KelExeJustLongEnoughBuilds) {
  Inputs in;
  Bytes& kel = in.File("KEL.EXE");
  // The shortest file that passes: the length byte and the 63 bytes behind it are kept. One byte
  // less is among the refusals above.
  kel.resize(MarkersIn(kel)[0] + 1 + 63);
  const Result<BuiltDistribution> r = in.Build();
  ASSERT_TRUE(r) << r.Message();
  // The stored offset names the first character of the marker's text, one past the length byte
  // that MarkersIn reports.
  EXPECT_EQ(r->Report.MainMarkerOffset, MarkersIn(kel)[0] + 1);
}

// Two builds in one process must agree, and must also equal the dist file, so a dist file left
// over from older inputs fails here.
TEST_F(BuildDistributionTest, SameInputsGiveTheSameBytes) {
  const Inputs in;
  const Result<BuiltDistribution> first = in.Build(), second = in.Build();
  ASSERT_TRUE(first) << first.Message();
  EXPECT_TRUE(first->File == second->File);
  EXPECT_TRUE(first->File == ReadBytes(DistFile)) << "dist/KELSW.EXE is not what its inputs build";
}

// The layout of dist/KELSW.EXE, read from its bytes.
class BuildDistributionLayout : public testing::Test {
 protected:
  // A test that plants a change has to work on a copy, as these are const; each test gets its own
  // fixture and reads them again.
  const Bytes File = ReadBytes(DistFile);
  const Bytes Installer = ReadBytes(INSTALLER_IMAGE);
  const Bytes Extractor = ReadBytes(EXTRACTOR_IMAGE);
};

// Follows the values the build writes into the installer image, then clears them again to show
// that nothing else in the image was touched.
TEST_F(BuildDistributionLayout, InstallerImagePatchTableAndMarkers) {
  ASSERT_TRUE(ReadMz(File, 0));
  const MzFacts installer = Mz(File);
  // The payload starts where the installer's image ends by its own header, so no padding may lie
  // between them.
  const uint32_t payload = installer.ImageSize;
  EXPECT_LT(payload, 65536u);
  EXPECT_EQ(payload, Installer.size());

  const std::vector<size_t> own = MarkersIn(File, 0, payload);
  ASSERT_EQ(own.size(), 1u);
  // The table sits directly before the marker's length byte, so its place is found by stepping
  // back from the marker.
  const size_t table = own[0] - sizeof(PatchTableData);
  const Bytes kel = ReadBytes(ProductDir / "KEL.EXE");
  const std::vector<size_t> main = MarkersIn(kel);
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(ReadLe32(File, table + 0), main[0] + 1) << "MainMarkerOffset";
  EXPECT_EQ(ReadLe32(File, table + 4), payload) << "PayloadOffset";
  EXPECT_EQ(ReadLe32(File, table + 8), own[0] + 1) << "SelfMarkerOffset";
  EXPECT_GE(kel.size(), main[0] + 1 + 63);
  // MarkerOffset lies 7 + 37 = 44 bytes behind the length byte. It is 0 in the distribution file;
  // the patch stage changes it in the installed copy.
  EXPECT_EQ(ReadLe32(File, own[0] + BlockMarkerSize + ProductDataSize), 0u) << "the installer's MarkerOffset";
  // The colours fill the block from the end of the four MarkerOffset bytes to the block's last
  // byte.
  EXPECT_TRUE(std::equal(File.begin() + own[0] + BlockMarkerSize + ProductDataSize + 4,
                         File.begin() + own[0] + BlockMarkerSize + sizeof(ConfigBlockData), ShippedColourTable));

  // The installer's image goes in as built, with only the patch table and the self-check
  // values filled in.
  EXPECT_EQ(ReadLe32(File, table + 76), File.size()) << "SelfCheck.FileSize";
  Bytes image(File.begin(), File.begin() + payload);
  // Clears the table's 12 bytes and, below, everything from 76 to the end of the build values. The
  // 64 bytes of the block between them (12 + 64 = 76) stay, so they are compared with the
  // installer image as well.
  std::fill(image.begin() + table, image.begin() + table + 12, 0);
  std::fill(image.begin() + table + 76, image.begin() + table + sizeof(BuildValues), 0);
  EXPECT_TRUE(image == Installer);
}

// The installed copy, in which the patch stage changed MarkerOffset's low three bytes,
// still checks out whatever they hold; a flip of any other byte around them is found.
TEST_F(BuildDistributionLayout, SelfCheckValuesHoldForTheInstalledCopy) {
  ASSERT_TRUE(ReadMz(File, 0));
  const MzFacts installer = Mz(File);
  const uint32_t self = uint32_t(MarkersIn(File, 0, installer.ImageSize)[0] + 1);
  // The first byte of MarkerOffset: 6 bytes of marker text and 37 of product data lie before it,
  // counted from the text and not from the length byte.
  const uint32_t changed = self + 6 + ProductDataSize;
  Bytes installed = File;
  for (uint32_t i = 0; i < 3; ++i) installed[changed + i] ^= 0xFF;
  EXPECT_TRUE(CheckSelfCheck(installed, installer, self).empty());
  // The last byte of product data, the high byte of MarkerOffset and the first byte of product
  // data. The first two are the direct neighbours of the three exempt bytes, so an exemption one
  // byte too wide would show.
  for (const uint32_t at : {changed - 1, changed + 3, self + 6}) {
    Bytes flipped = installed;
    flipped[at] ^= 1;
    EXPECT_EQ(CheckSelfCheck(flipped, installer, self).size(), 2u) << "byte " << at << ": an image sum and FileSum";
  }
}

TEST_F(BuildDistributionLayout, PayloadIsTheExtractorThenTheArchive) {
  const MzFacts installer = Mz(File);
  const uint32_t payload = installer.ImageSize;
  const Result<MzFacts> read = ReadMz(File, payload);
  ASSERT_TRUE(read) << read.Message();
  const MzFacts extractor = *read;
  EXPECT_TRUE(std::equal(Extractor.begin(), Extractor.end(), File.begin() + payload));
  EXPECT_EQ(extractor.ImageSize, Extractor.size());

  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(File));
  EXPECT_EQ(listing.Status, LzhStatus::Ok);
  // The lister finds the archive's start by itself in the whole file, so this checks the
  // extractor's stated size from a second side.
  EXPECT_EQ(listing.Start, payload + extractor.ImageSize) << "the archive lies right behind the stated image";
  ASSERT_EQ(listing.Entries.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    const LzhEntry& e = listing.Entries[i];
    SCOPED_TRACE(ProductMembers[i]);
    EXPECT_STREQ(e.Header.Name, ProductMembers[i]);
    EXPECT_EQ(e.Header.Method, LzhMethod::Lh1);
    // The date, time and attribute are fixed values for each member; taken from the host's files
    // they would make the output differ between machines.
    EXPECT_EQ(e.Header.Date, 0x1585);
    EXPECT_EQ(e.Header.Time, 0x6000);
    EXPECT_EQ(e.Header.Attribute, 0x20);
    EXPECT_EQ(File[e.Offset + 20], 0) << "header level";
    // Each header begins where the packed data of the member before it ends, so the entries leave
    // no gap; the first begins at the archive's start.
    EXPECT_EQ(e.Offset,
              i ? listing.Entries[i - 1].DataOffset + listing.Entries[i - 1].Header.PackedSize : listing.Start);
    Bytes data;
    EXPECT_EQ(ExtractLzhEntry(std::span<const uint8_t>(File), e, data), LzhStatus::Ok);
    EXPECT_TRUE(data == ReadBytes(ProductDir / ProductMembers[i]));
  }
  const LzhEntry& last = listing.Entries.back();
  // Exactly one byte follows the last member's data, the zero byte that ends the archive.
  EXPECT_EQ(last.DataOffset + last.Header.PackedSize, File.size() - 1);
  EXPECT_EQ(File.back(), 0);
}

TEST_F(BuildDistributionLayout, VerifyFindsNoProblemInTheRealFile) {
  const Verified verified = VerifyDistribution(File);
  // The message is evaluated only when the assertion fails, so front() isn't called on an empty
  // list.
  ASSERT_TRUE(verified.Sound()) << verified.Problems.front().Message();
  const DistributionReport& report = verified.Report;
  EXPECT_EQ(report.TotalSize, File.size());
  EXPECT_EQ(report.Members.size(), 7u);
  EXPECT_LE(report.PeakDisk, 400000u);
}

// Plants one fault at a time in a sound file. The cases also tell the sums apart: a change ahead
// of MarkerOffset must show in StartSum, one in the colours behind it in ImageSum, and one in the
// extractor in FileSum.
TEST_F(BuildDistributionLayout, VerifyFindsPlantedProblems) {
  const size_t own = MarkersIn(File, 0, Installer.size())[0], table = own - 12;
  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(File));
  ASSERT_EQ(listing.Entries.size(), 7u);
  const LzhEntry& kel = listing.Entries[2];
  const LzhEntry& help = listing.Entries[3];
  // Recomputes a member header's checksum after a change: byte 0 holds the header's length, byte 1
  // the sum, and the summed bytes start at 2. The sum wraps at 256, so a total of 300 is stored as
  // 44.
  auto fixChecksum = [](Bytes& b, size_t header) {
    uint8_t sum = 0;
    for (size_t i = 0; i < b[header]; ++i) sum = uint8_t(sum + b[header + 2 + i]);
    b[header + 1] = sum;
  };
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Plant;
    std::string Says;
  } cases[] = {
      {"PayloadOffset off by one", [&](Bytes& b) { WriteLe32(b, table + 4, ReadLe32(b, table + 4) + 1); },
       "PayloadOffset"},
      {"SelfMarkerOffset names the length byte", [&](Bytes& b) { WriteLe32(b, table + 8, uint32_t(own)); },
       "SelfMarkerOffset"},
      {"MainMarkerOffset off by one", [&](Bytes& b) { WriteLe32(b, table, ReadLe32(b, table) + 1); }, "KEL.EXE"},
      {"MarkerOffset not 0", [&](Bytes& b) { b[own + 7 + 37] = 1; }, "MarkerOffset"},
      {"marker twice in the installer",
       [&](Bytes& b) { std::memcpy(b.data() + Installer.size() - 8, MarkerBytes, BlockMarkerSize); }, "2 times"},
      {"no end byte", [](Bytes& b) { b.pop_back(); }, "zero byte"},
      {"a byte after the end byte", [](Bytes& b) { b.push_back(0); }, "zero byte"},
      {"header checksum", [&](Bytes& b) { b[help.Offset + 1] ^= 1; }, "archive"},
      {"first header checksum", [&](Bytes& b) { b[listing.Entries[0].Offset + 1] ^= 1; }, "right behind the extractor"},
      {"member date",
       [&](Bytes& b) {
         b[kel.Offset + 17] &= 0xE0;  // day 0: no date
         // Without this the header would count as damaged, and the date itself would not be what
         // is reported.
         fixChecksum(b, kel.Offset);
       },
       "KEL.EXE: its date is no date"},
      {"packed data", [&](Bytes& b) { b[help.DataOffset + 50] ^= 0x33; }, "KEL.HLP"},
      {"a byte of the installer's code", [](Bytes& b) { b[200] ^= 0x10; }, "StartSum"},
      {"the product text in the block", [&](Bytes& b) { b[own + 7] ^= 0x10; }, "StartSum"},
      {"a colour in the block", [&](Bytes& b) { b[own + 7 + 41] ^= 0x10; }, "ImageSum"},
      {"a byte of the extractor's code", [&](Bytes& b) { b[Installer.size() + 100] ^= 0x10; }, "FileSum"},
      {"the stored file size", [&](Bytes& b) { WriteLe32(b, table + 76, ReadLe32(b, table + 76) - 1); },
       "self-check states"},
      {"the stored stack top", [&](Bytes& b) { WriteLe16(b, table + 88, uint16_t(ReadLe16(b, table + 88) - 2)); },
       "stack top"},
      {"the header's SP", [](Bytes& b) { WriteLe16(b, 16, uint16_t(ReadLe16(b, 16) + 2)); }, "stack top"},
      {"extractor needs too much",
       [&](Bytes& b) {
         const size_t x = Installer.size();
         // 1000 paragraphs are 16,000 bytes more. The maximum is then set to the same value, so
         // the two fields still agree.
         WriteLe16(b, x + 10, uint16_t(ReadLe16(b, x + 10) + 1000));
         WriteLe16(b, x + 12, ReadLe16(b, x + 10));
       },
       "extractor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes planted = File;
    c.Plant(planted);
    const std::vector<Status> problems = VerifyDistribution(planted).Problems;
    ASSERT_FALSE(problems.empty());
    // One fault can raise several problems, such as an image sum together with FileSum, so the
    // expected text may be in any of them.
    EXPECT_TRUE(
        std::any_of(problems.begin(), problems.end(), [&](const Status& p) { return Has(p.Message(), c.Says); }))
        << "first problem: " << problems.front().Message();
  }
}

// kelbuild itself: the same bytes on every run, a report, the refusals on its exit code.
TEST_F(BuildDistributionTest, KelbuildCommand) {
  TempDir dir;
  const std::string build = Quote(KELBUILD) + " build --date " STAND_IN_DATE " " + Quote(INSTALLER_IMAGE) + " " +
                            Quote(EXTRACTOR_IMAGE) + " ";
  // The test creates neither "a" nor "b", so kelbuild has to make the output's folder. This run
  // also asks for a report file; the second leaves that argument out.
  const Command first = Shell(build + Quote(ProductDir) + " " + Quote(dir.Path / "a" / "KELSW.EXE") + " " +
                              Quote(dir.Path / "report.txt"));
  const Command second = Shell(build + Quote(ProductDir) + " " + Quote(dir.Path / "b" / "KELSW.EXE"));
  ASSERT_EQ(first.Status, 0) << first.Output;
  ASSERT_EQ(second.Status, 0) << second.Output;
  EXPECT_TRUE(ReadBytes(dir.Path / "a" / "KELSW.EXE") == ReadBytes(dir.Path / "b" / "KELSW.EXE"));
  EXPECT_TRUE(ReadBytes(dir.Path / "a" / "KELSW.EXE") == ReadBytes(DistFile));
  EXPECT_TRUE(Has(ReadText(dir.Path / "report.txt"), "MainMarkerOffset"));

  // A product folder with all members but KEL.XQT, to see the refusal from the command line.
  fs::create_directory(dir.Path / "short");
  for (const char* name : ProductMembers)
    if (std::string(name) != "KEL.XQT") fs::copy_file(ProductDir / name, dir.Path / "short" / name);
  const Command refused = Shell(build + Quote(dir.Path / "short") + " " + Quote(dir.Path / "c" / "KELSW.EXE"));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_TRUE(Has(refused.Output, "refusing")) << refused.Output;
  EXPECT_TRUE(Has(refused.Output, "KEL.XQT")) << refused.Output;
  // A refused build must leave no output file that could be taken for a finished one.
  EXPECT_FALSE(fs::exists(dir.Path / "c" / "KELSW.EXE"));

  const Command sound = Shell(Quote(KELBUILD) + " verify " + Quote(DistFile));
  EXPECT_EQ(sound.Status, 0) << sound.Output;
  EXPECT_TRUE(Has(sound.Output, "sound"));
  Bytes cut = ReadBytes(DistFile);
  // The last byte is the archive's end byte, so verify should name just that.
  cut.pop_back();
  WriteBytes(dir.Path / "CUT.EXE", cut);
  const Command broken = Shell(Quote(KELBUILD) + " verify " + Quote(dir.Path / "CUT.EXE"));
  EXPECT_EQ(broken.Status, 1);
  EXPECT_TRUE(Has(broken.Output, "zero byte")) << broken.Output;
}

// A second build tree in another place builds the same distribution file: no host path,
// time or stray byte gets into it.
TEST_F(BuildDistributionTest, SecondBuildTreeGivesTheSameBytes) {
  TempDir dir;
  const fs::path tree = dir.Path / "tree2";
  // Same sources and build type but another build directory, so a build path that got into a
  // binary would show as a difference in the final comparison.
  const Command configure = Shell(Quote(CMAKE_PROGRAM) + " -S " + Quote(SOURCE_DIR) + " -B " + Quote(tree) +
                                  " -DKELVANE_TEST_DIRS=none -DCMAKE_BUILD_TYPE=" BUILD_TYPE);
  ASSERT_EQ(configure.Status, 0) << configure.Output;
  const Command build = Shell(Quote(CMAKE_PROGRAM) + " --build " + Quote(tree) + " -j2 --target distribution_file");
  ASSERT_EQ(build.Status, 0) << build.Output;
  EXPECT_TRUE(ReadBytes(tree / "dist" / "KELSW.EXE") == ReadBytes(DistFile));
}

// Debian's lhasa lists and tests the seven members in dist/KELSW.EXE and in the payload
// written out as KEL_INST.EXE, and unpacks them byte for byte.
TEST_F(BuildDistributionTest, LhasaReadsTheDistributionFileAndThePayload) {
  // The lookup's exit status tells whether the tool is there; without it the test is skipped and
  // not failed.
  if (Shell("command -v lhasa").Status != 0) GTEST_SKIP() << "lhasa is not installed";
  TempDir dir;
  const Bytes file = ReadBytes(DistFile);
  ASSERT_TRUE(ReadMz(file, 0));
  const MzFacts installer = Mz(file);
  // The payload runs from the end of the installer's image to the end of the file, end byte
  // included.
  WriteBytes(dir.Path / "KEL_INST.EXE", Bytes(file.begin() + installer.ImageSize, file.end()));
  for (const fs::path& archive : {DistFile, dir.Path / "KEL_INST.EXE"}) {
    SCOPED_TRACE(archive.string());
    const Command list = Shell("lhasa l " + Quote(archive));
    EXPECT_EQ(list.Status, 0) << list.Output;
    std::set<std::string> listed;
    for (const char* name : ProductMembers) {
      std::string lower(name);
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // The space before and the line end after the name make it match as the whole last column,
      // not as part of a longer name.
      if (Has(list.Output, " " + lower + "\n")) listed.insert(name);
    }
    EXPECT_EQ(listed.size(), 7u) << list.Output;
    EXPECT_TRUE(Has(list.Output, " 7 files ")) << list.Output;

    const Command test = Shell("lhasa t " + Quote(archive));
    EXPECT_EQ(test.Status, 0) << test.Output;
    size_t tested = 0;
    // Stepping on by one after each hit keeps find from returning the same place again.
    for (size_t at = 0; (at = test.Output.find("- Tested", at)) != std::string::npos; ++at) ++tested;
    EXPECT_EQ(tested, 7u) << test.Output;

    // One folder per archive, so files unpacked from the first can't stand in for ones missing
    // from the second.
    const fs::path out = dir.Path / ("x-" + archive.filename().string());
    fs::create_directory(out);
    const Command extract = Shell("lhasa xw=" + Quote(out) + " " + Quote(archive));
    EXPECT_EQ(extract.Status, 0) << extract.Output;
    for (const char* name : ProductMembers) {
      std::string lower(name);
      // lhasa writes the names in lower case, which matters on a file system that tells the cases
      // apart.
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      EXPECT_TRUE(ReadBytes(out / lower) == ReadBytes(ProductDir / name)) << name;
    }
  }
}

}  // namespace
