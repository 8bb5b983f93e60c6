#include "host/FileIo.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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
  const Result<FileBytes> bytes = ReadFile(dir_ / "absent");
  EXPECT_FALSE(bytes);
  EXPECT_EQ(bytes.Message(), "cannot read " + (dir_ / "absent").string() + ": No such file or directory");
}

// Only regular files are read: everything else is refused at once with what it is (a
// FIFO with no writer would otherwise block for ever), and a file above the limit is
// refused from its size before a byte is read.
TEST_F(FileIo, InputsMustBeRegularFilesWithinTheLimit) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::ofstream(dir_ / "small") << "four";
  const struct timespec stamp[2] = {{600000000, 0}, {600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "small").c_str(), stamp, 0), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero-link");
  { std::ofstream(dir_ / "sparse"); }
  fs::resize_file(dir_ / "sparse", 1u << 30);  // a gigabyte that takes no room
  struct Case {
    fs::path Path;
    size_t Limit;
    std::string Error;  // empty: read
  } cases[] = {
      {dir_ / "small", 4, ""},
      {dir_ / "small", 3, ": 4 bytes, longer than 3 bytes"},
      {dir_ / "sparse", 1 << 20, ": 1073741824 bytes, longer than 1048576 bytes"},
      {dir_, DefaultReadLimit, ": it is a directory, not a regular file"},
      {dir_ / "fifo", DefaultReadLimit, ": it is a FIFO, not a regular file"},
      {"/dev/null", DefaultReadLimit, ": it is a character device, not a regular file"},
      {dir_ / "zero-link", DefaultReadLimit, ": it is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.string());
    const Result<InputFile> read = ReadInput(c.Path, c.Limit);
    if (c.Error.empty()) {
      ASSERT_TRUE(read) << read.Message();
      EXPECT_EQ(std::string(read->Bytes.begin(), read->Bytes.end()), "four");
      EXPECT_EQ(read->Modified, 600000000) << "the file's own modification time";
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.Message(), "cannot read " + c.Path.string() + c.Error);
    }
  }
}

