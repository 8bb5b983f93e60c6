// The installer's self-check in DOSBox: how long KELSW.EXE takes from its start to the
// directory prompt, which it shows right after checking its file, for distribution files
// of growing size. Beside each figure, the reference: the same installer stopping at the
// self lookup (a directory without KELSW.EXE), which runs everything but the check.
// At a fixed 3,000 cycles per millisecond (a slow PC of the time) and at DOSBox's maximum.
//
//   selfcheck_bench SHIPPED_KELSW.EXE [REALISTIC_KELSW.EXE]

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "bench/BenchInput.h"
#include "host/FileIo.h"
#include "layout/BuildValues.h"
#include "kelbuild/SelfCheckBuild.h"
#include "rig/DosBox.h"

namespace {

const ToolDescription Tool{"selfcheck_bench",
                           "SHIPPED_KELSW.EXE [REALISTIC_KELSW.EXE]",
                           "Times the installer's self-check in DOSBox for distribution files of growing size,\n"
                           "beside a run of the same installer that stops before the check.",
                           {}};

// The file grown to 'size' behind its archive, with the self-check values for it.
Bytes Grown(Bytes file, size_t size, uint32_t selfMarkerOffset) {
  const Result<MzFacts> installer = ReadMz(file, 0);
  if (!installer) return file;
  if (file.size() < size) file.resize(size, 0);
  StoreSelfCheck(file, *installer, selfMarkerOffset);
  return file;
}

uint32_t SelfMarkerOffset(const Bytes& file) {
  const auto at = std::search(file.begin(), file.end(), BlockMarkerBytes, BlockMarkerBytes + BlockMarkerSize);
  return uint32_t(at - file.begin()) + 1;
}

// The quickest of three runs, in seconds; 'ok' false when a run did not end as expected.
double Timed(const Bytes& file, const std::string& cycles, bool atLookup, bool& ok) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    DosBoxRun run("selfcheck-bench");
    run.Cycles(cycles);
    run.Timeout(120);
    run.HardDisk('C');
    run.Write('C', "DOWNLOAD\\KELSW.EXE", std::string(file.begin(), file.end()));
    run.Write('C', "EMPTY\\README.TXT", "nothing here\r\n");
    run.StartIn('C', atLookup ? "\\EMPTY" : "\\DOWNLOAD");
    run.Program("C:\\DOWNLOAD\\KELSW.EXE");
    run.Type(atLookup ? "{Enter}" : "{Break}");
    const RunResult& r = run.Run();
    ok = ok && r.Outcome == RunOutcome::Exited && r.ExitCode() == (atLookup ? 0 : 255) && r.Snapshots.size() == 1 &&
         r.Snapshots[0].FindRow(atLookup ? "must be in the current" : "master directory name?") >= 0;
    best = std::min(best, r.Seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.empty() || line.Operands.size() > 2)
    return UsageError(Tool, "one or two distribution files, please");
  if (const std::string missing = DosBoxMissing(); !missing.empty()) {
    std::fprintf(stderr, "selfcheck_bench: %s\n", missing.c_str());
    return 2;
  }
  Bytes shipped, realistic;
  if (!ReadBenchInput("selfcheck_bench", line.Operands[0], shipped)) return 1;
  if (line.Operands.size() > 1 && !ReadBenchInput("selfcheck_bench", line.Operands[1], realistic)) return 1;
  const uint32_t self = SelfMarkerOffset(shipped);
  std::vector<std::pair<std::string, Bytes>> files = {{"shipped", shipped}};
  if (!realistic.empty()) files.push_back({"realistic", realistic});
  files.push_back({"grown", Grown(shipped, 180000, self)});
  files.push_back({"grown", Grown(shipped, 360000, self)});

  bool ok = true;
  std::printf("%-10s %-10s %9s %12s %12s %12s\n", "cycles", "file", "bytes", "to prompt s", "reference s", "check s");
  for (const std::string cycles : {"fixed 3000", "max"}) {
    for (const auto& [name, file] : files) {
      const double prompt = Timed(file, cycles, false, ok);
      const double reference = Timed(file, cycles, true, ok);
      std::printf("%-10s %-10s %9zu %12.2f %12.2f %12.2f\n", cycles.c_str(), name.c_str(), file.size(), prompt,
                  reference, prompt - reference);
    }
  }
  if (!ok) std::printf("some runs did not end at the expected key wait: the figures are not the check's\n");
  return ok ? 0 : 1;
}
