// Numbered copies of a distribution file: kelbuild copy --serials for 1,000 copies, beside
// its references measured in the same run: the same 1,000 files written by cp (the floor:
// the bytes alone), and one kelbuild build of the same product times 1,000 (what building
// each copy anew would cost).
//
//   copies_bench KELBUILD DIST.EXE PRODUCT-DIR DATE [COUNT]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Process.h"
#include "host/CommandLine.h"

namespace {

namespace fs = std::filesystem;

const ToolDescription Tool{"copies_bench",
                           "KELBUILD DIST.EXE PRODUCT-DIR DATE [COUNT]",
                           "Times kelbuild copy --serials for COUNT numbered copies (1000), beside cp of the same\n"
                           "files and one build of the product times COUNT.",
                           {}};

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() < 4 || line.Operands.size() > 5) return UsageError(Tool, "four or five operands");
  const std::string kelbuild = line.Operands[0], dist = line.Operands[1], product = line.Operands[2],
                    date = line.Operands[3];
  const int count = line.Operands.size() > 4 ? std::atoi(line.Operands[4].c_str()) : 1000;
  if (count < 1 || count > 99999) return UsageError(Tool, "COUNT: 1 to 99999");
  char pattern[] = "/tmp/copies-bench.XXXXXX";
  const fs::path scratch = mkdtemp(pattern);

  const std::vector<std::string> copy = {kelbuild,
                                         "copy",
                                         "--quiet",
                                         "--product-data",
                                         "Kelvane 1.0  Serial #####",
                                         "--serials",
                                         "1-" + std::to_string(count),
                                         dist,
                                         (scratch / "copies").string()};
  const ProcessRun copies = RunProcess(copy);
  // The same files by cp, each into its own folder, in one shell.
  const std::string shell = "d='" + (scratch / "cp").string() + "'; i=1; while [ $i -le " + std::to_string(count) +
                            " ]; do mkdir -p \"$d/$i\" && cp '" + dist + "' \"$d/$i/KELSW.EXE\" || exit 1; " +
                            "i=$((i + 1)); done";
  const ProcessRun plain = RunProcess({"sh", "-c", shell});
  const double build =
      BestSeconds({kelbuild, "build", "--quiet", "--date", date, product, (scratch / "built.exe").string()}, 3);
  fs::remove_all(scratch);
  if (copies.Status != 0 || plain.Status != 0 || build < 0) {
    std::fprintf(stderr, "copies_bench: a run failed (copy %d, cp %d, build %.3f)\n", copies.Status, plain.Status,
                 build);
    return 1;
  }
  std::printf("%d numbered copies of %s (%ju bytes)\n", count, dist.c_str(), uintmax_t(fs::file_size(dist)));
  std::printf("  %-34s %9.2f s  (%.2f ms a copy, %.2f s CPU)\n", "kelbuild copy --serials", copies.Seconds,
              1000 * copies.Seconds / count, copies.CpuSeconds);
  std::printf("  %-34s %9.2f s  (the bytes alone)\n", "cp, one file at a time", plain.Seconds);
  std::printf("  %-34s %9.2f s  (one build: %.3f s)\n", ("kelbuild build, " + std::to_string(count) + " times").c_str(),
              build * count, build);
  return 0;
}
