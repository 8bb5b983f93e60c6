// Every file, directory and execute operation of a complete installation, failed in turn
// with each fault that fits it; the outcome each time is the one its stage defines.

#include <cstdio>
#include <algorithm>
#include <map>
#include <tuple>
#include <set>
#include <sstream>

#include "tests/reliability/ReliabilityRig.h"

namespace {

using namespace rel;
using ReliabilityMatrix = ReliabilityTest;

enum class Kind { Error, ShortRead, DiskFull };
struct Fault {
  Kind What;
  uint16_t Code = 0;
  std::string Label() const {
    if (What == Kind::ShortRead) return Code ? "short read" : "read 0";
    if (What == Kind::DiskFull) return "disk full";
    if (Code == 150) return "crit 150";  // write-protected
    if (Code == 152) return "crit 152";  // not ready
    if (Code == 0xFFFF) return "no answer";
    return "error " + std::to_string(Code);
  }
};

// The faults that fit a call.
std::vector<Fault> FaultsFor(const SimCall& call) {
  const auto errors = [](std::initializer_list<uint16_t> codes) {
    std::vector<Fault> faults;
    for (uint16_t c : codes) faults.push_back({Kind::Error, c});
    return faults;
  };
  switch (call.Function) {
    case 0x36:
      return errors({0xFFFF});
    case 0x39:
      return errors({5, 3, 150, 152});
    case 0x3B:
      return errors({3, 152});
    case 0x3C:
      return errors({5, 4, 150, 152});
    case 0x3D:
      return errors({2, 5, 4, 152});
    case 0x3E:
      return errors({6, 150, 152});
    case 0x3F: {
      std::vector<Fault> faults = errors({5, 152});
      if (call.Value > 1) faults.push_back({Kind::ShortRead, uint16_t(call.Value / 2)});
      if (call.Value > 0) faults.push_back({Kind::ShortRead, 0});
      return faults;
    }
    case 0x40: {
      std::vector<Fault> faults = errors({5, 150, 152});
      faults.push_back({Kind::DiskFull});
      return faults;
    }
    case 0x41:
      return errors({5, 150, 152});
    case 0x42:
      return errors({6});
    case 0x47:
      return errors({15});
    case 0x4B:
      return errors({8, 11, 152});
    // In the extractor "no such file" is what the search answers anyway, or a lie.
    case 0x4E:
      return call.Depth ? errors({152}) : errors({18, 152});
    case 0x57:
      return call.Sub == 0 ? errors({6}) : errors({6, 150, 152});
  }
  return {};
}

bool InMatrix(const SimCall& call) {
  if (call.Function == 0x40 && call.Path.empty()) return false;  // the screen
  return !FaultsFor(call).empty();
}

const std::string CopyStop = "stop: Copy NOT successful; installation halted";
const std::string Complete = "complete";
const std::string Unpack = "stop: Unable to unpack files";
const std::string SelfStop = "stop: KELSW.EXE is damaged or incomplete; copy it again";

// The extractor reads its MZ header and each member header after a seek, the data in blocks.
bool HeaderRead(const std::vector<SimCall>& trace, size_t i) {
  for (size_t k = i; k-- > 0;) {
    const SimCall& c = trace[k];
    if (c.Function == 0x1A || c.Function == 0x4E || (c.Function == 0x40 && c.Path.empty())) continue;
    return c.Function == 0x3D || c.Function == 0x42 || (c.Function == 0x3F && c.Value == 1);
  }
  return false;
}

// What the stage's failure table says for this call and fault.
std::string Expected(Stage stage, const std::vector<SimCall>& trace, size_t i, const Fault& f, Scene scene) {
  const SimCall& c = trace[i];
  const bool stamp = c.Function == 0x57, readZero = f.What == Kind::ShortRead && f.Code == 0,
             shortRead = f.What == Kind::ShortRead && f.Code > 0;
  switch (stage) {
    case Stage::SelfLookup:
      // Without the current directory the full path is C:\KELSW.EXE, which is not there:
      // the self-check cannot read it and judges nothing; the installer copy cannot either.
      return c.Function == 0x4E ? "stop: KELSW.EXE must be in the current directory" : CopyStop;
    // Only a file read to its end is judged: a read of nothing is its end, come too early;
    // a short read is read on; a failed open, read or close leaves the run to go on.
    case Stage::SelfCheck:
      return readZero ? SelfStop : Complete;
    case Stage::MasterDir:
      if (c.Function == 0x36) return Complete;  // D:\KEL as default, or a warning and a new prompt
      if (c.Function == 0x39 && scene == Scene::OverEarlier) return Complete;  // it exists
      return "stop: Can`t create C:\\KEL";
    case Stage::InstallerCopy:
    case Stage::PayloadCopy: {
      const bool source = c.Function == 0x3E &&
                          c.Path == (stage == Stage::InstallerCopy ? "C:\\DOWNLOAD\\KELSW.EXE" : "C:\\KEL\\KELSW.EXE");
      if (c.Function == 0x47 || source || stamp || shortRead) return Complete;
      if (readZero) return Unpack;  // the copy ends early: the extractor finds its archive cut
      return stage == Stage::InstallerCopy ? CopyStop : "stop: Unable to begin unpacking";
    }
    // Whatever fails while the written extractor is checked, it is not run.
    case Stage::PayloadCheck:
      return Unpack;
    case Stage::Erase:
    case Stage::EraseExtractor:
      return Complete;
    case Stage::Exec:
      return Unpack;
    case Stage::Extractor:
      if (stamp) return Complete;
      // A member not found is unpacked; a failed search stops before the user's file is touched.
      if (c.Function == 0x4E) return Unpack;
      if (shortRead && !HeaderRead(trace, i)) return Complete;  // the decoder asks again
      if (c.Function == 0x3E && c.Path == "C:\\KEL\\KEL_INST.EXE") return Complete;
      return Unpack;
    case Stage::PatchKel:
    case Stage::PatchSelf: {
      const std::string file = stage == Stage::PatchKel ? "KEL.EXE" : "KELSW.EXE";
      if (stamp) return Complete;
      if (c.Function == 0x40 || c.Function == 0x3E) return "stop: Unable to configure " + file;
      return "stop: Incompatible " + file + " file";
    }
  }
  return "?";
}

// The operation as the table names it; in the extractor the seven members are one row.
std::string OperationName(Stage stage, const SimCall& c) {
  static const std::map<uint8_t, const char*> names = {
      {0x36, "free space"}, {0x39, "mkdir"}, {0x3B, "chdir"}, {0x3C, "create"}, {0x3D, "open"},
      {0x3E, "close"},      {0x3F, "read"},  {0x40, "write"}, {0x41, "delete"}, {0x42, "seek"},
      {0x47, "cur dir"},    {0x4B, "exec"},  {0x4E, "find"},  {0x57, "time"}};
  std::string name = names.at(c.Function);
  if (c.Function == 0x57) name = c.Sub ? "set time" : "get time";
  std::string file = c.Path.empty() ? "" : c.Path.substr(c.Path.rfind('\\') + 1);
  if (stage == Stage::Extractor && file != "KEL_INST.EXE") file = "member";
  if (stage == Stage::Erase) file = "product file";
  if (c.Path == "C:\\DOWNLOAD\\KELSW.EXE") file = "DOWNLOAD\\KELSW.EXE";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh ", c.Function);
  return hex + name + (file.empty() ? "" : " " + file);
}

// The keys for a run that warns about free space once and asks again.
std::vector<std::string> RetryKeys() {
  std::vector<std::string> keys = {"{Enter}", "x", "{Enter}", "Y{Enter}"};
  for (int i = 0; i < 8; ++i) keys.push_back("N");
  return keys;
}

struct Row {
  int Order = 0;                      // the first call's place in the run
  std::map<std::string, int> Faults;  // label -> runs
  int First = 0, Over = 0;            // runs in each installation
};

TEST_F(ReliabilityMatrix, EveryOperationFailedInTurnEndsAsItsStageDefines) {
  std::map<std::tuple<std::string, std::string, std::string>, Row> rows;  // stage, operation, outcome
  int runs = 0, mismatches = 0;
  std::map<Scene, int> operations;
  std::set<std::string> faultKinds;
  for (Scene scene : {Scene::FirstInstall, Scene::OverEarlier}) {
    PrepareMachine(scene);
    const Outcome clean = RunInstaller();
    ASSERT_EQ(clean.Summary(), Complete);
    const std::vector<SimCall> trace = SimTrace();
    const std::vector<Stage> stages = Stages(trace);

    uint32_t written = 0;  // bytes written to files of C: before each call
    for (size_t i = 0; i < trace.size(); ++i) {
      const SimCall& call = trace[i];
      const bool counted = call.Function == 0x40 && !call.Path.empty() && !call.Failed;
      if (!InMatrix(call)) {
        if (counted) written += call.Value;
        continue;
      }
      ++operations[scene];
      for (const Fault& fault : FaultsFor(call)) {
        PrepareMachine(scene);
        switch (fault.What) {
          case Kind::Error:
            SimFailCall(call.Function, call.Nth, fault.Code);
            break;
          case Kind::ShortRead:
            SimShortTransfer(0x3F, call.Nth, fault.Code);
            break;
          case Kind::DiskFull:
            SimSetDiskFullAfter('C', written + call.Value / 2);
            break;
        }
        const bool retry = call.Function == 0x36 && call.Nth > 1;
        const Files before = AllFiles();
        const Outcome o = RunInstaller(retry ? RetryKeys() : DefaultKeys());
        ++runs;
        faultKinds.insert(fault.Label());
        const std::string expected = Expected(stages[i], trace, i, fault, scene);
        const std::string context = std::string(SceneName(scene)) + " #" + std::to_string(i) + " " +
                                    StageName(stages[i]) + " " + OperationName(stages[i], call) + " #" +
                                    std::to_string(call.Nth) + " " + fault.Label();
        if (o.Summary() != expected) {
          ++mismatches;
          ADD_FAILURE() << context << ": expected " << expected << ", got " << o.Summary() << "\n" << o.Screen.Dump();
        }
        ExpectSafe(before, o, o.MasterDir.empty() ? "C:\\KEL" : o.MasterDir, context);
        const std::string outcome = o.Summary() + (o.Summary() == expected ? "" : "  << expected " + expected);
        Row& row = rows[{StageName(stages[i]), OperationName(stages[i], call), outcome}];
        if (row.Faults.empty()) row.Order = int(i) * 2 + (scene == Scene::OverEarlier);
        ++row.Faults[fault.Label()];
        ++(scene == Scene::FirstInstall ? row.First : row.Over);
      }
      if (counted) written += call.Value;
    }
  }

  // The table in the order of the run: one row per operation and outcome.
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [key, row] : rows) {
    std::string faults;
    for (const auto& [label, count] : row.Faults) faults += (faults.empty() ? "" : ", ") + label;
    char line[400];
    std::snprintf(line, sizeof line, "%-15s %-31s %3d %3d  %-34s %s", std::get<0>(key).c_str(),
                  std::get<1>(key).c_str(), row.First, row.Over, faults.c_str(), std::get<2>(key).c_str());
    lines.push_back({row.Order, line});
  }
  std::sort(lines.begin(), lines.end());
  std::printf("%-15s %-31s %3s %3s  %-34s %s\n", "stage", "operation", "1st", "2nd", "faults", "outcome");
  for (const auto& line : lines) std::printf("%s\n", line.second.c_str());
  std::printf(
      "fault matrix: %d + %d operations (first install, over an earlier one) x %zu fault kinds "
      "(as they fit) = %d runs; %d outcomes not as defined\n",
      operations[Scene::FirstInstall], operations[Scene::OverEarlier], faultKinds.size(), runs, mismatches);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
