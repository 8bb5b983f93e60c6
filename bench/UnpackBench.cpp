// The extractor's unpacking timed inside DOS: DOSBox at a fixed cycle count (by default
// 3,000 a millisecond, a 386 of the time), where emulated time is instructions over the
// cycle rate, and DOSTIME.COM reading the PIT around the program and every file it creates.
// Two runs per distribution file: a whole installation with the default answers, and the
// extractor alone (KEL_INST.EXE, the payload, run by hand in an empty folder). Beside our
// figures, the same runs of the reference file: the same installer and archive with the
// extractor as it was before its decoder's speed work.
//
//   unpack_bench [--cycles N] [KELSW.EXE REFERENCE_KELSW.EXE]

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/CommandLine.h"
#include "bench/BenchInput.h"
#include "host/FileIo.h"
#include "host/LittleEndian.h"
#include "layout/MzHeader.h"
#include "rig/DosBox.h"

namespace {

using Bytes = std::vector<uint8_t>;

const ToolDescription Tool{"unpack_bench",
                           "[KELSW.EXE REFERENCE_KELSW.EXE]",
                           "Times the extractor in DOSBox at fixed cycles, by the PIT inside DOS: a whole\n"
                           "installation and the extractor alone, per member, beside the reference file (the\n"
                           "extractor before its speed work). Default: the realistic product's two files.",
                           {{"cycles", 'c', "N", "DOSBox cycles per millisecond (default 3000)"}}};

constexpr double PitHz = 1193182.0;

// One record of the DOSTIME log. 'X' and 'R' bracket a program's run, 'C' and 'E' a file from
// create to close; Depth ties a closing event to its opening one.
struct Event {
  char Kind;
  int Depth;
  uint32_t Time;  // BIOS tick (low word) above the PIT counts in it
  std::string Name;
};

struct TimeLog {
  bool Ok = false;
  std::string Why;
  std::vector<Event> Events;
};

// Decodes the log: a 14-byte header, then 20 bytes per event. The header holds "PITL" and 16-bit
// little-endian words: the event count at 4, a full flag at 6, an exec failure flag at 8 and its
// code at 10. A missing log arrives as an empty string and fails the first test.
TimeLog ReadTimeLog(const std::string& bytes) {
  TimeLog log;
  if (bytes.size() < 14 || bytes.compare(0, 4, "PITL") != 0) {
    log.Why = "no DOSTIME log";
    return log;
  }
  const size_t count = ReadLe16(bytes, 4);
  if (ReadLe16(bytes, 6)) log.Why = "the log was full";
  if (ReadLe16(bytes, 8)) log.Why = "exec failed with " + std::to_string(ReadLe16(bytes, 10));
  // Three events need 14 + 60 = 74 bytes. The loop below relies on this check for its offsets.
  // When several checks fail, the last one's reason is kept.
  if (bytes.size() < 14 + 20 * count) log.Why = "the log is cut short";
  if (!log.Why.empty()) return log;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 14 + 20 * i;
    // The depth goes through uint8_t so that a byte above 127 does not turn negative where char is
    // signed.
    Event e{bytes[at], uint8_t(bytes[at + 1]), ReadLe32(bytes, at + 4), bytes.substr(at + 8, 12)};
    // The name field is exactly as long as a full 8.3 name: KEL_INST.EXE fills all 12 bytes and
    // leaves no NUL, while a shorter name is cut at its first NUL.
    e.Name.resize(e.Name.find('\0') == std::string::npos ? e.Name.size() : e.Name.find('\0'));
    log.Events.push_back(e);
  }
  log.Ok = true;
  return log;
}

// Seconds between two event times. The unsigned subtraction survives a wrap of the 32-bit count:
// from 0xFFFFFF00 to 0x100 is 512 counts, about 0.43 ms. Spans must stay below 2^32 counts,
// roughly an hour.
double Between(uint32_t from, uint32_t to) { return uint32_t(to - from) / PitHz; }

// A span of emulated time: the whole run, the extractor's exec, or one member from its
// create to its close.
struct Span {
  std::string Name;
  double Seconds = 0;
  uint32_t Bytes = 0;
};

struct Figures {
  bool Ok = false;
  std::string Why;
  std::vector<Span> Spans;
  std::map<std::string, std::string> Files;  // what the run left, for the comparison
};

