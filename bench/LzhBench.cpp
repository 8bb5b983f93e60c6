// lzh_bench [DATA_DIR]: packed sizes of our encoder next to the historic encoders' on the
// same inputs; then whole processes in the same run: kellzh c next to jLHA's -lh1-
// encoder (time and peak memory), kellzh p and t next to lhasa's, and start-up.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lzh/Crc16.h"
#include "lzh/Lh1Decoder.h"
#include "lzh/Lh1Encoder.h"
#include "lzh/LzhArchive.h"
#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/ProgramOnPath.h"
#include "Process.h"
#include "EncodeScaling.h"
#include "JlhaEncoder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Reads at most `limit` bytes; the default sets no practical bound. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const fs::path& path, size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  std::istreambuf_iterator<char> it(in), end;
  for (; it != end && bytes.size() < limit; ++it) bytes.push_back(static_cast<uint8_t>(*it));
  return bytes;
}

// A benchmark input that cannot be written would give figures of nothing: stop.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (const Status written = WriteFile(path, bytes); !written) {
    std::fprintf(stderr, "lzh_bench: %s\n", written.Message().c_str());
    std::exit(1);
  }
}

// Historic stays empty for inputs taken from the machine, and Report then prints only our own
// size.
struct Input {
  std::string Name;
  std::vector<uint8_t> Data;
  std::vector<std::pair<std::string, uint32_t>> Historic;  // encoder (archive), packed size
};

// The unread rest of a packed buffer. It only borrows the bytes, so the vector behind it must
// outlive the decoding.
struct Source {
  const uint8_t* Next;
  size_t Left;
};

// The decoder's read callback: hands over the next bytes and moves the Source on. It gives fewer
// than asked near the end and 0 once nothing is left. The count never exceeds `size`, so the
// narrowing on return loses nothing.
uint16_t ReadSource(void* context, uint8_t* buffer, uint16_t size) {
  auto* s = static_cast<Source*>(context);
  size_t n = std::min<size_t>(size, s->Left);
  std::copy(s->Next, s->Next + n, buffer);
  s->Next += n;
  s->Left -= n;
  return static_cast<uint16_t>(n);
}

// Decodes packed and returns the CRC, so the work cannot be skipped.
uint16_t Decode(const std::vector<uint8_t>& packed, uint32_t size) {
  // One decoder is kept for all calls, so repeated runs do not time its allocation again; Start
  // sets it up for each new stream. Because it is shared, Decode must not run on two threads at
  // once.
  static auto decoder = std::make_unique<Lh1Decoder>();
  Source source{packed.data(), packed.size()};
  decoder->Start(static_cast<uint32_t>(packed.size()), size, ReadSource, &source);
  uint16_t crc = 0;
  // Any status other than Block ends the loop, an error as well as the normal end. Decode does not
  // tell them apart; Report notices lost data by comparing the CRC.
  for (Lh1Block b = decoder->NextBlock(); b.Status == Lh1Status::Block; b = decoder->NextBlock()) {
    crc = Crc16Update(crc, b.Data, b.Size);
  }
  return crc;
}

// Members of the data archives, one input per distinct content.
std::vector<Input> ArchiveInputs(const fs::path& dir) {
  std::vector<fs::path> archives;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().extension() == ".lzh") archives.push_back(e.path());
  }
  // Directory iteration has no promised order. Sorting fixes the order of the report and which
  // archive gives a shared content its name.
  std::sort(archives.begin(), archives.end());
  std::map<std::pair<uint32_t, uint16_t>, size_t> seen;
  std::vector<Input> inputs;
  for (const fs::path& path : archives) {
    if (path.parent_path().filename() == "synthetic") continue;  // made by hand, not by an encoder
    auto file = ReadBytes(path);
    LzhListing listing = ListLzhArchive(file);
    for (const LzhEntry& e : listing.Entries) {
      std::vector<uint8_t> data;
      if (ExtractLzhEntry(file, e, data) != LzhStatus::Ok) continue;
      // Contents count as the same when length and CRC agree; the bytes themselves are not
      // compared. A member found in two archives thus becomes one input with two Historic entries,
      // one for each encoder's packed size.
      auto key = std::make_pair(e.Header.UnpackedSize, e.Header.Crc);
      if (!seen.count(key)) {
        // Keeps an index rather than a pointer, because the vector may move its elements as it
        // grows.
        seen[key] = inputs.size();
        inputs.push_back({e.Header.Name, std::move(data), {}});
      }
      std::string encoder = fs::relative(path, dir).string();
      inputs[seen[key]].Historic.push_back({encoder, e.Header.PackedSize});
    }
  }
  return inputs;
}

