// kellzh_bench: kellzh as whole processes beside lhasa in the same run, on inputs made
// here: listing files built to make an archive search slow, extracting many small
// members, and the peak memory of p, t and x on a large member.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/ProgramOnPath.h"
#include "Process.h"

namespace fs = std::filesystem;

namespace {

void WriteOrStop(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (std::string error; !WriteWholeFile(path, bytes, error)) {
    std::fprintf(stderr, "kellzh_bench: %s\n", error.c_str());
    std::exit(1);
  }
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Level-1 headers back to back, each one the first extension of the header before: one
// extension chain runs from the first to the last. Every header is refused (its packed
// size is smaller than its extensions), so a search tries each offset, and a search that
// walks each one's chain to its end does quadratic work.
std::vector<uint8_t> SharedChainFile(size_t size) {
  constexpr size_t Length = 27;  // base header, empty name, CRC, OS byte, extension size
  std::vector<uint8_t> file(size, 0);
  const size_t count = size / Length;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = k * Length;
    file[at] = Length - 2;
    for (int i = 0; i < 5; ++i) file[at + 2 + i] = uint8_t("-lh0-"[i]);
    file[at + 19] = 0x20;
    file[at + 20] = 1;  // level
    file[at + 24] = 'U';
    Put16(file, at + 25, k + 1 < count ? Length : 0xFFFF);  // the last runs past the end
    uint8_t sum = 0;
    for (size_t i = at + 2; i < at + Length; ++i) sum = uint8_t(sum + file[i]);
    file[at + 1] = sum;
  }
  return file;
}

void SearchFigures(const fs::path& work, bool lhasa) {
  std::printf("Archive search: kellzh l of a file of level-1 headers sharing one extension chain\n");
  for (size_t mib : {1, 4, 16}) {
    const fs::path file = work / ("chain" + std::to_string(mib) + ".lzh");
    WriteOrStop(file, SharedChainFile(mib << 20));
    const ProcessRun ours = RunProcess({KELLZH_PATH, "l", file.string()});
    std::printf("  %2zu MiB: kellzh %7.3f s (status %d)", mib, ours.Seconds, ours.Status);
    if (lhasa) {
      const ProcessRun theirs = RunProcess({"lhasa", "l", file.string()});
      std::printf("   lhasa %7.3f s (status %d)", theirs.Seconds, theirs.Status);
    }
    std::printf("\n");
    fs::remove(file);
  }
}

}  // namespace

const ToolDescription Tool{"kellzh_bench", "",
                           "kellzh as whole processes beside lhasa: the archive search on crafted files,\n"
                           "x of many small members, and the peak memory of p, t and x on a large member.",
                           {}};

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (!line.Operands.empty()) return UsageError(Tool, "no operands, please");
  char pattern[] = "/tmp/kellzh_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  const bool lhasa = ProgramOnPath("lhasa");
  if (!lhasa) std::printf("no lhasa column: lhasa not installed\n");
  SearchFigures(work, lhasa);
  fs::remove_all(work);
  return 0;
}