// Turns the flat event list into spans by pairing each opening event with its closing one. Run
// adds the byte counts and files afterwards.
Figures Measure(const TimeLog& log) {
  Figures f;
  const std::vector<Event>& e = log.Events;
  // Finds the first later event of this kind at the same depth, so that events of nested programs
  // are passed over. Returns e.size() when there is none, and the callers then drop the span.
  auto closing = [&](size_t from, char kind, int depth) {
    for (size_t j = from + 1; j < e.size(); ++j)
      if (e[j].Kind == kind && e[j].Depth == depth) return j;
    return e.size();
  };
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].Kind == 'X') {
      const size_t r = closing(i, 'R', e[i].Depth);
      if (r == e.size()) continue;
      // Depth 0 is the program that DOSTIME itself started. When the extractor is run alone it
      // sits at that depth, so its span is named "whole run" and no "extractor" span appears.
      const bool whole = e[i].Depth == 0;
      if (whole || e[i].Name == "KEL_INST.EXE") {
        f.Spans.push_back({whole ? std::string("whole run") : "extractor", Between(e[i].Time, e[r].Time), 0});
      }
    }
  }
  // The members: creates inside the extractor.
  int extractorDepth = -1;
  // Files the extractor creates are logged one level below its own exec. Without an extractor the
  // depth stays -1, which no event has, so no members are found.
  for (const Event& x : e)
    if (x.Kind == 'X' && x.Name == "KEL_INST.EXE") extractorDepth = x.Depth + 1;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].Kind != 'C' || e[i].Depth != extractorDepth) continue;
    const size_t c = closing(i, 'E', extractorDepth);
    if (c < e.size()) f.Spans.push_back({e[i].Name, Between(e[i].Time, e[c].Time), 0});
  }
  // A whole run by itself says nothing about unpacking; at least one more span is needed.
  f.Ok = f.Spans.size() >= 2;
  if (!f.Ok) f.Why = "the log shows no extractor run";
  return f;
}

// Read back after each run for the comparison. Names that match a member span also give that span
// its size.
constexpr const char* Members[] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KEL.PCK", "KEL.XQT"};

// One timed run: the installation (true) or the extractor alone.
Figures Run(const Bytes& file, bool installation, const std::string& cycles, const std::string& dostime) {
  DosBoxRun run(installation ? "unpack-bench-install" : "unpack-bench-extractor");
  run.Cycles(cycles);
  run.Timeout(300);
  run.HardDisk('C');
  run.Put('C', "DOSTIME.COM", dostime);
  std::string folder;
  if (installation) {
    folder = "KEL\\";
    run.Write('C', "DOWNLOAD\\KELSW.EXE", std::string(file.begin(), file.end()));
    run.StartIn('C', "\\DOWNLOAD");
    run.Program("C:\\DOSTIME.COM", "C:\\TIME.LOG C:\\DOWNLOAD\\KELSW.EXE");
    run.Type("{Enter}");
    run.Type("Y{Enter}");
  } else {
    folder = "UNPACK\\";
    // The installer's MZ header states the size of its own image, and the payload begins right
    // behind it. The length test keeps the header fields from being read out of a shorter file.
    const uint32_t payload = file.size() >= MzSizeFieldsBytes ? MzStatedSize(file.data()) : 0;
    if (payload == 0 || payload >= file.size()) return {false, "no payload behind the installer's image", {}, {}};
    run.Write('C', "UNPACK\\KEL_INST.EXE", std::string(file.begin() + payload, file.end()));
    run.StartIn('C', "\\UNPACK");
    run.Program("C:\\DOSTIME.COM", "C:\\TIME.LOG C:\\UNPACK\\KEL_INST.EXE");
  }
  const RunResult& r = run.Run();
  if (r.Outcome != RunOutcome::Exited || r.ExitCode() != 0)
    return {false,
            std::string("the run ended ") + OutcomeName(r.Outcome) + " with exit code " + std::to_string(r.ExitCode()),
            {},
            {}};
  const std::optional<std::string> bytes = run.Read('C', "TIME.LOG");
  const TimeLog log = ReadTimeLog(bytes.value_or(""));
  if (!log.Ok) return {false, log.Why, {}, {}};
  Figures f = Measure(log);
  for (const char* name : Members) {
    const std::optional<std::string> member = run.Read('C', folder + name);
    // The placeholder makes a file that is missing from just one of the two runs show up as a
    // difference in Print.
    f.Files[name] = member.value_or("(missing)");
  }
  std::string screen;
  for (int row = 0; row < DosRows; ++row) screen += r.Screen.Row(row) + "\n";
  f.Files["screen"] = screen;
  // Two passes: spans named after a file get that file's size, then those still at zero, such as
  // the whole run, get the sum. Members of 1,000 and 3,000 bytes give the whole run 4,000.
  uint32_t all = 0;
  for (Span& s : f.Spans) {
    if (f.Files.count(s.Name)) s.Bytes = uint32_t(f.Files[s.Name].size());
    all += s.Bytes;
  }
  for (Span& s : f.Spans)
    if (s.Bytes == 0) s.Bytes = all;
  return f;
}