// An output path that exists and is not a regular file is refused and left as it was: a
// device is never replaced by a regular file.
TEST_F(FileIo, OutputsReplaceOnlyRegularFiles) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  struct Case {
    fs::path Path;
    std::string Kind;
    std::function<bool(const struct stat&)> Still;
  } cases[] = {
      {"/dev/null", "a character device", [](const struct stat& s) { return S_ISCHR(s.st_mode); }},
      {dir_ / "fifo", "a FIFO", [](const struct stat& s) { return S_ISFIFO(s.st_mode); }},
      {dir_ / "folder", "a directory", [](const struct stat& s) { return S_ISDIR(s.st_mode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.string());
    const Status written = WriteFile(c.Path, std::string("bytes"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Message(), "cannot write " + c.Path.string() + ": it is " + c.Kind +
                                     ", not a regular file; only a regular file is replaced");
    struct stat info {};
    ASSERT_EQ(stat(c.Path.c_str(), &info), 0);
    EXPECT_TRUE(c.Still(info));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder"})) << "no temporary file left";

  // Put there while the file is written: found at the commit all the same.
  const struct {
    const char* Name;
    std::function<int(const fs::path&)> Make;
    const char* Kind;
  } late[] = {
      {"late-fifo", [](const fs::path& p) { return mkfifo(p.c_str(), 0600); }, "a FIFO"},
      {"late-folder", [](const fs::path& p) { return mkdir(p.c_str(), 0700); }, "a directory"},
  };
  for (const auto& c : late) {
    SCOPED_TRACE(c.Name);
    const fs::path path = dir_ / c.Name;
    OutputFile out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("bytes", 5));
    ASSERT_EQ(c.Make(path), 0);
    const Status committed = out.Commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.Message(), "cannot write " + path.string() + ": it is " + c.Kind +
                                       ", not a regular file; only a regular file is replaced");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder", "late-fifo", "late-folder"}))
      << "no temporary file left";
}

// Two paths naming one file are caught by device and inode, whatever the names; two
// outputs not yet written clash when they have one name in one folder.
TEST_F(FileIo, DistinctFilesAreComparedByDeviceAndInode) {
  std::ofstream(dir_ / "a") << "a";
  std::ofstream(dir_ / "b") << "b";
  fs::create_hard_link(dir_ / "a", dir_ / "hard");
  fs::create_symlink(dir_ / "a", dir_ / "soft");
  fs::create_directory(dir_ / "sub");
  struct Case {
    fs::path First, Second;
    bool Same;
  } cases[] = {
      {dir_ / "a", dir_ / "b", false},
      {dir_ / "a", dir_ / "a", true},
      {dir_ / "a", dir_ / "hard", true},
      {dir_ / "a", dir_ / "soft", true},
      {dir_ / "a", dir_ / "sub" / ".." / "a", true},
      {dir_ / "new", dir_ / "sub" / ".." / "new", true},
      {dir_ / "new", dir_ / "sub" / "new", false},
      {dir_ / "none" / "x", dir_ / "none" / "." / "x", true},
      {dir_ / "none" / "x", dir_ / "none" / "y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.First.string() + " and " + c.Second.string());
    const Status distinct = CheckDistinctFiles({{"the input", c.First}, {"the output", c.Second}});
    EXPECT_EQ(!distinct, c.Same);
    if (c.Same) {
      EXPECT_EQ(distinct.Message(),
                "the output " + c.Second.string() + " is the same file as the input " + c.First.string());
    }
  }
}

// Files committed together all take their new content, or all keep their old one, with
// hard links or without them (the earlier files renamed aside, as FAT and network file
// systems need): a failure to keep or to replace one puts back every one before it, and
// nothing is left beside them.
TEST_F(FileIo, FilesCommittedTogetherChangeTogether) {
  const char* const names[] = {"first", "second", "third"};
  auto text = [&](const char* name) {
    Result<FileBytes> read = ReadFile(dir_ / name);
    return read ? std::string(read->begin(), read->end()) : read.Message();
  };
  for (const KeepEarlier how : {KeepEarlier::LinkOrRename, KeepEarlier::RenameAside}) {
    // "second" is kept (and fails to be); "third", the last, is only replaced.
    for (const std::string failing : {"second", "third"}) {
      SCOPED_TRACE((how == KeepEarlier::RenameAside ? "renamed aside, " : "linked, ") + failing + " fails");
      for (const char* name : names) ASSERT_TRUE(WriteFile(dir_ / name, "old " + std::string(name)));
      {
        OutputFile outputs[3];
        for (size_t i = 0; i < 3; ++i) {
          ASSERT_TRUE(outputs[i].Open(dir_ / names[i]));
          ASSERT_TRUE(outputs[i].Write("new", 3));
        }
        // The target becomes a folder with something in it: nothing can move or replace it.
        fs::remove(dir_ / failing);
        fs::create_directories(dir_ / failing / "in");
        const Status all = CommitTogether({&outputs[0], &outputs[1], &outputs[2]}, how);
        ASSERT_FALSE(all);
        EXPECT_NE(all.Message().find((failing == "second" ? "cannot keep the earlier " : "cannot replace ") +
                                     (dir_ / failing).string() + ": "),
                  std::string::npos)
            << all.Message();
      }
      for (const char* name : names)
        if (name != failing) {
          EXPECT_EQ(text(name), "old " + std::string(name));
        }
      EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"})) << "no temporary or kept file left";
      fs::remove_all(dir_ / failing);
    }
    {
      OutputFile first, second;
      ASSERT_TRUE(first.Open(dir_ / "first"));
      ASSERT_TRUE(second.Open(dir_ / "second"));
      ASSERT_TRUE(first.Write("new first", 9));
      ASSERT_TRUE(second.Write("new second", 10));
      ASSERT_TRUE(CommitTogether({&first, &second}, how));
    }
    EXPECT_EQ(text("first"), "new first");
    EXPECT_EQ(text("second"), "new second");
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second"}));
  }
}

// The file's content as text, or the read's message.
std::string Content(const fs::path& path) {
  const Result<FileBytes> bytes = ReadFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : bytes.Message();
}

TEST_F(FileIo, WriteReplacesOnlyWhenComplete) {
  const fs::path target = dir_ / "out.bin";
  Status done = WriteFile(target, std::string("old"));
  ASSERT_TRUE(done) << done.Message();

  {
    OutputFile out;
    done = out.Open(target);
    ASSERT_TRUE(done) << done.Message();
    done = out.Write("new, longer", 11);
    ASSERT_TRUE(done) << done.Message();
    // Dropped without Commit: the old content stays, the temporary file goes.
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

  done = WriteFile(target, std::string("new"));
  ASSERT_TRUE(done) << done.Message();
  EXPECT_EQ(Content(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

  done = WriteFile(dir_ / "no" / "such" / "folder", std::string("x"));
  EXPECT_FALSE(done);
  EXPECT_NE(done.Message().find("cannot create " + (dir_ / "no/such/folder").string() + ": "), std::string::npos)
      << done.Message();
}

TEST_F(FileIo, FullDiskLeavesNothingUnderTheFinalName) {
  // A 64 KB file system of our own, where the kernel lets us mount one.
  if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  mounted_ = true;
  const fs::path target = dir_ / "KELSW.EXE";
  const Status earlier = WriteFile(target, std::string("earlier build"));
  ASSERT_TRUE(earlier) << earlier.Message();
  const FileBytes big(200 * 1024, 0x5A);
  const Status written = WriteFile(target, big);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Message(), "cannot write " + target.string() + ": No space left on device");
  EXPECT_EQ(Content(target), "earlier build");
  EXPECT_EQ(Names(), std::vector<std::string>{"KELSW.EXE"});
}

}  // namespace
