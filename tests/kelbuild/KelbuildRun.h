#pragma once
// kelbuild run as its users run it, from the tests: a scratch folder, the command with
// its output and status, and a build of a product folder.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/PayloadTesting.h"
#include "tests/support/TempDir.h"

namespace kelbuildtest {

using ::TempDir;

namespace fs = std::filesystem;
using namespace payloadtest;

inline const fs::path Kelbuild = KELBUILD;

struct Ran {
  int Status = -1;
  std::string Out, Err;
};

inline std::string Quote(const fs::path& p) {
  std::string quoted = "'";
  for (char c : p.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Runs `program` with `args` (already quoted where needed), stdout and stderr apart. A
// program that hangs (on a FIFO, say) is stopped after five minutes: status 124.
inline Ran Start(const fs::path& program, const TempDir& dir, const std::string& args) {
  const fs::path out = dir.Path / "stdout", err = dir.Path / "stderr";
  const std::string command =
      "timeout 300 " + Quote(program) + " " + args + " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  const int status = std::system(command.c_str());
  Ran r;
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Out = ReadText(out);
  r.Err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

inline Ran Kel(const TempDir& dir, const std::string& args) { return Start(Kelbuild, dir, args); }

// A build with the stand-in product's fixed member date, as the build tree makes it.
inline std::string BuildArgs(const fs::path& product, const fs::path& output, const fs::path& report = {}) {
  return "build --date " STAND_IN_DATE " " + Quote(INSTALLER_IMAGE) + " " + Quote(EXTRACTOR_IMAGE) + " " +
         Quote(product) + " " + Quote(output) + (report.empty() ? "" : " " + Quote(report));
}

// A copy of the stand-in product in `folder`.
inline void CopyProduct(const fs::path& from, const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : ProductMembers) fs::copy_file(from / name, folder / name);
}

}  // namespace kelbuildtest
