// The processor check at the start of every DOS program of ours, on DOSBox-X set to an
// 8086 and to a 286 (RIG86.COM runs them: RIG.COM itself needs a 386), and that a 386
// gets past it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/DosTest.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// KEL_INST.EXE as the installer writes it: the distribution file behind the installer's image.
std::string Payload() { return Dist().Payload(); }

// Every file under a folder with its bytes and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // A directory gets a fixed marker, having no bytes of its own to hash. For a file the time
    // stands beside the hash, so a rewrite with identical bytes shows up as well, as long as it
    // moves the time.
    files[name] = entry.is_directory() ? "<dir>"
                                       : std::to_string(std::hash<std::string>{}(ReadHost(entry.path()))) + " " +
                                             std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return files;
}

struct Program {
  const char* Name;  // as DOS runs it, from C:\DOWNLOAD
  // Called only when a test prepares its drive, so building the table reads no program file. The
  // lambdas in the table convert to this plain pointer because they capture nothing.
  std::string (*Bytes)();
  std::vector<std::string> Keys;  // on a 386
  const char* Shows;              // on a 386
  uint8_t ExitCode;               // on a 386
};

const std::vector<Program>& Programs() {
  // Static because each Case keeps a pointer to an element: the vector must outlive the tests and
  // must not grow once the cases are built.
  static const std::vector<Program> programs = {
      {"KELSW.EXE",
       [] { return ReadHost(DIST_FILE); },
       {"{Enter}", "Y{Enter}"},
       "Installation complete, You are back in DOS...",
       0},
      {"KEL_INST.EXE", Payload, {}, "Kelvane system files unpacker", 0},
      {"KEL.EXE", [] { return ReadHost(KEL_EXE); }, {"x"}, "Press any key to end.", 0},
      {"DORVENAL.EXE", [] { return ReadHost(DORVENAL_EXE); }, {}, "KEL.HLP", 1},
  };
  return programs;
}

// Leaves the processor and the keys to the caller, who sets them before constructing Seen.
void PrepareProgram(DosBoxXRun& run, const Program& p) {
  run.HardDisk('C');
  run.Write('C', std::string("DOWNLOAD\\") + p.Name, p.Bytes());
  run.StartIn('C', "\\DOWNLOAD");
  run.Program(p.Name);
  run.Timeout(20);
}

struct Case {
  const Program* P;
  const char* Cpu;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.P->Name << " on a " << c.Cpu; }

class ProcessorTest : public DosBoxXTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ProcessorTest, OlderProcessorGetsOneLineAndExitCodeOneWithNothingChanged) {
  const Case& c = GetParam();
  auto run = NewRun();
  PrepareProgram(run, *c.P);
  run.Cpu(c.Cpu);
  // Taken after the program is written and before Seen, so the program itself counts as unchanged
  // content.
  const auto before = Snapshot(run.Folder('C'));
  const Seen r(run);
  ASSERT_EQ(r.Outcome, RunOutcome::Exited);
  EXPECT_LT(r.Seconds, 10);  // it ended by itself, at once
  EXPECT_EQ(r.ExitCode(), 1);
  EXPECT_EQ(r.TerminationType(), 0);
  const std::string line = std::string(c.P->Name) + " needs an 80386 or later processor";
  EXPECT_EQ(r.Screen.Row(0), line);
  for (int row = 1; row < 25; ++row) EXPECT_EQ(r.Screen.Row(row), "") << "row " << row;
  // The message ends with a line break: the cursor stands at the start of the row below it.
  EXPECT_EQ(r.Screen.CursorRow, 1);
  EXPECT_EQ(r.Screen.CursorColumn, 0);
  EXPECT_EQ(r.Screen.VideoMode, 3);
  EXPECT_EQ(r.VectorsChanged, 0);
  EXPECT_EQ(Snapshot(run.Folder('C')), before);
}

// Pairs each program with both processors: 4 programs give 8 cases.
std::vector<Case> OlderCases() {
  std::vector<Case> cases;
  for (const Program& p : Programs())
    for (const char* cpu : {"8086", "286"}) cases.push_back({&p, cpu});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.P->Name) + "_" + info.param.Cpu;
  for (char& ch : name)
    if (!std::isalnum(uint8_t(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProcessorTest, ::testing::ValuesIn(OlderCases()), CaseName);

// A fixture of its own, since an instantiation feeds its cases to every TEST_P of the suite it
// names.
class Processor386Test : public DosBoxXTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Processor386Test, An80386GetsPastTheCheck) {
  const Case& c = GetParam();
  auto run = NewRun();
  PrepareProgram(run, *c.P);
  run.Cpu(c.Cpu);
  for (const std::string& burst : c.P->Keys) run.Type(burst);
  const Seen r(run);
  // For DORVENAL.EXE the expected code is 1, the same as a refusal by the processor check, so only
  // the two screen searches below tell them apart.
  ASSERT_EQ(r.Ending(), ExitedWith(c.P->ExitCode));
  EXPECT_EQ(r.Screen.FindRow("needs an 80386"), -1);
  EXPECT_NE(r.Screen.FindRow(c.P->Shows), -1) << c.P->Shows;
}

std::vector<Case> Cases386() {
  std::vector<Case> cases;
  for (const Program& p : Programs()) cases.push_back({&p, "386"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, Processor386Test, ::testing::ValuesIn(Cases386()), CaseName);

}  // namespace
