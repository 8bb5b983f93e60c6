// The DOS decoder (its walk and update in assembly) on the archives of other encoders: every
// level-0 member of the test data, stored and -lh1-, packed data as it was written, behind
// the extractor's image under names of our own, unpacked in DOSBox and compared with what
// the host decoder gives (itself held to lhasa's output by the lzh tests). Among them: three
// tree rebuilds (lharc113/long.lzh), distance 4096, reads of the blank window before the
// first byte, a member of one byte, and the 2 MiB of zeros.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzh/LzhArchive.h"
#include "lzh/LzhHeader.h"
#include "tests/support/DosTest.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Member {
  std::string Name;    // ours, in the DOS archive
  std::string Source;  // archive and member, for a failure
  std::vector<uint8_t> Data;
};

class ExtractorArchivesDosBoxTest : public DosBoxTest {};

TEST_F(ExtractorArchivesDosBoxTest, UnpacksEveryLevel0MemberLikeTheHostDecoder) {
  const fs::path data = LZH_TEST_DATA;
  if (!fs::is_directory(data)) GTEST_SKIP() << "no test archives: " << data << " is absent";
  std::vector<fs::path> archives;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.path().extension() == ".lzh") archives.push_back(e.path());
  std::sort(archives.begin(), archives.end());

  std::vector<uint8_t> file = ReadAll(EXTRACTOR_IMAGE);
  ASSERT_FALSE(file.empty());
  std::vector<Member> members;
  bool sawRebuilds = false, sawFar = false;
  for (const fs::path& path : archives) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    const LzhListing listing = ListLzhArchive(bytes);
    for (const LzhEntry& e : listing.Entries) {
      if (e.Level != 0 || !e.Supported || e.Folder) continue;
      std::vector<uint8_t> unpacked;
      if (ExtractLzhEntry(bytes, e, unpacked) != LzhStatus::Ok) continue;  // damaged on purpose
      LzhHeader header = e.Header;
      const std::string name = "M" + std::to_string(members.size()) + ".DAT";
      header.NameLength = uint8_t(name.size());
      std::copy(name.begin(), name.end() + 1, header.Name);
      uint8_t head[64];
      const uint16_t size = WriteLzhHeader(header, head);
      file.insert(file.end(), head, head + size);
      file.insert(file.end(), bytes.begin() + long(e.DataOffset),
                  bytes.begin() + long(e.DataOffset + e.Header.PackedSize));
      members.push_back({name, fs::relative(path, data).string() + " " + e.Name, std::move(unpacked)});
      sawRebuilds = sawRebuilds || path.filename() == "long.lzh";
      sawFar = sawFar || path.filename() == "dist4096.lzh";
    }
  }
  file.push_back(LzhEndOfArchive);
  ASSERT_GE(members.size(), 20u);
  EXPECT_TRUE(sawRebuilds && sawFar) << "the archives that matter most are missing from " << data;

  DosBoxRun run = NewRun();
  run.Timeout(120);
  run.Write('C', "T\\KEL_INST.EXE", std::string(file.begin(), file.end()));
  run.StartIn('C', "\\T");
  run.Program("C:\\T\\KEL_INST.EXE");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  for (const Member& m : members) {
    const std::optional<std::string> out = run.Read('C', "T\\" + m.Name);
    ASSERT_TRUE(out.has_value()) << m.Source;
    EXPECT_TRUE(*out == std::string(m.Data.begin(), m.Data.end())) << m.Source << ": " << out->size() << " bytes";
  }
}

}  // namespace
