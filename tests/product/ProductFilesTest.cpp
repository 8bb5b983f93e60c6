// The seven product files as the build gathers them: KEL.EXE's marker and default block,
// the two programs' headers, the text files' bytes and formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "layout/DistributionLayout.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path ProductDir = PRODUCT_DIR;

// Compared byte for byte, the trailing blanks included.
constexpr uint8_t Marker[7] = {0x06, '*', '#', '~', ' ', ' ', ' '};
constexpr uint8_t ShippedColours[16] = {0x2F, 0x07, 0x02, 0x2F, 0x4F, 0x07, 0x4F, 0x2F,
                                        0x4F, 0x2F, 0x2F, 0x07, 0x2F, 0x02, 0x07, 0x0F};
constexpr size_t PageLines = 23;  // what DORVENAL shows before it asks for a key

Bytes ReadAll(const std::string& name) {
  std::ifstream in(ProductDir / name, std::ios::binary);
  // A missing file is reported but does not stop the test, and an empty vector comes back. Tests
  // that index the bytes therefore check the size first.
  EXPECT_TRUE(in) << name << " missing from " << ProductDir;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, as in MZ headers: the bytes 00 01 give 100h. The caller makes sure that at + 1
// is inside the data.
uint16_t Word(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

std::vector<size_t> FindAll(const Bytes& data, const uint8_t* needle, size_t size) {
  std::vector<size_t> found;
  // Goes on one byte after each match and not after its end, so overlapping copies would be
  // counted as well.
  for (auto at = data.begin(); (at = std::search(at, data.end(), needle, needle + size)) != data.end(); ++at)
    found.push_back(size_t(at - data.begin()));
  return found;
}

// The file's lines, once its line ends are known to be CR LF.
std::vector<std::string> Lines(const std::string& name) {
  const Bytes b = ReadAll(name);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < b.size(); ++i) {
    // Only the pair ends a line; a lone CR or LF stays in the text, where the patterns or the
    // TextFile test can catch it.
    if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += char(b[i]);
    }
  }
  // Keeps a last line without a line end. A file that ends in CR LF gives no extra empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Neither comment nor blank.
std::vector<std::string> Definitions(const std::string& name) {
  // A semicolon makes a comment only in the first column. Leading blanks are kept, because the
  // KEL.MNU tests tell commands from titles by them.
  std::vector<std::string> out;
  for (const std::string& line : Lines(name))
    if (!line.empty() && line[0] != ';' && line.find_first_not_of(' ') != std::string::npos) out.push_back(line);
  return out;
}

const std::vector<std::string> Members = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",
                                          "KEL.MNU",      "KEL.PCK",    "KEL.XQT"};
