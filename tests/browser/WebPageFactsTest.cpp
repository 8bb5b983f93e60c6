// What kelbuild web writes without a browser: the facts the page reads (kelsw.json) and the
// folder, and its refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"
#include "kelbuild/WebPage.h"

namespace {

namespace fs = std::filesystem;

Bytes Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ColourList(const uint8_t* colours) {
  std::string text;
  for (size_t i = 0; i < ColourCount; ++i) text += (i ? ", " : "") + std::to_string(colours[i]);
  return "[" + text + "]";
}

TEST(WebPageFacts, NameTheMembersInOrderAndWhereTheColoursSitInKelExe) {
  const Bytes dist = Read(DIST_FILE);
  const std::string facts = WebPageFacts(dist, "KELSW.EXE");
  ASSERT_FALSE(facts.empty());
  EXPECT_NE(facts.find("\"size\": " + std::to_string(dist.size()) + ","), std::string::npos) << facts;

  size_t at = 0;
  for (const LzhEntry& entry : ListLzhArchive(dist).Entries) {
    const std::string member = std::string("{\"name\": \"") + entry.Header.Name + "\", \"date\": " +
                               std::to_string(entry.Header.Date) + ", \"time\": " + std::to_string(entry.Header.Time) + "}";
    at = facts.find(member, at);
    ASSERT_NE(at, std::string::npos) << member << " (in archive order) in\n" << facts;
  }

  // In the product's KEL.EXE the colour set stands behind the marker, the product data and
  // the marker offset.
  const Bytes kel = Read(fs::path(PRODUCT_DIR) / "KEL.EXE");
  const uint8_t marker[] = {6, '*', '#', '~', ' ', ' ', ' '};
  const auto found = std::search(kel.begin(), kel.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(found, kel.end());
  const size_t colours = size_t(found - kel.begin()) + sizeof marker + ProductDataSize + 4;
  EXPECT_NE(facts.find("\"colourOffset\": " + std::to_string(colours) + ","), std::string::npos) << facts;
  EXPECT_NE(facts.find("\"shippedColours\": " + ColourList(ShippedColourTable) + "\n"), std::string::npos) << facts;
}

class WebPageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = fs::path(::testing::TempDir()) / ("webpage-" + std::to_string(getpid()));
    fs::remove_all(out_);
  }
  void TearDown() override { fs::remove_all(out_); }
  fs::path out_;
};

TEST_F(WebPageFolder, HoldsThePageTheFileAndTheDosBoxFiles) {
  if (!fs::exists(fs::path(EMULATORS_DIR) / "wdosbox.wasm")) GTEST_SKIP() << "no npm packages in " << EMULATORS_DIR << " (scripts/setup)";
  ASSERT_EQ(WriteWebPage(DIST_FILE, out_, PAGE_DIR, EMULATORS_DIR), "");
  for (const char* file : {"index.html", "kelvane.js", "kelsw.json", "KELSW.EXE", "emulators/emulators.js",
                           "emulators/wdosbox.js", "emulators/wdosbox.wasm"})
    EXPECT_TRUE(fs::is_regular_file(out_ / file)) << file;
  EXPECT_EQ(Read(out_ / "KELSW.EXE"), Read(DIST_FILE));
  const Bytes json = Read(out_ / "kelsw.json");
  EXPECT_EQ(std::string(json.begin(), json.end()), WebPageFacts(Read(DIST_FILE), "KELSW.EXE"));
}

TEST_F(WebPageFolder, RefusesWhatItCannotServeAndWritesNothing) {
  const fs::path broken = fs::path(::testing::TempDir()) / ("broken-" + std::to_string(getpid()) + ".exe");
  Bytes bytes = Read(DIST_FILE);
  bytes.resize(bytes.size() - 100);
  std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_TRUE(WebPageFacts(bytes, "KELSW.EXE").empty());

  struct {
    fs::path Dist, Emulators;
    const char* Says;
  } const cases[] = {
      {broken, EMULATORS_DIR, "is not a sound distribution file"},
      {out_ / "none.exe", EMULATORS_DIR, "cannot read"},
      {DIST_FILE, out_ / "no-npm", "(the npm packages: run scripts/setup)"},
  };
  for (const auto& c : cases) {
    const std::string error = WriteWebPage(c.Dist, out_, PAGE_DIR, c.Emulators);
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out_)) << c.Says;
  }
  fs::remove(broken);
}

}  // namespace
