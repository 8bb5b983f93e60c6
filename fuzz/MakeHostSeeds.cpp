// Writes seeds for the host reader's fuzz target into a folder: archives of each header
// level as other archivers write them (names, folders, Unix times, header CRCs), one behind
// a program's bytes, and the small damaged headers that found faults before.
//
//   lzh_host_fuzz_seeds FOLDER

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/LittleEndian.h"
#include "lzh/Crc16.h"
#include "lzh/Lh1Encoder.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhMemberHeader.h"

namespace {

using Bytes = std::vector<uint8_t>;

const ToolDescription Tool{
    "lzh_host_fuzz_seeds", "FOLDER", "Writes archives of header levels 0, 1 and 2 into FOLDER as fuzz seeds.", {}};

Bytes Text(size_t size) {
  Bytes b;
  for (uint32_t s = 7; b.size() < size;) {
    s = s * 1103515245u + 12345u;
    const char* words[] = {"folder ", "member ", "header ", "level\n", "data "};
    for (const char* w = words[(s >> 16) % 5]; *w && b.size() < size; ++w) b.push_back(uint8_t(*w));
  }
  return b;
}

// A level-1 member: the name in the base header, a directory and a Unix time as
// extensions counted in the packed size.
Bytes Level1Member(const std::string& directory, const std::string& name, const Bytes& data) {
  const Bytes packed = Lh1Encode(data);
  Bytes ext;
  auto extension = [&ext](uint8_t type, const Bytes& body) {
    AppendLe16(ext, uint16_t(3 + body.size()));
    ext.push_back(type);
    ext.insert(ext.end(), body.begin(), body.end());
  };
  Bytes dir(directory.begin(), directory.end());
  for (uint8_t& c : dir)
    if (c == '/') c = 0xFF;
  extension(0x02, dir);
  extension(0x54, {0x80, 0x3a, 0x57, 0x27});
  AppendLe16(ext, 0);
  // ext starts with the first extension's size, which sits at the end of the base header.
  Bytes h(22 + name.size(), 0);
  const uint32_t packedSize = uint32_t(packed.size() + ext.size() - 2);
  h[0] = uint8_t(22 + name.size() + 5 - 2);
  const char* method = "-lh1-";
  for (int i = 0; i < 5; ++i) h[2 + i] = uint8_t(method[i]);
  WriteLe32(h, 7, packedSize);
  WriteLe32(h, 11, uint32_t(data.size()));
  h[15] = 0x00, h[16] = 0x60, h[17] = 0x85, h[18] = 0x15, h[19] = 0x20, h[20] = 1;
  h[21] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), h.begin() + 22);
  AppendLe16(h, Crc16Update(0, data.data(), uint32_t(data.size())));
  h.push_back('U');
  h.insert(h.end(), ext.begin(), ext.end());
  uint8_t sum = 0;
  for (size_t i = 2; i < size_t(h[0]) + 2; ++i) sum = uint8_t(sum + h[i]);
  h[1] = sum;
  h.insert(h.end(), packed.begin(), packed.end());
  return h;
}

Bytes Level2Member(const std::string& name, const Bytes& data, bool store) {
  const Bytes packed = store ? data : Lh1Encode(data);
  LzhMemberHeader header;
  header.Method = store ? "-lh0-" : "-lh1-";
  header.PackedSize = uint32_t(packed.size());
  header.UnpackedSize = uint32_t(data.size());
  header.UnixTime = 660000000;
  header.Crc = Crc16Update(0, data.data(), uint32_t(data.size()));
  header.Name = name;
  Bytes b = WriteLzhLevel2Header(header);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() != 1) return UsageError(Tool, "one folder, please");
  const std::filesystem::path folder = line.Operands[0];
  std::filesystem::create_directories(folder);
  const Bytes level0 =
      WriteLzhArchive(std::vector<LzhMemberInput>{{"README.TXT", Text(3000), 0x6000, 0x1585, 0x20, false},
                                                  {"EMPTY", {}, 0x6000, 0x1585, 0x20, true},
                                                  {"ONE.BIN", {0x99}, 0x1234, 0x2345, 0x21, true}});
  Bytes level1 = Level1Member("sub/deeper", "a.txt", Text(2000));
  const Bytes more1 = Level1Member("", "b.txt", Text(100));
  level1.insert(level1.end(), more1.begin(), more1.end());
  level1.push_back(0);
  Bytes level2 = Level2Member("sub/inner.txt", Text(2500), false);
  const Bytes stored = Level2Member("raw.bin", Text(300), true);
  level2.insert(level2.end(), stored.begin(), stored.end());
  level2.push_back(0);
  Bytes program(600, 0x90);
  program[0] = 'M', program[1] = 'Z';
  program.insert(program.end(), level2.begin(), level2.end());
  // A level-0 header whose name runs past its 25 bytes.
  const Bytes longName = {0x17, 0xb8, '-', 'l',  'h',  '0',  '-',  0,    0,    0,   0, 0, 0,
                          0,    0,    0,   0x60, 0x85, 0x15, 0x20, 0x00, 0xff, 'A', 0, 0};
  const struct {
    const char* Name;
    const Bytes& Data;
  } seeds[] = {{"level0.lzh", level0},
               {"level1.lzh", level1},
               {"level2.lzh", level2},
               {"behind-program.exe", program},
               {"long-name.lzh", longName}};
  for (const auto& seed : seeds) {
    // Each seed is only worth its place if the reader takes it (the damaged one aside).
    const LzhListing listing = ListLzhArchive(seed.Data);
    if (&seed.Data != &longName && (listing.Status != LzhStatus::Ok || listing.Entries.empty())) {
      std::fprintf(stderr, "lzh_host_fuzz_seeds: %s does not read back\n", seed.Name);
      return 1;
    }
    if (Status written = WriteFile(folder / seed.Name, seed.Data); !written) {
      std::fprintf(stderr, "lzh_host_fuzz_seeds: %s\n", written.Message().c_str());
      return 1;
    }
  }
  return 0;
}
