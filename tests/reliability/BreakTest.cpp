// Ctrl-Break at every key wait and at every DOS call of an installation.

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "tests/reliability/ReliabilityRig.h"

namespace {

using namespace rel;
using BreakTest = ReliabilityTest;

// The nth of the baseline call that matches, for SimFailCall.
int NthOf(Scene scene, std::function<bool(const SimCall&)> match) {
  PrepareMachine(scene);
  (void)RunInstaller();
  for (const SimCall& c : SimTrace())
    if (match(c)) return c.Nth;
  ADD_FAILURE() << "no such call";
  return 0;
}

std::function<bool(const SimCall&)> Call(uint8_t function, std::string path, int depth = 0) {
  return [=](const SimCall& c) { return c.Function == function && c.Path == path && c.Depth == depth; };
}

// Every file of the master directory is whole, and the members there are the first ones of
// the archive (or the earlier files): nothing half written, nothing beyond where it stopped.
void ExpectWholeFiles(const Files& before, Scene scene, const std::string& context, bool inOrder = true) {
  SCOPED_TRACE(context);
  const Distribution& d = RealDist();
  const Files after = AllFiles();
  const auto now = [&](const std::string& name) { return after.find("C:\\KEL\\" + name); };
  if (now("KELSW.EXE") != after.end()) {
    const std::string& bytes = now("KELSW.EXE")->second.Bytes;
    const uint32_t self = Le32(d.Bytes, d.TableAt + 8);
    std::string patched = d.Bytes;
    patched.replace(self + 6, 40, bytes.size() >= self + 46 ? bytes.substr(self + 6, 40) : "");
    EXPECT_TRUE(bytes == d.Bytes || (bytes.size() == d.Bytes.size() && bytes == patched) ||
                (scene == Scene::OverEarlier && bytes == before.at("C:\\KEL\\KELSW.EXE").Bytes))
        << "KELSW.EXE half copied";
  }
  if (now("KEL_INST.EXE") != after.end()) {
    EXPECT_TRUE(now("KEL_INST.EXE")->second.Bytes == d.Bytes.substr(d.PayloadOffset)) << "KEL_INST.EXE half written";
  }
  if (scene == Scene::FirstInstall && inOrder) {
    bool gap = false;
    for (const Member& m : d.Members) {
      const bool there = now(m.Name) != after.end();
      EXPECT_FALSE(there && gap) << m.Name << " unpacked after a member that is missing";
      gap = gap || !there;
    }
  }
}

TEST_F(BreakTest, AtEveryKeyWaitEndsWith255AndTheWorkBeforeIt) {
  const int kelOpen =
      NthOf(Scene::FirstInstall, [](const SimCall& c) { return c.Function == 0x3D && c.Name == "kel.exe"; });
  const int selfOpen =
      NthOf(Scene::FirstInstall, [](const SimCall& c) { return c.Function == 0x3D && c.Name == "kelsw.exe"; });
  const int kelWrite = NthOf(Scene::FirstInstall, Call(0x40, "C:\\KEL\\KEL.EXE"));
  const int selfWrite = NthOf(Scene::FirstInstall, [](const SimCall& c) {
    return c.Function == 0x40 && c.Path == "C:\\KEL\\KELSW.EXE" && c.Value == 40;
  });
  const std::vector<std::string> toCopy = {"{Enter}", "Y{Enter}", "{Break}"};
  struct Case {
    const char* Wait;
    Scene Where;
    std::function<void()> Fault;
    std::vector<std::string> Keys;
    std::string Screen;             // where "^C" shows
    std::vector<const char*> Made;  // files the master directory holds afterwards
    std::string Outcome = "^C 255";
  } cases[] = {
      {"directory prompt", Scene::FirstInstall, [] {}, {"{Break}"}, "name? (Default=C:\\KEL): ^C", {}},
      {"directory prompt, typed text", Scene::FirstInstall, [] {}, {"D:\\KE{Break}"}, "D:\\KE^C", {}},
      {"colour question", Scene::FirstInstall, [] {}, {"{Enter}", "{Break}"}, "(Y/N) ^C", {}},
      {"colour question, typed text", Scene::FirstInstall, [] {}, {"{Enter}", "ye{Break}"}, "(Y/N) ye^C", {}},
      {"free space warning",
       Scene::FirstInstall,
       [] {},
       {"A:\\KEL{Enter}", "{Break}"},
       "Hit any key to continue...^C",
       {}},
      {"not in the current directory",
       Scene::FirstInstall,
       [] { SimSetCurrentDir("C:\\DOS"); },
       {"{Break}"},
       "Hit any key to continue...^C",
       {}},
      {"can't create",
       Scene::FirstInstall,
       [] {},
       {"C:\\NEW\\SUB{Enter}", "{Break}"},
       "Hit any key to continue...^C",
       {}},
      {"copy not successful",
       Scene::FirstInstall,
       [] { SimFailCall(0x3C, 1, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {}},
      {"unable to begin unpacking",
       Scene::FirstInstall,
       [] { SimFailCall(0x3C, 2, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {"KELSW.EXE"}},
      {"unable to unpack files",
       Scene::FirstInstall,
       [] { SimFailCall(0x4B, 1, 8); },
       toCopy,
       "Hit any key to continue...^C",
       {"KELSW.EXE", "KEL_INST.EXE"}},
      {"incompatible KEL.EXE",
       Scene::FirstInstall,
       [=] { SimFailCall(0x3D, kelOpen, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {"KELSW.EXE", "DORVENAL.EXE", "README.KEL", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"}},
      {"incompatible KELSW.EXE",
       Scene::FirstInstall,
       [=] { SimFailCall(0x3D, selfOpen, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"}},
      {"unable to configure KEL.EXE",
       Scene::FirstInstall,
       [=] { SimFailCall(0x40, kelWrite, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {"KELSW.EXE", "DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"}},
      {"unable to configure KELSW.EXE",
       Scene::FirstInstall,
       [=] { SimFailCall(0x40, selfWrite, 5); },
       toCopy,
       "Hit any key to continue...^C",
       {"KELSW.EXE", "DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"}},
      // The extractor ends itself with 255; the installer then stops as after any failed run.
      {"overwrite question KEL.MNU",
       Scene::OverEarlier,
       [] {},
       {"{Enter}", "Y{Enter}", "{Break}", "x"},
       "KEL.MNU Overwrite [Y/N] ^C",
       {},
       "stop: Unable to unpack files"},
      {"overwrite question KEL.XQT",
       Scene::OverEarlier,
       [] {},
       {"{Enter}", "Y{Enter}", "N", "y", "{Break}", "x"},
       "KEL.XQT Overwrite [Y/N] ^C",
       {},
       "stop: Unable to unpack files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Wait);
    PrepareMachine(c.Where);
    c.Fault();
    const Files before = AllFiles();
    const Outcome o = RunInstaller(c.Keys);
    EXPECT_EQ(o.Summary(), c.Outcome) << o.Screen.Dump();
    EXPECT_TRUE(o.Screen.Contains(c.Screen)) << o.Screen.Dump();
    ExpectSafe(before, o, "C:\\KEL", c.Wait);
    ExpectWholeFiles(before, c.Where, c.Wait, false);
    if (c.Where == Scene::FirstInstall) {
      std::set<std::string> made, expected(c.Made.begin(), c.Made.end());
      if (SimFind("C:\\KEL"))
        for (const std::string& name : SimDirNames("C:\\KEL")) made.insert(name);
      EXPECT_EQ(made, expected);
    } else {
      ASSERT_EQ(o.Run.Children.size(), 1u);
      EXPECT_EQ(o.Run.Children[0].End, SimEnd::CtrlC);
      EXPECT_EQ(o.Run.Children[0].ExitCode, 255);
      EXPECT_FALSE(SimFileExists("C:\\KEL\\KEL_INST.EXE"));
    }
  }
  // Nothing made at the prompt, the directory alone at the colour question.
  PrepareMachine(Scene::FirstInstall);
  (void)RunInstaller({"{Break}"});
  EXPECT_FALSE(SimFind("C:\\KEL"));
  PrepareMachine(Scene::FirstInstall);
  (void)RunInstaller({"{Enter}", "{Break}"});
  EXPECT_TRUE(SimFind("C:\\KEL") && SimFind("C:\\KEL")->Directory);
}

// A break pressed while any DOS call of the run is under way: the program that hooked it
// ends with 255 at its next screen write or key read; the extractor's end stops the
// installation. Only a break after a program's last write is lost with it.
TEST_F(BreakTest, DuringEveryDosCallEndsAtTheNextWrite) {
  struct Row {
    size_t First = 0, Last = 0;
    int Count = 0;
  };
  std::map<std::tuple<Scene, std::string, std::string>, Row> rows;  // stage, outcome + where
  int runs = 0;
  for (Scene scene : {Scene::FirstInstall, Scene::OverEarlier}) {
    PrepareMachine(scene);
    ASSERT_EQ(RunInstaller().Summary(), "complete");
    const std::vector<SimCall> trace = SimTrace();
    const std::vector<Stage> stages = Stages(trace);
    // A break after a program's last screen write has nothing to act on it: the extractor
    // writes through DOS, the installer through the BIOS, last the closing lines, then 4Ch.
    size_t lastExtractorWrite = 0;
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].Function == 0x40 && trace[i].Path.empty() && trace[i].Depth == 1) lastExtractorWrite = i;
    for (size_t i = 0; i < trace.size(); ++i) {
      PrepareMachine(scene);
      const Files before = AllFiles();
      SimBreakAtCall(i + 1);
      const Outcome o = RunInstaller();
      ++runs;
      const SimCall& call = trace[i];
      const std::string context =
          std::string(SceneName(scene)) + " break at call " + std::to_string(i) + " (" + StageName(stages[i]) + ")";
      std::string expected = "^C 255";
      // At its exit the extractor has put the vectors back: the installer's hook takes it.
      if (call.Depth == 1 && call.Function != 0x4C)
        expected = i > lastExtractorWrite ? "complete" : "stop: Unable to unpack files";
      if (call.Depth == 0 && call.Function == 0x4C) expected = "complete";
      EXPECT_EQ(o.Summary(), expected) << context << "\n" << o.Screen.Dump();
      if (expected == "stop: Unable to unpack files" && !o.Run.Children.empty()) {
        EXPECT_EQ(o.Run.Children[0].ExitCode, 255) << context;
      }
      ExpectSafe(before, o, "C:\\KEL", context);
      ExpectWholeFiles(before, scene, context);
      // Where the program acted on it: the text in front of "^C".
      std::string where;
      const int row = o.Screen.FindRow("^C");
      if (row >= 0) {
        where = o.Screen.Row(row);
        where = where.substr(0, where.find("^C"));
        for (int up = row - 1; where.empty() && up >= 0; --up)
          if (!o.Screen.Row(up).empty()) where = "below: " + o.Screen.Row(up);
        if (where.size() > 34) where = where.substr(0, 31) + "...";
      }
      Row& r = rows[{scene, StageName(stages[i]), o.Summary() + (where.empty() ? "" : " at \"" + where + "\"")}];
      if (!r.Count) r.First = i;
      r.Last = i;
      ++r.Count;
    }
  }
  std::vector<std::pair<std::pair<int, size_t>, std::string>> lines;
  for (const auto& [key, r] : rows) {
    char line[300];
    std::snprintf(line, sizeof line, "%-5s %-15s calls %3zu-%-3zu (%3d)  %s", SceneName(std::get<0>(key)),
                  std::get<1>(key).c_str(), r.First, r.Last, r.Count, std::get<2>(key).c_str());
    lines.push_back({{int(std::get<0>(key)), r.First}, line});
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) std::printf("%s\n", line.second.c_str());
  std::printf("Ctrl-Break at every DOS call: %d runs\n", runs);
}

}  // namespace
