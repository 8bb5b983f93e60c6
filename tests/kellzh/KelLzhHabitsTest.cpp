// What users of other LZH archivers expect besides the commands: lq prints the member lines
// alone, o (-lh1-) is taken by c and a, and damaged -lh1- data is called a CRC error.

#include <gtest/gtest.h>

#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;

TEST(KelLzhHabits, QuietListingPrintsTheMemberLinesAlone) {
  lzhtest::TempDir dir;
  lzhtest::WriteBytes(dir.Path / "a.lzh", FolderArchive());
  for (const char* word : {"lq", "vq"}) {
    auto r = lzhtest::Run(Kellzh + " " + word + " " + (dir.Path / "a.lzh").string());
    EXPECT_EQ(r.Status, 0) << word << "\n" << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 3) << word << "\n" << r.Output;
    EXPECT_EQ(r.Output.find("Total"), std::string::npos) << word << "\n" << r.Output;
    EXPECT_EQ(r.Output.find("----"), std::string::npos) << word << "\n" << r.Output;
    EXPECT_NE(r.Output.find(" sub/inner.txt\n"), std::string::npos) << word << "\n" << r.Output;
  }
}

TEST(KelLzhHabits, TheLetterOChangesNothing) {
  lzhtest::TempDir dir;
  const std::string cd = "cd " + dir.Path.string() + " && " + Kellzh;
  Put(dir.Path / "f.txt", "the same bytes, with o or without\n");
  const char* words[] = {"c", "co", "-co", "cio"};
  for (const char* word : words) {
    auto r = lzhtest::Run(cd + " " + word + " o" + word + ".lzh f.txt --time 6000 --date 1585");
    EXPECT_EQ(r.Status, 0) << word << "\n" << r.Output;
    EXPECT_EQ(Text(dir.Path / ("o" + std::string(word) + ".lzh")), Text(dir.Path / "oc.lzh")) << word;
  }
  EXPECT_FALSE(Text(dir.Path / "oc.lzh").empty());
  auto a = lzhtest::Run(cd + " ao oc.lzh f.txt");
  EXPECT_EQ(a.Status, 0) << a.Output;
  // o with a method digit asks for a method kellzh does not write.
  auto five = lzhtest::Run(cd + " co5 five.lzh f.txt");
  EXPECT_EQ(five.Status, 2) << five.Output;
  EXPECT_NE(five.Output.find("kellzh packs with -lh1- alone"), std::string::npos) << five.Output;
  EXPECT_FALSE(fs::exists(dir.Path / "five.lzh"));
}

TEST(KelLzhHabits, ChangedPackedDataIsACrcError) {
  lzhtest::TempDir dir;
  const auto good =
      WriteLzhArchive(std::vector<LzhMemberInput>{{"A.TXT", lzhtest::TextBytes(20000, 7), 0x6000, 0x1585, 0x20}});
  const size_t data = ListLzhArchive(good).Entries[0].DataOffset;
  // Changes early in the data send the decoder off course: it runs out of input where the
  // data is all there.
  for (size_t at = data + 3; at < good.size() - 1; at += 1501) {
    auto damaged = good;
    damaged[at] ^= 0x24;
    lzhtest::WriteBytes(dir.Path / "d.lzh", damaged);
    auto r = lzhtest::Run(Kellzh + " t " + (dir.Path / "d.lzh").string());
    EXPECT_EQ(r.Status, 1) << at << "\n" << r.Output;
    EXPECT_NE(r.Output.find("A.TXT: CRC error"), std::string::npos) << at << "\n" << r.Output;
    EXPECT_EQ(r.Output.find("truncated"), std::string::npos) << at << "\n" << r.Output;
  }
}