// Members without the two programs. A new text file has to be added to both lists to have its
// bytes checked.
const std::vector<std::string> TextMembers = {"README.KEL", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"};

TEST(ProductDirectory, HoldsTheSevenMembersAndStaysSmall) {
  std::set<std::string> present;
  uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(ProductDir)) {
    present.insert(entry.path().filename().string());
    total += entry.file_size();
  }
  // Comparing sets makes an extra file fail as well as a missing one.
  EXPECT_EQ(present, std::set<std::string>(Members.begin(), Members.end()));
  EXPECT_LT(total, 150'000u);
}

// Both programs: a tiny-model MZ file that DOS loads whole.
struct ProgramCase {
  const char* Name;
  size_t MinSize, MaxSize;
};

// GoogleTest finds this through the parameter's namespace and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.Name; }

class ProgramFile : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramFile, HasASaneTinyModelHeader) {
  const ProgramCase& c = GetParam();
  const Bytes exe = ReadAll(c.Name);
  ASSERT_GE(exe.size(), 32u);
  EXPECT_EQ(exe[0], 'M');
  EXPECT_EQ(exe[1], 'Z');
  const uint16_t lastPage = Word(exe, 2), pages = Word(exe, 4);
  // The page count includes the last page, which holds lastPage bytes, or a full 512 when that is
  // 0. With 3 pages and 100 in the last, this is 2 * 512 + 100 = 1124.
  const size_t stated = (pages - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
  EXPECT_EQ(stated, exe.size()) << "DOS would load a different length";
  EXPECT_EQ(Word(exe, 6), 0) << "relocations";
  // The header size is stored in paragraphs of 16 bytes. The fixed fields take 28 bytes, so it
  // can't be smaller than that.
  const size_t header = Word(exe, 8) * 16u;
  EXPECT_GE(header, 28u);
  EXPECT_LT(header, exe.size());
  // Segments are relative to where the image is loaded. FFF0h is -16 paragraphs, the start of the
  // 256-byte program prefix, so IP 100h is the first byte of the image, as in a COM program.
  EXPECT_EQ(Word(exe, 0x0E), 0xFFF0) << "SS";
  EXPECT_EQ(Word(exe, 0x16), 0xFFF0) << "CS";
  EXPECT_EQ(Word(exe, 0x14), 0x100) << "IP";
  // Prefix, image and the minimum extra memory share 65,536 bytes. An image of 20,000 bytes, for
  // example, leaves 45,280 for the extra memory.
  EXPECT_LE(exe.size() - header + 0x100 + Word(exe, 0x0A) * 16u, 0x10000u)
      << "image and extra memory must fit one segment";
  EXPECT_GT(Word(exe, 0x10), 0x100) << "SP";
  EXPECT_GE(exe.size(), c.MinSize);
  EXPECT_LE(exe.size(), c.MaxSize);
}

INSTANTIATE_TEST_SUITE_P(Product, ProgramFile,
                         testing::Values(ProgramCase{"KEL.EXE", 1'000, 40'000},
                                         ProgramCase{"DORVENAL.EXE", 1'000, 20'000}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so KEL.EXE becomes KEL.
                           std::string n = info.param.Name;
                           return n.substr(0, n.find('.'));
                         });

TEST(KelExe, CarriesTheMarkerTwiceWithTheDefaultBlockBehindTheFirst) {
  const Bytes exe = ReadAll("KEL.EXE");
  const std::vector<size_t> at = FindAll(exe, Marker, sizeof Marker);
  ASSERT_EQ(at.size(), 2u);
  // The block's place is derived from where the first marker was found, so the test holds wherever
  // the linker puts it.
  const size_t block = layout::ConfigBlockAt(uint32_t(at[0]));
  // Must come before the reads below, which index the block without checks of their own.
  ASSERT_GE(exe.size(), at[0] + layout::MarkedBlockSize);
  EXPECT_GE(at[1], block + layout::ConfigBlock.Size) << "the second copy lies inside the block";
  EXPECT_GE(at[0], size_t(Word(exe, 8)) * 16) << "the marker lies in the header";

  for (size_t i = 0; i < layout::ProductData.Size; ++i) {
    // Only the character range is checked, so the product data may change without a change here.
    const uint8_t byte = exe[block + layout::ProductData.Offset + i];
    EXPECT_TRUE(byte >= ' ' && byte <= '~') << "product data byte " << i;
  }
  EXPECT_EQ(layout::Read(exe, block, layout::MarkerOffset), 0u) << "MarkerOffset";
  EXPECT_TRUE(std::equal(ShippedColours, ShippedColours + 16, exe.begin() + long(block + layout::ColourTable.Offset)))
      << "ColourTable";
}

// Every text file: DOS line ends, printable ASCII, lines that fit the screen.
class TextFile : public testing::TestWithParam<std::string> {};

TEST_P(TextFile, HasDosLineEndsAndPrintableAsciiOnly) {
  const Bytes b = ReadAll(GetParam());
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b[b.size() - 2], '\r');
  EXPECT_EQ(b.back(), '\n');
  size_t column = 0, widest = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const uint8_t c = b[i];
    if (c == '\r') {
      ASSERT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << "lone CR at " << i;
    } else if (c == '\n') {
      ASSERT_TRUE(i > 0 && b[i - 1] == '\r') << "lone LF at " << i;
      // Widths are taken only at a line end. That misses nothing, because the checks above have
      // shown that the file ends in CR LF.
      widest = std::max(widest, column);
      column = 0;
    } else {
      ASSERT_TRUE(c >= ' ' && c <= '~') << "byte " << int(c) << " at " << i;
      ++column;
    }
  }
  // 80 characters would already move the cursor to the next row, and the line end after them would
  // leave an empty one.
  EXPECT_LE(widest, 79u) << "a line would wrap on the 80-column screen";
}

INSTANTIATE_TEST_SUITE_P(Product, TextFile, testing::ValuesIn(TextMembers), [](const auto& info) {
  std::string n = info.param;
  // The dot is replaced and the extension kept, since four of the files share the name KEL and
  // test names must differ.
  std::replace(n.begin(), n.end(), '.', '_');
  return n;
});

TEST(KelMnu, EveryEntryIsATitleWithItsCommands) {
  // A title is one capital or digit, a colon and 1 to 40 characters that do not start with a
  // blank. A command needs at least one blank in front, so no line can match both.
  const std::regex title(R"(([A-Z0-9]):(\S.{0,39}))"), command(R"( +\S.*)");
  std::set<char> keys;
  size_t commands = 0;
  bool inEntry = false;
  for (const std::string& line : Definitions("KEL.MNU")) {
    std::smatch m;
    if (std::regex_match(line, m, title)) {
      // An entry is judged when the next title arrives; the last one has no title after it and is
      // checked behind the loop.
      EXPECT_TRUE(!inEntry || commands > 0) << "entry without commands before: " << line;
      EXPECT_TRUE(keys.insert(m[1].str()[0]).second) << "key used twice: " << line;
      inEntry = true;
      commands = 0;
    } else {
      EXPECT_TRUE(inEntry && std::regex_match(line, command)) << "not understood: " << line;
      ++commands;
    }
  }
  EXPECT_GT(commands, 0u) << "last entry without commands";
  EXPECT_GE(keys.size(), 3u);
}

