/*
 * Measures how the cost of packing grows with input size and processor count, by running kellzh c,
 * and jLHA when it is there, as child processes. ReportEncodeScaling writes one input at a time to
 * a scratch file, then for each core count takes the least times of several runs, under taskset
 * when that count is not the full number of usable processors. The figures are printed and also
 * kept in a table indexed by input, then by core count. The goal lines at the end read that table
 * by position, so the order of inputs and core counts matters.
 */
#include "EncodeScaling.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EncodeInputs.h"
#include "Process.h"
#include "host/FileIo.h"
#include "host/ProgramOnPath.h"
#include "lzh/LzhArchive.h"

namespace fs = std::filesystem;

namespace {

struct ScalingInput {
  std::string Name;
  std::vector<uint8_t> Data;
  uint32_t Before;  // packed bytes before the speed work (the parse is meant to stay as it was)
  int Runs;         // the best of this many counts
};

// The first `count` processors this process may use, as taskset takes them ("0,1").
std::string FirstProcessors(unsigned count) {
  cpu_set_t set;
  std::string list;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return list;
  // Walks the affinity mask rather than counting from 0, since the allowed processors need not
  // start there: with 2, 3 and 5 allowed and a count of 2, the list is "2,3". It stays empty when
  // the mask cannot be read.
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
    --count;
  }
  return list;
}

// Counts the processors in this process's affinity mask, not those in the machine, so a run
// already confined to a few reports those few. When the mask cannot be read it falls back to 1.
unsigned UsableProcessors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

// The least wall and the least CPU time of `runs` runs (each taken alone: the machine may
// be busy with other work at any moment); Status non-zero when one failed.
ProcessRun Best(const std::vector<std::string>& argv, int runs) {
  ProcessRun best = RunProcess(argv);
  for (int i = 1; i < runs && best.Status == 0; ++i) {
    const ProcessRun run = RunProcess(argv);
    best.Status = run.Status;
    // Wall and CPU minimums are taken separately and may come from different runs: 2.0 s wall with
    // 3.1 s CPU, then 2.2 s with 3.0 s, gives 2.0 s and 3.0 s.
    best.Seconds = std::min(best.Seconds, run.Seconds);
    best.CpuSeconds = std::min(best.CpuSeconds, run.CpuSeconds);
  }
  return best;
}

// Packed bytes of the archive's only member; 0 when it cannot be read.
uint32_t PackedSize(const fs::path& archive) {
  const Result<FileBytes> bytes = ReadFile(archive);
  if (!bytes) return 0;
  const LzhListing listing = ListLzhArchive(*bytes);
  return listing.Entries.size() == 1 ? listing.Entries[0].Header.PackedSize : 0;
}

std::vector<ScalingInput> Inputs(const fs::path& dataDir) {
  std::vector<ScalingInput> inputs;
  // The third value holds only for exactly this size and seed: 1909893 of 5000000 bytes is 38.2%.
  // Changing either, or the generator, means measuring it again. These two rows must stay first,
  // smaller then larger, because the goal lines divide row 1 by row 0.
  inputs.push_back({"binary-like 5 MB", BinaryLikeBytes(5000000, 1), 1909893, 3});
  inputs.push_back({"binary-like 19 MB", BinaryLikeBytes(19000000, 1), 7242583, 3});
  // A real text: the long e-text of the old DOS archiver's archive, end to end to 19 MB.
  if (const Result<FileBytes> file = ReadFile(dataDir / "lharc113" / "long.lzh")) {
    const LzhListing listing = ListLzhArchive(*file);
    std::vector<uint8_t> text;
    // The check for an empty text also keeps the fill loop below from running for ever, since
    // adding nothing would never reach the wanted size.
    if (!listing.Entries.empty() && ExtractLzhEntry(*file, listing.Entries[0], text) == LzhStatus::Ok &&
        !text.empty()) {
      std::vector<uint8_t> data;
      while (data.size() < 19000000) data.insert(data.end(), text.begin(), text.end());
      // The loop adds whole copies and so may overshoot; the cut brings the data to an exact
      // length. A text of 400000 bytes would go in 48 times, 19200000 bytes, and lose the last
      // 200000.
      data.resize(19000000);
      inputs.push_back({"LONG.TXT end to end, 19 MB", std::move(data), 1727571, 2});
    }
  }
  if (inputs.size() < 3) std::printf("  no text row: %s has no lharc113/long.lzh\n", dataDir.c_str());
  return inputs;
}

