// Program runs: prefix and environment, heap, hooks, the exit and execute, and the
// machine's reset. A program ends by throwing ProgramEnded; the one who started it catches.

#include <cstring>
#include <stdexcept>

#include "platform/PlatformState.h"
#include "tests/sim/SimState.h"

namespace sim {
Machine M;
}

using namespace sim;

namespace {

constexpr uint16_t Paragraphs(uint32_t bytes) { return uint16_t((bytes + 15) / 16); }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

uint32_t MemoryInUse() {
  uint32_t used = 0;
  for (const auto& p : M.Processes) used += p->Program.MemoryNeed;
  return used;
}

// Environment block (strings, a zero, count word 1, the program's name: 'name') and the
// prefix (INT 20h, top of memory at 02h, environment at 2Ch, command tail at 80h).
void LoadProcess(Process& p, const uint8_t* tail, const std::string& name) {
  std::vector<uint8_t> environment;
  for (const std::string& s : M.Environment) {
    environment.insert(environment.end(), s.begin(), s.end());
    environment.push_back(0);
  }
  if (M.Environment.empty()) environment.push_back(0);
  environment.push_back(0);
  environment.push_back(1);
  environment.push_back(0);
  environment.insert(environment.end(), name.begin(), name.end());
  environment.push_back(0);

  p.FirstSegment = M.NextSegment;
  p.Environment = uint16_t(M.NextSegment + 1);
  p.Prefix = uint16_t(p.Environment + Paragraphs(uint32_t(environment.size())) + 1);
  const uint16_t top = uint16_t(p.Prefix + Paragraphs(p.Program.MemoryNeed));
  M.NextSegment = uint16_t(top + 1);

  std::vector<uint8_t> prefix(256, 0);
  prefix[0] = 0xCD;
  prefix[1] = 0x20;
  prefix[2] = uint8_t(top);
  prefix[3] = uint8_t(top >> 8);
  prefix[0x2C] = uint8_t(p.Environment);
  prefix[0x2D] = uint8_t(p.Environment >> 8);
  const uint8_t length = tail ? std::min<uint8_t>(tail[0], 126) : 0;
  prefix[0x80] = length;
  for (uint8_t i = 0; i < length; ++i) prefix[0x81 + i] = tail[1 + i];
  prefix[0x81 + length] = '\r';
  if (tail) p.Tail.assign(reinterpret_cast<const char*>(tail + 1), length);
  M.Memory[p.Environment] = std::move(environment);
  M.Memory[p.Prefix] = std::move(prefix);

  // Heap contents are whatever memory held: not zero.
  const size_t words = (p.Program.HeapSize + 7) / 8;
  p.Heap = std::make_unique<uint64_t[]>(words ? words : 1);
  std::memset(p.Heap.get(), 0xA5, words * 8);
  p.Area = &p.DefaultArea;
}

void UnloadProcess(const Process& p) {
  M.Memory.erase(p.Environment);
  M.Memory.erase(p.Prefix);
  M.NextSegment = p.FirstSegment;
}

SimProcessEnd EndOf(const Process& p, const ProgramEnded& end) {
  SimProcessEnd e;
  e.Path = p.Path;
  e.Tail = p.Tail;
  e.End = end.End;
  e.ExitCode = end.Code;
  e.Type = end.Type;
  e.HooksInstalled = p.EverInstalled;
  e.HooksRestored = !p.HooksInstalled;
  return e;
}

// Runs a body as the innermost process until it ends.
ProgramEnded RunBody(const std::function<void()>& main, const std::string& path) {
  try {
    main();
  } catch (const ProgramEnded& end) {
    return end;
  }
  throw RunAborted{SimEnd::Returned, path + " returned without ending the program"};
}

}  // namespace

namespace sim {

Process* Current() {
  if (M.Processes.empty()) throw std::logic_error("a DOS call outside a program run");
  return M.Processes.back().get();
}

int Depth() { return int(M.Processes.size()) - 1; }

// INT 1Bh goes to the hook of the innermost program that installed one.
void DeliverBreak() {
  for (auto p = M.Processes.rbegin(); p != M.Processes.rend(); ++p) {
    if ((*p)->HooksInstalled) {
      (*p)->BreakSeen = true;
      return;
    }
  }
}

// The program's INT 23h hook puts the vectors back and ends it with 255. Without one,
// DOS's own handler ends it, with termination type 1 and also 255.
void CtrlC() {
  Process* p = Current();
  const bool hooked = p->HooksInstalled;
  p->HooksInstalled = false;
  throw ProgramEnded{SimEnd::CtrlC, 255, uint8_t(hooked ? 0 : 1)};
}

// The INT 24h vector is the innermost hook. A hook of the program itself makes the call
// answer 150 + code; a parent's hook fails the call with DOS's own 53h (fail on INT 24h).
DosResult Critical(uint8_t code) {
  if (Current()->HooksInstalled) return {true, uint16_t(150 + code)};
  for (const auto& p : M.Processes)
    if (p->HooksInstalled) return {true, 0x53};
  throw RunAborted{SimEnd::CriticalUnhandled,
                   "critical error " + std::to_string(code) + " with no INT 24h hook installed"};
}

DosResult Execute(const std::string& canonical, const uint8_t* tail, const std::string& given) {
  const auto program = M.Programs.find(canonical);
  if (program == M.Programs.end()) return {true, 11};
  if (program->second.MemoryNeed > M.FreeMemory || MemoryInUse() > M.FreeMemory - program->second.MemoryNeed)
    return {true, 8};

  auto child = std::make_unique<Process>();
  child->Path = canonical;
  child->Program = program->second;
  // Handles are inherited: the same open files.
  child->Handles = Current()->Handles;
  LoadProcess(*child, tail, M.ExecNameAsGiven ? given : canonical);
  Process& p = *child;
  M.Processes.push_back(std::move(child));

  const PlatformState saved = Platform;
  Platform = PlatformState{};
  struct Restore {
    PlatformState State;
    ~Restore() {
      Platform = State;
      UnloadProcess(*M.Processes.back());
      M.Processes.pop_back();
    }
  } restore{saved};

  const ProgramEnded end = RunBody(p.Program.Main, p.Path);
  M.Children.push_back(EndOf(p, end));
  M.ChildExit = uint16_t(end.Type << 8 | end.Code);
  return {false, 0};
}

}  // namespace sim

