// The build step that turns a text source into a product text file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Result is compared only when Accepted is true; refused sources leave it empty.
struct Conversion {
  const char* What;
  std::string Source;
  bool Accepted;
  std::string Result;
};

// Runs the step on the source; the result, or nothing when the step fails.
bool Convert(const std::string& source, std::string& result) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("dostext-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "IN.TXT", out = dir / "OUT.TXT";
  // An output left from before must not be read as the result of a step that failed.
  fs::remove(out);
  // The temporary stream closes at the end of this statement, so the file is complete before CMake
  // starts. Binary mode keeps the line ends under test as given.
  std::ofstream(in, std::ios::binary) << source;
  // CMake takes -D definitions for a script only when they come before -P.
  const std::string command = std::string("\"") + CMAKE_PROGRAM + "\" -DIN=" + in.string() + " -DOUT=" + out.string() +
                              " -P \"" + DOS_TEXT_SCRIPT + "\" >/dev/null 2>&1";
  const bool ok = std::system(command.c_str()) == 0;
  std::ifstream read(out, std::ios::binary);
  // When the step wrote no file the stream is not open, and the result becomes empty.
  result.assign(std::istreambuf_iterator<char>(read), {});
  fs::remove_all(dir);
  return ok;
}

TEST(DosText, GivesCrLfLineEndsAndRefusesWhatDosCannotShow) {
  const Conversion cases[] = {
      {"LF lines", "one\ntwo\n", true, "one\r\ntwo\r\n"},
      {"CR LF lines kept", "one\r\ntwo\r\n", true, "one\r\ntwo\r\n"},
      {"mixed", "one\r\ntwo\nthree\n", true, "one\r\ntwo\r\nthree\r\n"},
      {"last line end added", "one\ntwo", true, "one\r\ntwo\r\n"},
      {"brackets and semicolons", "[Copy to]\n; a;b\n", true, "[Copy to]\r\n; a;b\r\n"},
      {"byte above 127", "caf\xE9\n", false, ""},
      {"tab", "a\tb\n", false, ""},
      {"Ctrl-Z", "end\n\x1A", false, ""},
      {"lone CR", "a\rb\n", false, ""},
  };
  for (const Conversion& c : cases) {
    std::string result;
    EXPECT_EQ(Convert(c.Source, result), c.Accepted) << c.What;
    if (c.Accepted) {
      EXPECT_EQ(result, c.Result) << c.What;
    }
  }
}

}  // namespace
