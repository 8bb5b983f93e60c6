// kellzh on large archives, kept sparse on disk: a member of 4 GiB - 1 with another behind
// it, sizes from the 64-bit extension, the bounded search for an archive behind a program,
// and an archive that shrinks while it is read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "tests/lzh/CraftedMembers.h"
#include "KelLzhFixture.h"

namespace fs = std::filesystem;
using namespace kellzhtest;
using crafted::Bytes;

namespace {

// `head`, then `gap` bytes of a hole, then `tail`.
void WriteSparse(const fs::path& path, const Bytes& head, uint64_t gap, const Bytes& tail) {
  lzhtest::WriteBytes(path, head);
  fs::resize_file(path, head.size() + gap);
  FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), file), tail.size());
  std::fclose(file);
}

crafted::Member Zeros(const std::string& name, uint64_t size) {
  crafted::Member m;
  m.NameField = name;
  m.PackedSize = m.Size = size;  // zeros: CRC 0, as of no bytes
  m.WithData = false;
  return m;
}

}  // namespace

TEST(KelLzhLarge, AMemberOf4GiBLessOneAndOneBehindIt) {
  lzhtest::TempDir dir;
  const fs::path archive = dir.Path / "big.lzh";
  crafted::Member small;
  small.NameField = "B.TXT";
  small.Data = crafted::Of("behind the large one\n");
  Bytes tail = crafted::Level01(small, 0);
  tail.push_back(0);
  WriteSparse(archive, crafted::Level01(Zeros("A.BIN", 0xFFFFFFFFu), 0), 0xFFFFFFFFu, tail);
  auto l = lzhtest::Run(Kellzh + " l " + archive.string());
  EXPECT_EQ(l.Status, 0) << l.Output;
  EXPECT_NE(l.Output.find("4294967295 4294967295"), std::string::npos) << l.Output;
  EXPECT_NE(l.Output.find(" B.TXT\n"), std::string::npos) << l.Output;
  auto t = lzhtest::Run(Kellzh + " t " + archive.string());
  EXPECT_EQ(t.Status, 0) << t.Output;
  EXPECT_EQ(t.Output, "A.BIN ok\nB.TXT ok\n");
  auto p = lzhtest::Run(Kellzh + " p " + archive.string() + " B.TXT");
  EXPECT_EQ(p.Output, "behind the large one\n");
}

TEST(KelLzhLarge, SizesFromThe64BitExtension) {
  lzhtest::TempDir dir;
  const fs::path archive = dir.Path / "wide.lzh";
  const uint64_t size = 4718592000u;
  crafted::Member wide = Zeros("", size);
  wide.Extensions = {crafted::NameExtension("WIDE.BIN"), crafted::Extension64BitSizes(size, size)};
  WriteSparse(archive, crafted::Level23(wide, 2), size, {0});
  auto l = lzhtest::Run(Kellzh + " l " + archive.string());
  EXPECT_EQ(l.Status, 0) << l.Output;
  EXPECT_NE(l.Output.find("4718592000 4718592000"), std::string::npos) << l.Output;
  EXPECT_NE(l.Output.find(" WIDE.BIN\n"), std::string::npos) << l.Output;
}

TEST(KelLzhLarge, TheSearchBehindAProgramIsBounded) {
  lzhtest::TempDir dir;
  crafted::Member m;
  m.NameField = "IN.TXT";
  m.Data = crafted::Of("found\n");
  Bytes archive = crafted::Level01(m, 0);
  archive.push_back(0);
  const struct {
    uint64_t Program;
    int Status;
    const char* Said;
  } cases[] = {
      {uint64_t(1) << 20, 0, "IN.TXT ok"},
      {LzhSearchBytes - 100, 0, "IN.TXT ok"},
      {LzhSearchBytes + 4096, 1, "not an LZH archive"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.Path / "sfx.exe";
    WriteSparse(file, {'M', 'Z'}, c.Program - 2, archive);
    auto t = lzhtest::Run(Kellzh + " t " + file.string());
    EXPECT_EQ(t.Status, c.Status) << c.Program << "\n" << t.Output;
    EXPECT_NE(t.Output.find(c.Said), std::string::npos) << c.Program << "\n" << t.Output;
  }
  // A first member longer than the search's window: its follower is read apart (long
  // enough to overwrite the first header, were it read into the search's window).
  crafted::Member text;
  text.NameField = "TEXT.TXT";
  text.Data = lzhtest::TextBytes(20000, 3);
  Bytes second = crafted::Level01(text, 0);
  second.push_back(0);
  const fs::path file = dir.Path / "long.exe";
  Bytes program = {'M', 'Z'};
  program.resize(3000, 0x90);
  crafted::Append(program, crafted::Level01(Zeros("LONG.BIN", LzhSearchBytes + 100000), 0));
  WriteSparse(file, program, LzhSearchBytes + 100000, second);
  auto t = lzhtest::Run(Kellzh + " t " + file.string());
  EXPECT_EQ(t.Status, 0) << t.Output;
  EXPECT_EQ(t.Output, "LONG.BIN ok\nTEXT.TXT ok\n");
}

TEST(KelLzhLarge, AnArchiveThatShrinksWhileReadIsAReadError) {
  // p writes into a pipe nobody reads yet, so it waits there while the file is cut.
  lzhtest::TempDir dir;
  const fs::path archive = dir.Path / "shrink.lzh";
  WriteSparse(archive, crafted::Level01(Zeros("Z.BIN", 64u << 20), 0), 64u << 20, {0});
  const uintmax_t original = fs::file_size(archive);
  FILE* pipe = popen((Kellzh + " p " + archive.string() + " 2>" + (dir.Path / "said").string()).c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<char> buffer(1 << 20);
  ASSERT_EQ(std::fread(buffer.data(), 1, buffer.size(), pipe), buffer.size());
  fs::resize_file(archive, 100000);
  size_t rest = 0;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) rest += n;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_LT(rest, size_t(64u << 20));
  const std::string said = Text(dir.Path / "said");
  EXPECT_NE(said.find("short of the " + std::to_string(original) + " bytes it had when opened"), std::string::npos)
      << said;
}