const char* SimEndName(SimEnd end) {
  switch (end) {
    case SimEnd::Exited:
      return "Exited";
    case SimEnd::CtrlC:
      return "CtrlC";
    case SimEnd::OutOfKeys:
      return "OutOfKeys";
    case SimEnd::Returned:
      return "Returned";
    case SimEnd::CriticalUnhandled:
      return "CriticalUnhandled";
  }
  return "?";
}

void SimReset() {
  M.Processes.clear();
  M = Machine{};
  ResetScreen();
  ResetKeyboard();
  ResetDisks();
  SimSetClock(uint16_t(SimDefaultClock >> 16), uint16_t(SimDefaultClock));
  M.Environment = {"COMSPEC=C:\\COMMAND.COM"};
}

SimRun SimRunProgram(std::string_view path, SimProgram program) {
  if (!M.Processes.empty()) throw std::logic_error("SimRunProgram inside a run");
  M.Trace.clear();
  M.CallCounts.clear();
  M.Children.clear();
  M.Snapshots.clear();

  auto root = std::make_unique<Process>();
  root->Path = Upper(path);
  root->Program = std::move(program);
  auto console = std::make_shared<OpenFile>(), null = std::make_shared<OpenFile>();
  console->Kind = Device::Console;
  null->Kind = Device::Null;
  root->Handles = {console, console, console, null, null};
  LoadProcess(*root, nullptr, root->Path);
  Process& p = *root;
  M.Processes.push_back(std::move(root));
  Platform = PlatformState{};

  SimRun run;
  try {
    const ProgramEnded end = RunBody(p.Program.Main, p.Path);
    static_cast<SimProcessEnd&>(run) = EndOf(p, end);
  } catch (const RunAborted& abort) {
    static_cast<SimProcessEnd&>(run) = EndOf(p, ProgramEnded{abort.End, 0, 0});
    run.Detail = abort.Detail;
  }
  run.Children = M.Children;
  UnloadProcess(p);
  M.Processes.clear();
  return run;
}

SimRun SimRunProgram(std::function<void()> main) {
  return SimRunProgram("C:\\PROGRAM.EXE", SimProgram{std::move(main)});
}

void SimRegisterProgram(std::string_view path, SimProgram program) { M.Programs[Upper(path)] = std::move(program); }

void SimSetFreeMemory(uint32_t bytes) { M.FreeMemory = bytes; }

void SimSetExecNameAsGiven(bool asGiven) { M.ExecNameAsGiven = asGiven; }

void SimSetEnvironment(std::vector<std::string> strings) { M.Environment = std::move(strings); }

void SimSetHandleLimit(int files) { M.HandleLimit = files; }

void SimFailFileIo(std::string_view path, uint8_t function, uint16_t error) {
  const Resolved r = Resolve(path);
  M.FileFaults.push_back({r.Status == Where::Ok ? r.Canonical : Upper(path), function, error});
}

void SimFailCall(uint8_t function, int nth, uint16_t error) { M.CallFaults.push_back({function, nth, error}); }

void SimShortTransfer(uint8_t function, int nth, uint16_t bytes) { M.ShortTransfers.push_back({function, nth, bytes}); }

void SimBreakAtCall(size_t place) { M.BreakAtCall = place; }

const std::vector<SimCall>& SimTrace() { return M.Trace; }

void MachineInstallHooks() {
  Process* p = Current();
  p->HooksInstalled = true;
  p->EverInstalled = true;
}

void MachineRestoreHooks() { Current()->HooksInstalled = false; }

bool MachineTakeBreak() {
  Process* p = Current();
  const bool seen = p->BreakSeen;
  p->BreakSeen = false;
  return seen;
}

void MachineRaiseCtrlC() { CtrlC(); }

MemoryBlock MachineHeapMemory() {
  Process* p = Current();
  return {reinterpret_cast<uint8_t*>(p->Heap.get()), p->Program.HeapSize};
}

uint16_t MachinePrefixSegment() { return Current()->Prefix; }

// Bytes of the prefixes and environments; any other memory reads as 0.
uint8_t MachineFarByte(uint16_t segment, uint16_t offset) {
  const uint32_t address = uint32_t(segment) * 16 + offset;
  for (const auto& [start, bytes] : M.Memory) {
    const uint32_t base = uint32_t(start) * 16;
    if (address >= base && address < base + bytes.size()) return bytes[address - base];
  }
  return 0;
}
