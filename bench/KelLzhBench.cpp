// kellzh_bench: kellzh as whole processes beside lhasa in the same run, on inputs made
// here: listing files built to make an archive search slow, extracting many small
// members, and the peak memory of p, t and x on a large member.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/ProgramOnPath.h"
#include "lzh/Crc16.h"
#include "lzh/LzhHeader.h"
#include "JlhaEncoder.h"
#include "Process.h"

namespace fs = std::filesystem;

namespace {

void WriteOrStop(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (Status written = WriteFile(path, bytes); !written) {
    std::fprintf(stderr, "kellzh_bench: %s\n", written.Message().c_str());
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

// Stored members of a few bytes each, named F00000.TXT and on.
std::vector<uint8_t> ManySmallMembers(unsigned count) {
  std::vector<uint8_t> archive;
  for (unsigned k = 0; k < count; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05u.TXT", k);
    const std::string text = "member " + std::to_string(k) + "\n";
    LzhHeader h{};
    h.Method = LzhMethod::Lh0;
    h.PackedSize = h.UnpackedSize = uint32_t(text.size());
    h.Time = 0x6000;
    h.Date = 0x1585;
    h.Attribute = 0x20;
    h.NameLength = 10;
    std::copy(name, name + 10, h.Name);
    h.Crc = Crc16Update(0, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    uint8_t bytes[LzhMaxHeaderBytes];
    archive.insert(archive.end(), bytes, bytes + WriteLzhHeader(h, bytes));
    archive.insert(archive.end(), text.begin(), text.end());
  }
  archive.push_back(LzhEndOfArchive);
  return archive;
}

void ManyMembersFigures(const fs::path& work, bool lhasa) {
  constexpr unsigned Count = 100000;
  const fs::path archive = work / "many.lzh";
  WriteOrStop(archive, ManySmallMembers(Count));
  std::printf("\nx of %u small members (stored), each into a fresh folder\n", Count);
  const ProcessRun ours = RunProcess({KELLZH_PATH, "xqw=" + (work / "ours").string(), archive.string()});
  // Each file flushed as it is written costs a disk round each: timed on a tenth.
  const fs::path tenth = work / "tenth.lzh";
  WriteOrStop(tenth, ManySmallMembers(Count / 10));
  const ProcessRun synced =
      RunProcess({KELLZH_PATH, "x", "-q", "--sync", "-C", (work / "synced").string(), tenth.string()});
  std::printf("  kellzh %7.2f s (status %d); %u members with --sync %7.2f s", ours.Seconds, ours.Status, Count / 10,
              synced.Seconds);
  if (lhasa) {
    const ProcessRun theirs = RunProcess({"lhasa", "xqw=" + (work / "theirs").string(), archive.string()});
    std::printf("   lhasa %7.2f s (status %d)   %.2fx", theirs.Seconds, theirs.Status, ours.Seconds / theirs.Seconds);
  }
  std::printf("\n");
  for (const char* folder : {"ours", "synced", "theirs"}) fs::remove_all(work / folder);
  fs::remove(archive);
  fs::remove(tenth);
}

std::vector<uint8_t> Prefix(const fs::path& path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

std::string Peak(const ProcessRun& run) {
  char text[64];
  std::snprintf(text, sizeof text, "%6.2f s %6.1f MiB%s", run.Seconds, run.PeakKiB / 1024.0,
                run.Status ? " (failed)" : "");
  return text;
}

// Peak memory (GNU time) of packing and of unpacking one large member, beside lhasa's
// unpacking and jLHA's -lh1- packing of the same bytes.
void MemoryFigures(const fs::path& work, bool lhasa) {
  const char* big = "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so";
  std::printf("\nPeak memory on one member (wall time, largest resident set)\n");
  if (!fs::exists(big)) {
    std::printf("  left out: %s is absent\n", big);
    return;
  }
  std::string why;
  const auto jlha = JlhaEncoder::Prepare(work.string(), why);
  if (!jlha) std::printf("  no jLHA column: %s\n", why.c_str());
  for (size_t size : {size_t(5000000), size_t(19400000)}) {
    const fs::path input = work / "IN.DAT";
    WriteOrStop(input, Prefix(big, size));
    const std::string ours = (work / "ours.lzh").string();
    fs::remove(ours);
    std::printf("  libjvm.so, first %zu bytes\n", size);
    std::printf("    c   kellzh %s", Peak(RunMeasured({KELLZH_PATH, "c", "-i", ours, input.string()})).c_str());
    if (jlha)
      std::printf("   jLHA %s", Peak(RunMeasured(jlha->Command((work / "j.lzh").string(), input.string()))).c_str());
    std::printf("\n");
    const std::string out = (work / "out").string();
    struct Row {
      const char* Name;
      std::vector<std::string> Ours, Theirs;
    } rows[] = {
        {"p", {KELLZH_PATH, "p", ours}, {"lhasa", "pq", ours}},
        {"t", {KELLZH_PATH, "t", ours}, {"lhasa", "t", ours}},
        {"x", {KELLZH_PATH, "xqfw=" + out, ours}, {"lhasa", "xqfw=" + out, ours}},
    };
    for (const Row& row : rows) {
      std::printf("    %s   kellzh %s", row.Name, Peak(RunMeasured(row.Ours)).c_str());
      if (lhasa) std::printf("   lhasa %s", Peak(RunMeasured(row.Theirs)).c_str());
      std::printf("\n");
    }
    fs::remove_all(out);
  }
}

}  // namespace

const ToolDescription Tool{"kellzh_bench",
                           "",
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
  ManyMembersFigures(work, lhasa);
  MemoryFigures(work, lhasa);
  fs::remove_all(work);
  return 0;
}