// Prints our spans beside the reference spans of the same name, with dashes where the reference
// has none, then compares what the two runs left behind.
void Print(const char* what, const Figures& ours, const Figures& reference, double cyclesPerMs) {
  std::printf("\n%s\n", what);
  std::printf("  %-13s %8s | %8s %8s %8s | %8s %8s %8s | %6s\n", "", "bytes", "s", "KiB/s", "instr/B", "ref s",
              "ref KiB/s", "ref in/B", "ratio");
  for (const Span& s : ours.Spans) {
    const Span* r = nullptr;
    for (const Span& x : reference.Spans)
      if (x.Name == s.Name) r = &x;
    // Seconds times cycles per second over bytes: 2 s at 3,000 cycles per millisecond is 6,000,000
    // cycles, so 100,000 bytes cost 60 each. A span without bytes shows 0.
    auto perByte = [&](const Span& x) { return x.Bytes ? x.Seconds * cyclesPerMs * 1000 / x.Bytes : 0.0; };
    auto rate = [&](const Span& x) { return x.Seconds > 0 ? x.Bytes / 1024.0 / x.Seconds : 0.0; };
    std::printf("  %-13s %8u | %8.3f %8.1f %8.1f |", s.Name.c_str(), s.Bytes, s.Seconds, rate(s), perByte(s));
    if (r) {
      std::printf(" %8.3f %8.1f %8.1f | %6.2f\n", r->Seconds, rate(*r), perByte(*r), s.Seconds / r->Seconds);
    } else {
      std::printf(" %8s %8s %8s |\n", "-", "-", "-");
    }
  }
  if (!reference.Files.empty()) {
    bool same = true;
    // Walking our files is enough, because Run stores the same set of keys for both images.
    for (const auto& [name, bytes] : ours.Files) {
      const auto it = reference.Files.find(name);
      if (it == reference.Files.end() || it->second != bytes) {
        std::printf("  ** %s differs from the reference run's **\n", name.c_str());
        same = false;
      }
    }
    if (same) std::printf("  the same files and final screen as the reference run\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() != 0 && line.Operands.size() != 2)
    return UsageError(Tool, "two distribution files, or none");
  if (const std::string missing = DosBoxMissing(); !missing.empty()) {
    std::fprintf(stderr, "unpack_bench: %s\n", missing.c_str());
    return 2;
  }
  const std::string cyclesText = line.Value("cycles").value_or("3000");
  const double cyclesPerMs = std::atof(cyclesText.c_str());
  // atof gives 0 for text that is no number, so this test turns that away too.
  if (cyclesPerMs < 100) return UsageError(Tool, "--cycles wants a number of at least 100");
  const std::string cycles = "fixed " + cyclesText;
  Bytes ours, reference;
  if (!ReadBenchInput("unpack_bench", line.Operands.empty() ? UNPACK_BENCH_FILE : line.Operands[0], ours)) return 1;
  if (!ReadBenchInput("unpack_bench", line.Operands.empty() ? UNPACK_BENCH_REFERENCE : line.Operands[1], reference))
    return 1;

  // The four runs side by side: at fixed cycles emulated time does not depend on the host.
  Figures figures[2][2];
  // Each thread writes its own element of figures and the inputs are just read, so no lock is
  // needed. The loop counters are captured by value because they move on while the threads run.
  std::vector<std::thread> runs;
  for (int image = 0; image < 2; ++image)
    for (int installation = 0; installation < 2; ++installation)
      runs.emplace_back([&, image, installation] {
        figures[image][installation] = Run(image ? reference : ours, installation, cycles, DOSTIME_COM);
      });
  // The figures may be read once every thread is joined.
  for (std::thread& t : runs) t.join();

  std::printf(
      "DOSBox at cycles=%s, emulated time by the PIT inside DOS; instr/B: emulated instructions\n"
      "(cycles) per output byte; ratio: our time over the reference's\n",
      cycles.c_str());
  bool ok = true;
  for (int installation = 1; installation >= 0; --installation) {
    const Figures& o = figures[0][installation];
    const Figures& r = figures[1][installation];
    const char* what =
        installation ? "installation (KELSW.EXE, default answers)" : "the extractor alone (KEL_INST.EXE)";
    // A failed pair is reported and makes the exit status 1, but the other pair is still printed.
    // Differing files are listed by Print without changing the status.
    if (!o.Ok || !r.Ok) {
      std::printf("\n%s: %s\n", what, (!o.Ok ? "ours: " + o.Why : "reference: " + r.Why).c_str());
      ok = false;
      continue;
    }
    Print(what, o, r, cyclesPerMs);
  }
  return ok ? 0 : 1;
}
