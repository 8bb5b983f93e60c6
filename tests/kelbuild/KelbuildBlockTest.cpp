// The builder's product data and colour set: kelbuild build takes them, checks them,
// writes them into the installer's block and shows them in the report, info and verify;
// kelbuild copy writes copies with other ones (numbered copies) that are what a build with
// them would have made.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "kelbuild/BlockContent.h"
#include "kelbuild/InstallerFrame.h"
#include "tests/kelbuild/KelbuildRun.h"

namespace {

using namespace kelbuildtest;

// Runs kelbuild with product data and colours, then reads them back from the installer's block in
// the file it wrote and from what the commands print. BlockOf finds the block through
// ReadInstallerFrame, so the tests don't depend on a fixed offset. Rejected options are expected
// to give exit status 2 and no output, while a source file that is not sound gives 1. Copies are
// compared with a fresh build from the same values, which ties the copy command to the build
// command.
const fs::path ProductDir = PRODUCT_DIR;
const fs::path DistFile = DIST_FILE;

// The product data and the colours in the installer's block of `file`.
struct BlockBytes {
  std::string ProductData;
  Bytes Colours;
};
// An unreadable frame yields empty values, so the comparison in the calling test fails instead of
// reading out of bounds. The product data comes back with its padding, at its full 37 bytes.
BlockBytes BlockOf(const Bytes& file) {
  const Result<InstallerFrame> frame = ReadInstallerFrame(file);
  if (!frame) return {};
  const auto at = file.begin() + frame->BlockAt();
  return {std::string(at, at + ProductDataSize),
          Bytes(at + layout::ColourTable.Offset, at + layout::ColourTable.Offset + ColourCount)};
}

TEST(KelbuildBlock, ProductDataAndColoursThroughBuildInfoAndVerify) {
  const std::string shipped = "2F 07 02 2F 4F 07 4F 2F 4F 2F 2F 07 2F 02 07 0F (the shipped set)";
  // For a refused case only Options, Status and the message part in ProductData count. Byte
  // positions in the messages start at 1, so the tab behind "Serial" is at 7; colour entries start
  // at 0, so the sixteenth is entry 15.
  struct Case {
    const char* Name;
    std::string Options;
    int Status;
    std::string ProductData;  // as the block holds it (status 0), or a part of the message
    std::string Colours;      // as the report shows them
    std::string Warning = "";
  } cases[] = {
      {"the stand-in's values when none are given", "", 0, "Kelvane file manager 1.0  Serial 0001", shipped},
      {"a licensee, padded with spaces", "--product-data 'Acme Kelvane 2.1  Licensed to Bob'", 0,
       "Acme Kelvane 2.1  Licensed to Bob    ", shipped},
      {"all 37 bytes", "--product-data '" + std::string(37, '~') + "'", 0, std::string(37, '~'), shipped},
      {"one byte too long", "--product-data '" + std::string(38, 'x') + "'", 2,
       "--product-data: the product data has 38 bytes, more than the block's 37", ""},
      {"empty", "--product-data ''", 2, "--product-data: the product data is empty", ""},
      {"a tab", "--product-data \"$(printf 'Serial\\t1')\"", 2, "holds byte 09h at position 7, which a DOS screen", ""},
      {"a letter beyond ASCII (UTF-8)", "--product-data 'Soci\xC3\xA9t\xC3\xA9'", 2, "holds byte C3h at position 5",
       ""},
      {"colours in lower case, apart by spaces", "--colours '1f 07 02 2f 4f 07 4f 2f 4f 2f 2f 07 2f 02 07 70'", 0,
       "Kelvane file manager 1.0  Serial 0001", "1F 07 02 2F 4F 07 4F 2F 4F 2F 2F 07 2F 02 07 70"},
      {"15 colours", "--colours 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07", 2,
       "--colours: the colour set has 15 entries, not 16", ""},
      {"17 colours", "--colours 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,0F,0F", 2, "has 17 entries, not 16", ""},
      {"a colour that is no byte", "--colours 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,100", 2,
       "colour entry 15 is \"100\": an attribute is a hexadecimal byte", ""},
      {"a colour that is no number", "--colours 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,GG", 2,
       "colour entry 15 is \"GG\"", ""},
      {"text in the background's colour builds, with a warning",
       "--colours 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,44", 0, "Kelvane file manager 1.0  Serial 0001",
       "2F 07 02 2F 4F 07 4F 2F 4F 2F 2F 07 2F 02 07 44", "colour entry 15 (44h) has text in the background's colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const fs::path output = dir.Path / "KELSW.EXE";
    const Ran built = Kel(dir, c.Options + " " + BuildArgs(ProductDir, output));
    ASSERT_EQ(built.Status, c.Status) << built.Err;
    if (c.Status != 0) {
      // A refused case ends here: its message is checked, no file may exist, and the checks below
      // need one.
      EXPECT_TRUE(Has(built.Err, c.ProductData)) << built.Err;
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    const Bytes file = ReadBytes(output);
    const BlockBytes block = BlockOf(file);
    EXPECT_EQ(block.ProductData, c.ProductData);
    // Both lines are matched as one piece, so their order, their spacing and the padded product
    // data are checked together. Colours are expected in upper case and separated by spaces
    // however they were typed.
    const std::string lines =
        "  product data         \"" + c.ProductData + "\"\n  colour set           " + c.Colours + "\n";
    for (const char* command : {"info", "verify"}) {
      const Ran shown = Kel(dir, std::string(command) + " " + Quote(output));
      // A warning doesn't change the exit status: the 44h case, with text colour 4 on background
      // 4, must give 0 too.
      EXPECT_EQ(shown.Status, 0) << command << ": " << shown.Err;
      EXPECT_TRUE(Has(shown.Out, lines)) << command << ":\n" << shown.Out;
      if (!c.Warning.empty()) {
        EXPECT_TRUE(Has(shown.Out, "warning: " + c.Warning)) << shown.Out;
      }
    }
    EXPECT_TRUE(Has(built.Out, lines)) << built.Out;
    if (!c.Warning.empty()) {
      // The build command sends warnings to the error stream, while info and verify print them
      // with the report.
      EXPECT_TRUE(Has(built.Err, "kelbuild: warning: " + c.Warning)) << built.Err;
    }
    if (c.Options.empty()) {
      EXPECT_TRUE(file == ReadBytes(DistFile)) << "the defaults are the stand-in's bytes";
    }
  }
}

// The self-check covers the builder's values as it covers the rest: a flip of one of
// them is found.
TEST(KelbuildBlock, TheSelfCheckCoversTheBuildersValues) {
  TempDir dir;
  const fs::path output = dir.Path / "KELSW.EXE";
  ASSERT_EQ(Kel(dir, "--product-data 'Licensed to Ada' --colours 1F,1E,1D,1C,1B,1A,19,18,17,16,15,14,13,12,11,10 " +
                         BuildArgs(ProductDir, output))
                .Status,
            0);
  const Bytes file = ReadBytes(output);
  const uint32_t block = ReadInstallerFrame(file)->BlockAt();
  // The first byte of the product data, the last letter of "Licensed to Ada" at index 14, and the
  // first and last of the 16 colours, so both ends of each value are covered.
  for (const uint32_t at : {block, block + 14, block + uint32_t(layout::ColourTable.Offset),
                            block + uint32_t(layout::ColourTable.Offset) + 15}) {
    Bytes flipped = file;
    flipped[at] ^= 0x01;
    const Verified verified = VerifyDistribution(flipped);
    EXPECT_FALSE(verified.Sound()) << "byte " << at;
  }
}

// A copy with other product data is byte for byte what a build with that product data
// makes, and verify passes it; numbered copies each carry their number.
TEST(KelbuildCopy, CopiesAreWhatABuildWithTheirDataMakes) {
  TempDir dir;
  const std::string colours = "--colours 1F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,0F";
  const fs::path copy = dir.Path / "copy" / "KELSW.EXE", built = dir.Path / "built.exe";
  const Ran copied = Kel(
      dir, "copy --product-data 'Kelvane 1.0  Licensed to Ada' " + colours + " " + Quote(DistFile) + " " + Quote(copy));
  ASSERT_EQ(copied.Status, 0) << copied.Err;
  EXPECT_TRUE(Has(copied.Out, "  product data         \"Kelvane 1.0  Licensed to Ada         \"\n")) << copied.Out;
  // The same options and the same product folder as in the copy, so any difference between the two
  // files comes from the copy command.
  ASSERT_EQ(
      Kel(dir, "--product-data 'Kelvane 1.0  Licensed to Ada' " + colours + " " + BuildArgs(ProductDir, built)).Status,
      0);
  EXPECT_TRUE(ReadBytes(copy) == ReadBytes(built));
  EXPECT_EQ(Kel(dir, "verify " + Quote(copy)).Status, 0);

  const fs::path numbered = dir.Path / "numbered";
  // The four # signs take the serial number, filled up with zeros to four digits, so 998 becomes
  // 0998. The range includes both ends and makes four copies.
  const Ran run = Kel(dir, "copy --product-data 'Kelvane 1.0  Serial ####' --serials 998-1001 " + Quote(DistFile) +
                               " " + Quote(numbered));
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, DistFile.string() + ": 4 numbered copies in " + numbered.string() + " (SHA256SUMS lists them)\n");
  for (const char* serial : {"0998", "0999", "1000", "1001"}) {
    SCOPED_TRACE(serial);
    const fs::path file = numbered / serial / "KELSW.EXE";
    // 20 characters of text, 4 digits and 13 spaces make up the block's 37 bytes.
    EXPECT_EQ(BlockOf(ReadBytes(file)).ProductData,
              "Kelvane 1.0  Serial " + std::string(serial) + std::string(13, ' '));
    EXPECT_EQ(Kel(dir, "verify " + Quote(file)).Status, 0);
  }
  // Runs inside the output folder, because the sums file is checked by sha256sum against names
  // looked up from the current directory.
  const Ran sums = Start("/bin/sh", dir, "-c 'cd " + Quote(numbered) + " && sha256sum -c SHA256SUMS'");
  EXPECT_EQ(sums.Status, 0) << sums.Out << sums.Err;
  // sha256sum prints a line for each file it checks, so four lines mean that each copy is listed.
  EXPECT_EQ(Lines(sums.Out), 4u) << sums.Out;

  // A file that is not sound is not copied.
  Bytes broken = ReadBytes(DistFile);
  broken[broken.size() - 100] ^= 0x55;
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // kelbuild opens the file.
  std::ofstream(dir.Path / "broken.exe", std::ios::binary)
      .write(reinterpret_cast<const char*>(broken.data()), std::streamsize(broken.size()));
  // The product data "x" is valid, so the refusal must come from the damaged file: status 1, not
  // the 2 of a bad option.
  const Ran refused =
      Kel(dir, "copy --product-data x " + Quote(dir.Path / "broken.exe") + " " + Quote(dir.Path / "x.exe"));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_FALSE(fs::exists(dir.Path / "x.exe"));
}

}  // namespace