// Larger inputs of several kinds, taken reproducibly from the machine.
std::vector<Input> MachineInputs() {
  std::vector<Input> inputs;
  std::vector<fs::path> licenses;
  if (fs::is_directory("/usr/share/common-licenses")) {
    for (const auto& e : fs::directory_iterator("/usr/share/common-licenses")) {
      if (e.is_regular_file()) licenses.push_back(e.path());
    }
  }
  // The texts are joined in this order, and the order affects the packed size, so it must not
  // depend on how the folder happens to be listed.
  std::sort(licenses.begin(), licenses.end());
  Input text{"licenses (text)", {}, {}};
  for (const fs::path& p : licenses) {
    auto bytes = ReadBytes(p);
    text.Data.insert(text.Data.end(), bytes.begin(), bytes.end());
  }
  if (!text.Data.empty()) inputs.push_back(std::move(text));
  // Only the first program found is used, so there is at most one row of this kind.
  for (const char* binary : {"/usr/bin/dosbox", "/bin/bash"}) {
    if (fs::exists(binary)) {
      inputs.push_back({fs::path(binary).filename().string() + " (binary)", ReadBytes(binary), {}});
      break;
    }
  }
  for (const char* big :
       {"/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so", "/usr/lib/jvm/default-java/lib/server/libjvm.so"}) {
    // A shorter library is passed over, so the row's label of 5 MB holds for whatever is read.
    if (fs::exists(big) && fs::file_size(big) >= 5000000) {
      inputs.push_back({"libjvm.so, first 5 MB (binary)", ReadBytes(big, 5000000), {}});
      break;
    }
  }
  Input random{"random 1 MiB", std::vector<uint8_t>(1 << 20), {}};
  uint32_t seed = 1;
  for (uint8_t& b : random.Data) {
    // A fixed seed gives the same bytes on each run. The output byte is bits 23 to 30 of the
    // state, since the low bits of such a generator repeat after short cycles.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  inputs.push_back(std::move(random));
  return inputs;
}

// Encodes once and decodes many times inside this process, so start-up and file access stay out of
// the speeds. The sizes compared are packed data alone, without archive headers.
void Report(const Input& input) {
  const double mb = input.Data.size() / 1e6;
  auto start = Clock::now();
  std::vector<uint8_t> packed = Lh1Encode(input.Data);
  double encode = Seconds(start);

  uint32_t size = static_cast<uint32_t>(input.Data.size());
  // Aims at about 20 million bytes decoded in total, so that short inputs run long enough to time:
  // 1000000 bytes gives 20 runs, 30000000 gives 0, raised to 1, and tiny inputs stop at 200. The
  // inner max avoids dividing by zero for an empty input.
  int runs = std::max(1, static_cast<int>(20e6 / std::max<size_t>(input.Data.size(), 1)));
  runs = std::min(runs, 200);
  start = Clock::now();
  uint16_t crc = 0;
  for (int i = 0; i < runs; ++i) crc = Decode(packed, size);
  double decode = Seconds(start) / runs;
  // Compares the decoded CRC with that of the original data, so a faulty round trip is marked
  // beside its figures.
  bool ok = crc == Crc16Update(0, input.Data.data(), size);

  std::printf("\n%s: %zu bytes%s\n", input.Name.c_str(), input.Data.size(), ok ? "" : "  ** DECODE MISMATCH **");
  std::printf("  %-34s %9zu  %6.2f%%\n", "ours", packed.size(), 100.0 * packed.size() / std::max<size_t>(size, 1));
  for (const auto& [encoder, theirs] : input.Historic) {
    // Below 1, or a negative byte count, means ours is smaller: 950 bytes against 1000 prints
    // 0.9500 and -50.
    std::printf("  %-34s %9u  %6.2f%%   ours/theirs %.4f  (%+ld bytes)\n", encoder.c_str(), theirs,
                100.0 * theirs / std::max<size_t>(size, 1), static_cast<double>(packed.size()) / theirs,
                static_cast<long>(packed.size()) - static_cast<long>(theirs));
  }
  std::printf("  in process: encode %.2f MB/s (%.3f s)   decode %.1f MB/s\n", mb / encode, encode, mb / decode);
}

// Whole processes on one input: packing with kellzh and jLHA, unpacking with kellzh and lhasa.
void CompareProcesses(const Input& input, const fs::path& work, const std::optional<JlhaEncoder>& jlha, bool lhasa) {
  const fs::path file = work / "IN.DAT";
  const std::string ours = (work / "ours.lzh").string();
  const std::string theirs = (work / "jlha.lzh").string();
  WriteBytes(file, input.Data);
  // An earlier input's archive has the same name, so it is removed before the first pack of this
  // one.
  fs::remove(ours);
  // c three times each, the best time (the machine may be busy) and the largest peak.
  auto best = [](const std::vector<std::string>& argv) {
    ProcessRun best = RunMeasured(argv);
    // Stops at the first failing run and keeps its status, so one failure marks the whole
    // measurement as failed.
    for (int i = 1; i < 3 && best.Status == 0; ++i) {
      const ProcessRun run = RunMeasured(argv);
      best.Status = run.Status;
      best.Seconds = std::min(best.Seconds, run.Seconds);
      best.PeakKiB = std::max(best.PeakKiB, run.PeakKiB);
    }
    return best;
  };
  const ProcessRun pack = best({KELLZH_PATH, "c", "-i", ours, file.string()});
  if (pack.Status != 0) {
    std::printf("%-32s kellzh c failed\n", input.Name.c_str());
    return;
  }
  // The output line is built up piece by piece from here and ended at the bottom of the function.
  // The size shown is that of the whole archive file, headers included, unlike the sizes Report
  // prints.
  std::printf("%-32s %9zu | c %7.3f s %6.1f MiB %9ju", input.Name.c_str(), input.Data.size(), pack.Seconds,
              pack.PeakKiB / 1024.0, static_cast<uintmax_t>(fs::file_size(ours)));
  if (jlha) {
    const ProcessRun j = best(jlha->Command(theirs, file.string()));
    if (j.Status == 0) {
      std::printf(" | jLHA %7.3f s %6.1f MiB %9ju  %.2fx", j.Seconds, j.PeakKiB / 1024.0,
                  static_cast<uintmax_t>(fs::file_size(theirs)), pack.Seconds / j.Seconds);
    } else {
      std::printf(" | jLHA failed");
    }
  }
  // Small inputs get more runs because their times are short and noisy: 5000000 bytes gives 4, 1
  // MiB gives 19, and the limits are 3 and 50.
  const int runs = std::clamp(static_cast<int>(20e6 / std::max<size_t>(input.Data.size(), 1)), 3, 50);
  // Both p and t read the archive packed above, as does lhasa below, so the two programs unpack
  // identical bytes.
  const double p = BestSeconds({KELLZH_PATH, "p", ours}, runs);
  const double t = BestSeconds({KELLZH_PATH, "t", ours}, runs);
  std::printf(" | p %7.4f s", p);
  if (lhasa) {
    const double lp = BestSeconds({"lhasa", "pq", ours}, runs);
    const double lt = BestSeconds({"lhasa", "tq", ours}, runs);
    std::printf(" lhasa %7.4f s %.2fx | t %7.4f s lhasa %7.4f s %.2fx", lp, p / lp, t, lt, t / lt);
  } else {
    std::printf(" | t %7.4f s", t);
  }
  std::printf("\n");
}

// lzh_bench --encode: the encoder's cost figures alone.
int EncodeOnly(const fs::path& dir) {
  // Must be a writable array: mkdtemp replaces the X's in place, and the path is taken from it
  // afterwards.
  char pattern[] = "/tmp/lzh_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  std::string why;
  const auto jlha = JlhaEncoder::Prepare(work.string(), why);
  if (!jlha) std::printf("no jLHA: %s\n", why.c_str());
  ReportEncodeScaling(work, jlha, dir);
  // The compiled jLHA driver lives in this folder too, so it may go only after the last
  // measurement.
  fs::remove_all(work);
  return 0;
}

}  // namespace

