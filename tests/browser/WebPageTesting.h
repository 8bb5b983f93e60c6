// What the tests of kelbuild web's folder share: reading what stands in a folder, and a
// scratch folder for each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kelbuild/WebPage.h"

namespace fs = std::filesystem;

inline Bytes Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline const WebPageSources Sources = {PAGE_DIR, EMULATORS_DIR, HELPER};

// Every file below a folder (its path there -> content).
inline std::map<std::string, Bytes> Tree(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = Read(entry.path());
  return files;
}

// Everything below a folder, of every kind: a file's content, "folder" for a folder and
// "-> TARGET" for a symbolic link (never followed).
inline std::map<std::string, std::string> Everything(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_symlink()) {
      found[path] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[path] = "folder";
    } else {
      const Bytes bytes = Read(entry.path());
      found[path] = std::string(bytes.begin(), bytes.end());
    }
  }
  return found;
}

// What stands at a path: a folder's files, or a file's content under "".
inline std::map<std::string, Bytes> Snapshot(const fs::path& at) {
  if (fs::is_directory(at)) return Tree(at);
  return {{"", Read(at)}};
}

class WebPageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(EMULATORS_DIR) / "wdosbox.wasm"))
      GTEST_SKIP() << "no npm packages in " << EMULATORS_DIR << " (scripts/setup)";
    if (!fs::exists(HELPER)) GTEST_SKIP() << "no " << HELPER << " (nasm builds it)";
    top_ = fs::path(::testing::TempDir()) / ("webpage-" + std::to_string(getpid()));
    fs::remove_all(top_);
    fs::create_directories(top_);
    out_ = top_ / "site";
  }
  void TearDown() override { fs::remove_all(top_); }
  // What the folder beside the page holds: the page alone, no half-made folder.
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path top_, out_;
};
