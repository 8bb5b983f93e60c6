// The host's reader of header levels 0 to 2 on headers that lie about their own sizes:
// it reads nothing past the bytes it is given.

#include "lzh/LzhMemberHeader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace

TEST(LzhMemberHeader, NameLongerThanItsHeaderIsRefusedUnread) {
  // The 25-byte file from the field: a level-0 header of 25 bytes that claims a name of 255.
  const std::vector<uint8_t> field = {0x17, 0xb8, '-',  'l',  'h',  '0',  '-',  0,    0,    0,    0,    0,   0,
                                      0,    0,    0,    0x60, 0x85, 0x15, 0x20, 0x00, 0xff, 'A',  0,    0};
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
