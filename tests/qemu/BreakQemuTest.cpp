// Ctrl-Break and Ctrl-C typed on the keyboard (QEMU's sendkey, through SeaBIOS's keyboard
// interrupt), with the DOS's own break handling around the installer (FreeDOS and MS-DOS
// 4.00 alike). A Ctrl-Break ends
// the installer (or the extractor) with "^C" and exit code 255; the break it took is not
// left behind for DOS: the BIOS break flag is clear afterwards, FreeCOM raises no second
// Ctrl-C in the batch file that started the rig, and the batch goes on to its end. Every
// key is read through INT 16h, so a Ctrl-C typed is a key like another one (03h), which
// the prompt and the extractor's question pass over, and DOS never sees it.

#include <string>
#include <vector>

#include "tests/qemu/QemuSupport.h"

using namespace e2e;
using namespace qemutest;

namespace {

const std::string Prompt = "K.E.L. master directory name? (Default=C:\\KEL):";
const std::string Question = "(XXXX) <--- Can you see 4 X`s? (Y/N)";

struct KeyStep {
  std::string Shown;              // on the screen first
  std::vector<std::string> Keys;  // sendkey names
};

struct BreakCase {
  const char* Name;
  bool BreakOn;  // BREAK ON in AUTOEXEC.BAT
  bool Second;   // the master directory holds the user's KEL.MNU: the extractor asks
  std::vector<KeyStep> Steps;
  int ExitCode;
  int Row;  // 1-based, of the final screen
  std::string Shown;
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.Name; }

class BreakQemuTest : public DosTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakQemuTest, EndsAsTheStageSays) {
  const BreakCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run);
  if (c.Second) run.Write('C', "KEL\\KEL.MNU", "the user's menu\r\n");
  if (c.BreakOn) run.DosLine("BREAK ON");
  run.BiosKeys();
  for (const KeyStep& step : c.Steps) {
    std::vector<std::string> commands;
    for (const std::string& key : step.Keys) commands.push_back("sendkey " + key);
    run.OnScreen(step.Shown, commands);
  }
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_EQ(r.HostStepsDone, int(c.Steps.size()));
  EXPECT_EQ(r.ExitCode(), c.ExitCode);
  EXPECT_EQ(r.EmulatorStatus, 1) << "the batch file did not reach QUIT.COM";
  EXPECT_EQ(r.BiosBreakFlag & 0x80, 0) << "a Ctrl-Break is left pending for DOS";
  EXPECT_FALSE(r.DefaultCtrlC);
  EXPECT_EQ(r.VectorsChanged, 0);
  EXPECT_EQ(DosPromptShown(r), "");
  EXPECT_EQ(Row(r.Screen, c.Row), c.Shown);
  if (c.Second) {
    EXPECT_EQ(run.Read('C', "KEL\\KEL.MNU"), "the user's menu\r\n");
  }
  if (c.ExitCode == 255) {
    EXPECT_FALSE(run.Read('C', "KEL\\KELSW.EXE"));
  }
}

const std::vector<KeyStep> ToTheExtractor = {{Prompt, {"ret"}}, {Question, {"y", "ret"}}};
std::vector<KeyStep> ToTheExtractorThen(std::vector<KeyStep> more) {
  std::vector<KeyStep> steps = ToTheExtractor;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BreakQemuTest,
    ::testing::Values(
        BreakCase{"CtrlBreakAtThePrompt", false, false, {{Prompt, {"c", "ctrl-pause"}}}, 255, 8, Prompt + " c^C"},
        BreakCase{"CtrlBreakAtThePromptBreakOn", true, false, {{Prompt, {"c", "ctrl-pause"}}}, 255, 8, Prompt + " c^C"},
        // Ctrl-C is passed over; the Ctrl-Break after it ends the run.
        BreakCase{"CtrlCAtThePromptBreakOn",
                  true,
                  false,
                  {{Prompt, {"c", "ctrl-c", "d"}}, {Prompt + " cd", {"ctrl-pause"}}},
                  255,
                  8,
                  Prompt + " cd^C"},
        BreakCase{"CtrlBreakAtTheQuestion",
                  false,
                  false,
                  {{Prompt, {"ret"}}, {Question, {"ctrl-pause"}}},
                  255,
                  10,
                  Question + " ^C"},
        BreakCase{"CtrlBreakAtTheQuestionBreakOn",
                  true,
                  false,
                  {{Prompt, {"ret"}}, {Question, {"ctrl-pause"}}},
                  255,
                  10,
                  Question + " ^C"},
        // In the extractor: it ends with 255, the installer stops with its message.
        BreakCase{
            "CtrlBreakAtTheExtractorsQuestionBreakOn", true, true,
            ToTheExtractorThen({{"KEL.MNU Overwrite [Y/N]", {"ctrl-pause"}}, {"Unable to unpack files", {"ret"}}}), 0,
            21, "KEL.MNU Overwrite [Y/N] ^C"},
        BreakCase{"CtrlCAtTheExtractorsQuestionBreakOn", true, true,
                  ToTheExtractorThen({{"KEL.MNU Overwrite [Y/N]", {"ctrl-c", "n"}}}), 0, 24,
                  "Type KEL to execute the Kelvane system"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
