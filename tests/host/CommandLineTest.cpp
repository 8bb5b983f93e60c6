/*
 * Runs ParseCommandLine on sample command lines for one invented tool and checks its status, the
 * options and operands it fills in, and what it prints. Every case goes through Parse, which
 * builds an argv as main would get it and captures both output streams around the call. Status -1
 * means the line was parsed and the tool may go on, 0 that help or the version was printed, and 2
 * that the usage was wrong.
 */
#include "host/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null third field makes an option a plain flag; "DIR" makes it take a value.
const ToolDescription Tool{"demo-tool",
                           "run [-f] [--dir DIR] FILE...",
                           "Does a thing to each FILE.",
                           {{"force", 'f', nullptr, "replace without asking"}, {"dir", 'd', "DIR", "work in DIR"}}};

struct Parsed {
  int Status;
  CommandLine Line;
  std::string Out, Err;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "demo-tool");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until the parser
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is left out of the count passed below, as with main's argc and argv.
  argv.push_back(nullptr);
  Parsed parsed{};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  parsed.Status = ParseCommandLine(Tool, int(args.size()), argv.data(), parsed.Line);
  // Both captures must end here, since googletest allows one capture per stream at a time.
  parsed.Out = testing::internal::GetCapturedStdout();
  parsed.Err = testing::internal::GetCapturedStderr();
  return parsed;
}

TEST(CommandLine, OptionsAndOperandsInAnyOrder) {
  // "out" goes to --dir and not to the operands, and after "--" even "-c" is an operand.
  const Parsed p = Parse({"run", "-f", "a.txt", "--dir", "out", "b.txt", "--", "-c"});
  ASSERT_EQ(p.Status, -1) << p.Err;
  EXPECT_EQ(p.Line.Operands, (std::vector<std::string>{"run", "a.txt", "b.txt", "-c"}));
  EXPECT_TRUE(p.Line.Has("force"));
  EXPECT_EQ(p.Line.Value("dir"), "out");
  EXPECT_TRUE(p.Out.empty());
  EXPECT_TRUE(p.Err.empty());
}

TEST(CommandLine, HelpVersionAndBadUsage) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Stdout;  // a piece of what goes to stdout, or nullptr for nothing
    const char* Stderr;
  } cases[] = {
      {{"--help"}, 0, "usage: demo-tool run [-f] [--dir DIR] FILE...", nullptr},
      {{"x", "-h"}, 0, "--dir DIR", nullptr},
      {{"--version"}, 0, "demo-tool (Kelvane installer tools) ", nullptr},
      {{"--frobnicate"}, 2, nullptr, "demo-tool: unknown option --frobnicate"},
      {{"-z"}, 2, nullptr, "demo-tool: unknown option -z"},
      {{"--dir"}, 2, nullptr, "demo-tool: option --dir needs a value"},
      {{"x", "-d"}, 2, nullptr, "needs a value"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.Args);
    SCOPED_TRACE(c.Args.front());
    EXPECT_EQ(p.Status, c.Status);
    if (c.Stdout)
      EXPECT_NE(p.Out.find(c.Stdout), std::string::npos) << p.Out;
    else
      EXPECT_TRUE(p.Out.empty()) << p.Out;
    if (c.Stderr) {
      // Bad usage must give both the specific complaint and the usage line.
      EXPECT_NE(p.Err.find(c.Stderr), std::string::npos) << p.Err;
      EXPECT_NE(p.Err.find("usage: demo-tool"), std::string::npos) << p.Err;
    } else {
      EXPECT_TRUE(p.Err.empty()) << p.Err;
    }
  }
}

TEST(CommandLine, ParsesAfreshEachTime) {
  // The first call sets "force"; the second must show neither that flag nor the operand "one".
  EXPECT_EQ(Parse({"-f", "one"}).Line.Operands.size(), 1u);
  const Parsed again = Parse({"two", "three"});
  EXPECT_FALSE(again.Line.Has("force"));
  EXPECT_EQ(again.Line.Operands, (std::vector<std::string>{"two", "three"}));
}

}  // namespace