TEST(KelPck, EveryListHasOneToTenAnswers) {
  const std::regex header(R"(\[([^\]]+)\])");
  std::map<std::string, size_t> answers;
  std::string current;
  for (const std::string& line : Definitions("KEL.PCK")) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      current = m[1];
      EXPECT_EQ(answers.count(current), 0u) << "list twice: " << current;
      // Enters the list with no answers, so one that stays empty is still in the map and fails the
      // lower limit below.
      answers[current] = 0;
    } else {
      // Stops the test, because going on would count the answer under a list with an empty name.
      ASSERT_FALSE(current.empty()) << "answer before the first list: " << line;
      EXPECT_EQ(line.find_first_of(" "), std::string::npos) << "answer with a blank: " << line;
      ++answers[current];
    }
  }
  EXPECT_GE(answers.size(), 3u);
  for (const auto& [list, count] : answers) {
    EXPECT_GE(count, 1u) << list;
    EXPECT_LE(count, 10u) << list;
  }
}

TEST(KelXqt, EveryLineGivesOneExtensionItsCommand) {
  // One to three characters before the equals sign, letters in capitals only, then a command that
  // starts right after it. The hyphen stands last in the brackets so that it means itself and not
  // a range.
  const std::regex line(R"(([A-Z0-9_$#&@!%'()-]{1,3})=(\S.*))");
  std::set<std::string> extensions;
  for (const std::string& text : Definitions("KEL.XQT")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << "not understood: " << text;
    EXPECT_TRUE(extensions.insert(m[1]).second) << "extension twice: " << text;
    // DOS runs these three itself, so they need no command.
    for (const char* program : {"EXE", "COM", "BAT"}) EXPECT_NE(m[1], program) << text;
  }
  EXPECT_GE(extensions.size(), 3u);
}

// The placeholders each file documents, and nothing else after a '!'.
TEST(UserCommands, UseOnlyTheDocumentedPlaceholders) {
  // The second string is a set of single characters. The '!' in the first allows "!!" in KEL.MNU
  // but not in KEL.XQT.
  const std::map<std::string, std::string> allowed = {{"KEL.MNU", "FNDT!"}, {"KEL.XQT", "FN"}};
  for (const auto& [file, letters] : allowed)
    for (const std::string& line : Definitions(file)) {
      if (file == "KEL.MNU" && line[0] != ' ') continue;  // titles
      // Steps over the '!' and the character after it, so "!!F" is one placeholder followed by a
      // plain F, not two placeholders.
      for (size_t i = line.find('!'); i != std::string::npos; i = line.find('!', i + 2)) {
        // A '!' at the end of the line has no character after it to look up.
        ASSERT_LT(i + 1, line.size()) << file << ": " << line;
        EXPECT_NE(letters.find(line[i + 1]), std::string::npos) << file << ": " << line;
      }
    }
}

TEST(KelHlp, FillsSeveralScreensAndHasEverySectionOfItsContents) {
  const std::vector<std::string> lines = Lines("KEL.HLP");
  EXPECT_GE(lines.size(), 4 * PageLines);
  // "   3  Tagging files" in the contents, "3  TAGGING FILES" as the heading.
  const std::regex entry(R"( +(\d+)  (\S.*))");
  std::vector<std::string> headings;
  for (const std::string& line : lines) {
    std::smatch m;
    // An indented number followed by two blanks counts as a contents entry wherever it stands in
    // the file, so such a line in the body needs a heading as well.
    if (std::regex_match(line, m, entry)) {
      std::string heading = m[1].str() + "  " + m[2].str();
      std::transform(heading.begin(), heading.end(), heading.begin(), ::toupper);
      headings.push_back(heading);
    }
  }
  // Without this, a contents list that no longer matches the pattern would give no headings and
  // the loop below would check nothing.
  ASSERT_GE(headings.size(), 5u);
  for (const std::string& heading : headings)
    EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end()) << heading;
}

TEST(ReadmeKel, NamesEveryProductFileAndTheColourSetup) {
  const Bytes b = ReadAll("README.KEL");
  const std::string text(b.begin(), b.end());
  // A plain search in the whole text, so the names have to appear in capitals exactly as in
  // Members.
  for (const std::string& name : Members) EXPECT_NE(text.find(name), std::string::npos) << name;
  for (const char* topic : {"SETUP/COLOR", "KELSW", "Support"}) EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

}  // namespace
