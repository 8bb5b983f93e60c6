#pragma once
// A small archive made at test time as Unix archivers write it: level-2 headers, a folder
// entry (-lhd-) and a member inside that folder, besides a plain one.

#include <filesystem>
#include <string>
#include <vector>

#include "lzh/Crc16.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhMemberHeader.h"
#include "tests/lzh/LzhTestSupport.h"

namespace kellzhtest {

inline const std::string Kellzh = KELLZH_PATH;

inline std::string Text(const std::filesystem::path& path) {
  auto bytes = lzhtest::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void Put(const std::filesystem::path& path, const std::string& text) {
  lzhtest::WriteBytes(path, lzhtest::Bytes(text));
}

// numbers.txt (packed), sub/ (a folder entry) and sub/inner.txt, each at level 2.
inline std::string Numbers() {
  std::string numbers;
  for (int i = 1; i <= 800; ++i) numbers += std::to_string(i) + "\n";
  return numbers;
}

inline std::vector<uint8_t> FolderArchive() {
  std::vector<uint8_t> archive;
  auto add = [&archive](const std::vector<uint8_t>& bytes) {
    archive.insert(archive.end(), bytes.begin(), bytes.end());
  };
  LzhMemberInput file{"numbers.txt", lzhtest::Bytes(Numbers()), 0, 0, 0x20, true, 2, 660000000};
  add(WriteLzhMember(file));
  LzhMemberHeader folder;
  folder.Method = "-lhd-";
  folder.UnixTime = 660000000;
  folder.Name = "sub/";
  add(WriteLzhLevel2Header(folder));
  LzhMemberInput inner{"sub/inner.txt", lzhtest::Bytes("inner\n"), 0, 0, 0x20, true, 2, 660000000};
  add(WriteLzhMember(inner));
  archive.push_back(0);
  return archive;
}

}  // namespace kellzhtest
