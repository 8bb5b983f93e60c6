// The host's reader of header levels 0 to 3: on headers that lie about their own sizes it
// reads nothing past the bytes it is given; the kinds other archivers write it reads as
// they mean them.

#include "lzh/LzhMemberHeader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "CraftedMembers.h"

namespace {

// The bytes placed right before an inaccessible page: a read past their end faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    mapped_ = 2 * page_;
    base_ = static_cast<uint8_t*>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap");
    mprotect(base_ + page_, page_, PROT_NONE);
    data_ = base_ + page_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { munmap(base_, mapped_); }
  std::span<const uint8_t> Span() const { return {data_, size_}; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t page_ = 0, mapped_ = 0, size_ = 0;
};

std::vector<uint8_t> Checksummed(std::vector<uint8_t> header) {
  uint8_t sum = 0;
  for (size_t i = 2; i < size_t(header[0]) + 2 && i < header.size(); ++i) sum = uint8_t(sum + header[i]);
  header[1] = sum;
  return header;
}

using crafted::Bytes;

}  // namespace

TEST(LzhMemberHeader, NameLongerThanItsHeaderIsRefusedUnread) {
  // The 25-byte file from the field: a level-0 header of 25 bytes that claims a name of 255.
  const std::vector<uint8_t> field = {0x17, 0xb8, '-', 'l',  'h',  '0',  '-',  0,    0,    0,   0, 0, 0,
                                      0,    0,    0,   0x60, 0x85, 0x15, 0x20, 0x00, 0xff, 'A', 0, 0};
  // The same lie at level 1, where the name's end also holds the first extension's size.
  std::vector<uint8_t> level1(27, 0);
  const char method[] = "-lh0-";
  std::memcpy(&level1[2], method, 5);
  level1[0] = 25;
  level1[19] = 0x20;
  level1[20] = 1;
  level1[21] = 200;
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"level 0, as found", field},
      {"level 0, checksum fixed", Checksummed(field)},
      {"level 1", Checksummed(level1)},
  };
  for (const Case& c : cases) {
    GuardedBytes bytes(c.Bytes);
    LzhMemberHeader header;
    const LzhStatus status = ParseLzhMemberHeader(bytes.Span(), header);
    EXPECT_NE(status, LzhStatus::Ok) << c.What;
    EXPECT_TRUE(header.Name.empty()) << c.What;
  }
  LzhMemberHeader header;
  GuardedBytes fixed(Checksummed(field));
  EXPECT_EQ(ParseLzhMemberHeader(fixed.Span(), header), LzhStatus::BadNameLength);
}

TEST(LzhMemberHeader, KindsOtherArchiversWrite) {
  using crafted::Member;
  auto stored = [](const std::string& nameField) {
    Member m;
    m.NameField = nameField;
    m.Data = crafted::Of("data");
    return m;
  };
  Member comment = stored(std::string("NAME\0a comment", 14));
  Member unixArea = stored("U.TXT");
  unixArea.Level0Area = {'K', 0, 0x00, 0x10, 0x00, 0x20, 0x81, 0x80, 0, 0, 0, 0};
  Member wide = stored("");
  wide.Extensions = {crafted::NameExtension("WIDE"), crafted::Extension64BitSizes(5000000000u, 6000000000u)};
  Member wide1 = stored("W1");
  wide1.Extensions = {crafted::Extension64BitSizes(5000000000u, 6000000000u)};
  Member os9 = stored("");
  os9.Os = 'K';
  os9.Extensions = {crafted::NameExtension("OS9"), crafted::ExtensionUnixTime(123456789)};
  Member level3 = stored("");
  level3.UnixTime = 987654321;
  level3.Extensions = {crafted::NameExtension("L3"), {0x02, crafted::Of("DIR\xff")}};
  Bytes shortSize = crafted::Level23(os9, 2);
  shortSize[23] = 'M';  // the same bytes from another OS: the size is simply wrong
  Bytes wordSize = crafted::Level23(level3, 3);
  wordSize[0] = 8;
  const struct {
    const char* What;
    Bytes Header;
    LzhStatus Status;
    std::string Name, Comment;
    uint64_t Packed, Size;
    int64_t UnixTime;
  } cases[] = {
      {"level 0, comment behind a zero", crafted::Level01(comment, 0), LzhStatus::Ok, "NAME", "a comment", 4, 4, -1},
      {"level 0, OS-9/68k area", crafted::Level01(unixArea, 0), LzhStatus::Ok, "U.TXT", "", 4, 4, 0x20001000},
      {"level 2, 64-bit sizes", crafted::Level23(wide, 2), LzhStatus::Ok, "WIDE", "", 5000000000u, 6000000000u, 0},
      {"level 1, 64-bit sizes: the data's alone", crafted::Level01(wide1, 1), LzhStatus::Ok, "W1", "", 5000000000u,
       6000000000u, -1},
      {"level 2 from OS-9/68k", crafted::Level23(os9, 2), LzhStatus::Ok, "OS9", "", 4, 4, 123456789},
      {"level 2, size two bytes short", shortSize, LzhStatus::BadHeaderSize, "", "", 0, 0, -1},
      {"level 3", crafted::Level23(level3, 3), LzhStatus::Ok, "DIR/L3", "", 4, 4, 987654321},
      {"level 3, word size 8", wordSize, LzhStatus::BadHeaderSize, "", "", 0, 0, -1},
  };
  for (const auto& c : cases) {
    LzhMemberHeader h;
    ASSERT_EQ(ParseLzhMemberHeader(c.Header, h), c.Status) << c.What;
    if (c.Status != LzhStatus::Ok) continue;
    EXPECT_EQ(h.Name, c.Name) << c.What;
    EXPECT_EQ(h.Comment, c.Comment) << c.What;
    EXPECT_EQ(h.PackedSize, c.Packed) << c.What;
    EXPECT_EQ(h.UnpackedSize, c.Size) << c.What;
    EXPECT_EQ(h.UnixTime, c.UnixTime) << c.What;
    EXPECT_EQ(h.HeaderBytes, c.Header.size() - 4) << c.What;  // all but the data
  }
}
