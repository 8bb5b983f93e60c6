#include "host/FileIo.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileIo : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hostfileio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (mounted_) umount(dir_.c_str());
    fs::remove_all(dir_);
  }
  // Names in the folder, temporary files included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(FileIo, ReadFailuresNameTheFileAndTheReason) {
  FileBytes bytes;
  std::string error;
  EXPECT_FALSE(ReadWholeFile(dir_ / "absent", bytes, error));
  EXPECT_EQ(error, "cannot read " + (dir_ / "absent").string() + ": No such file or directory");
  EXPECT_FALSE(ReadWholeFile(dir_, bytes, error));
  EXPECT_EQ(error, "cannot read " + dir_.string() + ": it is a directory");
  EXPECT_FALSE(ReadWholeFile("/dev/zero", bytes, error, 1 << 20));
  EXPECT_EQ(error, "cannot read /dev/zero: longer than 1048576 bytes");
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FileIo, WriteReplacesOnlyWhenComplete) {
  std::string error;
  const fs::path target = dir_ / "out.bin";
  ASSERT_TRUE(WriteWholeFile(target, std::string("old"), error)) << error;

  {
    OutputFile out;
    ASSERT_TRUE(out.Open(target, error)) << error;
    ASSERT_TRUE(out.Write("new, longer", 11, error)) << error;
    // Dropped without Commit: the old content stays, the temporary file goes.
  }
  FileBytes bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

  ASSERT_TRUE(WriteWholeFile(target, std::string("new"), error)) << error;
  ASSERT_TRUE(ReadWholeFile(target, bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

  EXPECT_FALSE(WriteWholeFile(dir_ / "no" / "such" / "folder", std::string("x"), error));
  EXPECT_NE(error.find("cannot create " + (dir_ / "no/such/folder").string() + ": "), std::string::npos) << error;
}

TEST_F(FileIo, FullDiskLeavesNothingUnderTheFinalName) {
  // A 64 KB file system of our own, where the kernel lets us mount one.
  if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  mounted_ = true;
  std::string error;
  const fs::path target = dir_ / "KELSW.EXE";
  ASSERT_TRUE(WriteWholeFile(target, std::string("earlier build"), error)) << error;
  const FileBytes big(200 * 1024, 0x5A);
  EXPECT_FALSE(WriteWholeFile(target, big, error));
  EXPECT_EQ(error, "cannot write " + target.string() + ": No space left on device");
  FileBytes bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "earlier build");
  EXPECT_EQ(Names(), std::vector<std::string>{"KELSW.EXE"});
}

}  // namespace
