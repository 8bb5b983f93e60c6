// Hostile answers at the directory prompt: each has a defined outcome, and nothing is
// written outside the directory named.

#include <cstdio>

#include "tests/reliability/ReliabilityRig.h"

namespace {

using namespace rel;
using ReliabilityHostileAnswer = ReliabilityTest;

std::vector<std::string> KeysFor(const std::string& answer, bool warned) {
  std::vector<std::string> keys = {answer + "{Enter}"};
  if (warned) keys.insert(keys.end(), {"x", "{Enter}"});
  keys.push_back("Y{Enter}");
  for (int i = 0; i < 8; ++i) keys.push_back("N");
  return keys;
}

TEST_F(ReliabilityHostileAnswer, EveryAnswerHasADefinedOutcome) {
  const std::string longAnswer = "C:\\" + std::string(123, 'A');  // 126 characters
  struct Case {
    const char* Name;
    std::string Answer;  // key text
    std::string Dir;     // TargetDir afterwards
    std::string Outcome;
    bool Warned = false;    // "400k free disk space required" and a new prompt, then the default
    std::string Real = "";  // the directory as DOS names it, when not Dir
  } cases[] = {
      // DOS cuts a long name to 8.3: the first 79 characters name C:\AAAAAAAA.
      {"126 characters", longAnswer, "C:\\" + std::string(76, 'A'), "complete", false, "C:\\AAAAAAAA"},
      {"a run of backslashes", "C:\\" + std::string(8, 'B') + std::string(68, '\\'),
       "C:\\BBBBBBBB" + std::string(68, '\\'),
       // 92 characters: row 24 shows the first 80, "Hit any key" covers the rest on row 25.
       "stop: " + ("Can`t create C:\\BBBBBBBB" + std::string(68, '\\')).substr(0, 80)},
      {"control characters are dropped", "C:\\K{Ctrl-B}E{Tab}L{Ctrl-Z}", "C:\\KEL", "complete"},
      {"Esc starts the line again", "XYZ{Esc}D:\\KEL", "D:\\KEL", "complete"},
      {"bytes above 127", "C:\\K\xE9L\xFF", "C:\\K\xE9L\xFF", "complete"},
      {"star", "C:\\*", "C:\\*", "stop: Can`t create C:\\*"},
      {"question mark", "C:\\K?L", "C:\\K?L", "stop: Can`t create C:\\K?L"},
      {"CON", "CON", "C:\\DOWNLOAD\\CON", "stop: Can`t create C:\\DOWNLOAD\\CON"},
      {"NUL", "C:\\NUL", "C:\\NUL", "stop: Can`t create C:\\NUL"},
      {"drive past Z:", "[:\\KEL", "C:\\KEL", "complete", true},
      {"drive before A:", "@:\\KEL", "@:\\KEL", "stop: Can`t create @:\\KEL"},
      {"absent drive", "Q:\\KEL", "C:\\KEL", "complete", true},
      {"drive 1", "1:\\KEL", "C:\\KEL", "complete", true},
      {"a path through a file", "C:\\DOWNLOAD\\KELSW.EXE\\SUB", "C:\\DOWNLOAD\\KELSW.EXE\\SUB",
       "stop: Can`t create C:\\DOWNLOAD\\KELSW.EXE\\SUB"},
      {"a file's name", "C:\\DOWNLOAD\\KELSW.EXE", "C:\\DOWNLOAD\\KELSW.EXE",
       "stop: Can`t create C:\\DOWNLOAD\\KELSW.EXE"},
      {"missing parent", "C:\\NEW\\SUB", "C:\\NEW\\SUB", "stop: Can`t create C:\\NEW\\SUB"},
      {"the starting directory", "", "C:\\DOWNLOAD", "complete"},
      {"the root", "C:\\", "C:\\", "complete"},
      {"another drive's current directory", "d:", "D:\\", "complete"},
      {"dots", "C:\\DOS\\..\\..\\KEL\\.", "C:\\KEL", "complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PrepareMachine(Scene::FirstInstall);
    const std::string real = c.Real.empty() ? c.Dir : c.Real;
    RegisterExtractor(real);
    const Files before = AllFiles();
    const Outcome o = RunInstaller(KeysFor(c.Answer.empty() ? "C:\\DOWNLOAD" : c.Answer, c.Warned));
    std::printf("%-36s -> %-24s %s\n", c.Name, o.MasterDir.c_str(), o.Summary().c_str());
    EXPECT_EQ(o.Summary(), c.Outcome) << o.Screen.Dump();
    EXPECT_EQ(o.MasterDir, c.Dir);
    if (c.Warned) {
      EXPECT_TRUE(o.Showed("400k free disk space required on drive " + c.Answer.substr(0, 1)));
    }
    ExpectSafe(before, o, real, c.Name);
  }
}

}  // namespace