// The option name here must match the one main asks for with Has.
const ToolDescription Tool{"lzh_bench",
                           "[DATA_DIR]",
                           "Packed sizes of our -lh1- encoder beside the historic encoders' on the archives in\n"
                           "DATA_DIR (default: the test data folder beside the project), then whole processes:\n"
                           "kellzh c beside jLHA's -lh1- encoder, kellzh p and t beside lhasa, and start-up.\n"
                           "With --encode, only the encoder's cost on 5 MB and 19 MB inputs on 1, 2 and all cores.",
                           {{"encode", 0, nullptr, "only the encoder's cost as input and cores grow, beside jLHA"}}};

int main(int argc, char** argv) {
  CommandLine line;
  // A status of zero or more is an exit code and ends the program here; a negative one means carry
  // on.
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() > 1) return UsageError(Tool, "at most one data folder, please");
  fs::path dir = line.Operands.empty() ? fs::path(LZH_BENCH_DATA) : fs::path(line.Operands[0]);
  // Taken before the archives are read, since the scaling report makes or loads its own inputs.
  if (line.Has("encode")) return EncodeOnly(dir);
  std::vector<Input> inputs;
  // ArchiveInputs walks the folder with an iterator that throws when it is absent, hence the test
  // first.
  if (fs::is_directory(dir)) {
    inputs = ArchiveInputs(dir);
  } else {
    std::printf("no archives from other tools: folder %s is absent; their inputs are left out\n", dir.c_str());
  }
  for (Input& input : MachineInputs()) inputs.push_back(std::move(input));
  std::printf("-lh1- benchmark: packed data bytes (headers excluded)\n");
  // All in-process figures come first, before the scratch folder is made; the same inputs then go
  // through the whole-process runs.
  for (const Input& input : inputs) Report(input);

  char pattern[] = "/tmp/lzh_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;
  std::string why;
  const auto jlha = JlhaEncoder::Prepare(work.string(), why);
  const bool lhasa = ProgramOnPath("lhasa");
  std::printf("\nWhole processes (wall time, the best of several runs; peak memory by GNU time; ratios ours/theirs)\n");
  if (!jlha) std::printf("  no jLHA column: %s\n", why.c_str());
  if (!lhasa) std::printf("  no lhasa column: lhasa not installed\n");
  for (const Input& input : inputs) CompareProcesses(input, work, jlha, lhasa);

  // Start-up: a one-byte member, many runs.
  WriteBytes(work / "ONE.DAT", {0x41});
  const std::string one = (work / "one.lzh").string();
  // With a single byte to unpack, nearly all the time measured is that of starting and ending the
  // process. The section is left out when the small archive cannot be made.
  if (RunProcess({KELLZH_PATH, "c", "-i", one, (work / "ONE.DAT").string()}).Status == 0) {
    const double ours = BestSeconds({KELLZH_PATH, "p", one}, 200);
    std::printf("\nstart-up (p of a one-byte member, best of 200): kellzh %.2f ms", ours * 1e3);
    if (lhasa) {
      const double theirs = BestSeconds({"lhasa", "pq", one}, 200);
      std::printf("   lhasa %.2f ms   %.2fx", theirs * 1e3, ours / theirs);
    }
    std::printf("\n");
  }
  fs::remove_all(work);
  return 0;
}