struct Row {
  double Wall = 0, Cpu = 0;
};

}  // namespace

void ReportEncodeScaling(const fs::path& work, const std::optional<JlhaEncoder>& jlha, const fs::path& dataDir) {
  std::printf(
      "\nEncoding cost: kellzh c beside jLHA's -lh1- encoder, whole processes, the least wall and CPU\n"
      "time of several runs; cores by taskset; ratio = our wall / jLHA's wall\n");
  const bool pinned = ProgramOnPath("taskset");
  if (!pinned) std::printf("  taskset not installed: all processors only\n");
  if (!jlha) std::printf("  no jLHA column\n");
  const unsigned all = UsableProcessors();
  std::vector<unsigned> cores = {1, 2, all};
  if (!pinned) cores = {all};
  // Removes the repeat when this process may use just two processors: {1, 2, 2} becomes {1, 2}.
  cores.erase(std::unique(cores.begin(), cores.end()), cores.end());
  const fs::path file = work / "SCALE.DAT";
  const std::string ours = (work / "scale.lzh").string(), theirs = (work / "scale-jlha.lzh").string();
  std::printf("%-27s %5s %9s %9s %9s %9s %7s %10s %10s %10s\n", "input", "cores", "our wall", "our CPU", "jLHA wall",
              "jLHA CPU", "ratio", "our bytes", "before", "jLHA bytes");
  std::vector<std::vector<Row>> table;
  const std::vector<ScalingInput> inputs = Inputs(dataDir);
  for (const ScalingInput& input : inputs) {
    if (const Status written = WriteFile(file, input.Data); !written) {
      std::printf("  %s\n", written.Message().c_str());
      return;
    }
    std::vector<Row> rows;
    for (unsigned n : cores) {
      std::vector<std::string> prefix;
      // The full count runs without taskset and simply inherits this process's own affinity.
      if (n != all) prefix = {"taskset", "-c", FirstProcessors(n)};
      auto with = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
        return argv;
      };
      fs::remove(ours);
      const ProcessRun pack = Best(with({KELLZH_PATH, "c", "-i", ours, file.string()}), input.Runs);
      if (pack.Status != 0) {
        std::printf("%-27s %5u kellzh c failed\n", input.Name.c_str(), n);
        // A row of zeros holds the place of the failed core count, so later rows keep their
        // positions. The goal lines test their divisors against zero and leave such a row out as a
        // base.
        rows.push_back({});
        continue;
      }
      const uint32_t packed = PackedSize(ours);
      std::printf("%-27s %5u %8.2fs %8.2fs", input.Name.c_str(), n, pack.Seconds, pack.CpuSeconds);
      if (jlha) {
        const ProcessRun j = Best(with(jlha->Command(theirs, file.string())), input.Runs);
        if (j.Status == 0) {
          std::printf(" %8.2fs %8.2fs %6.2fx", j.Seconds, j.CpuSeconds, pack.Seconds / j.Seconds);
        } else {
          std::printf(" %9s %9s %7s", "failed", "", "");
        }
      } else {
        std::printf(" %9s %9s %7s", "-", "-", "-");
      }
      std::printf(" %10u %10u", packed, input.Before);
      if (jlha) std::printf(" %10u", PackedSize(theirs));
      std::printf("%s\n", packed > input.Before ? "  ** LARGER THAN BEFORE **" : "");
      rows.push_back({pack.Seconds, pack.CpuSeconds});
    }
    table.push_back(rows);
  }
  // The goals, from the rows above.
  if (table.size() >= 2 && cores.size() == 3 && table[0][0].Cpu > 0 && table[0][1].Wall > 0) {
    std::printf(
        "19 MB / 5 MB (binary-like, 3.8 times the bytes): CPU on 1 core %.2fx, wall on 2 cores %.2fx (goal: at most "
        "4x)\n",
        table[1][0].Cpu / table[0][0].Cpu, table[1][1].Wall / table[0][1].Wall);
  }
  if (cores.size() == 3) {
    // Here column 2 is all processors and column 0 is one. A ratio of 1.2 means that spreading the
    // work cost a fifth more CPU time in total, however much wall time it saved.
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i][0].Cpu > 0)
        std::printf("%s: CPU on %u cores / CPU on 1: %.2fx (goal: at most 1.3x)\n", inputs[i].Name.c_str(), all,
                    table[i][2].Cpu / table[i][0].Cpu);
    }
  }
  fs::remove(file);
  fs::remove(ours);
  fs::remove(theirs);
}
