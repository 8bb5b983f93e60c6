// lzh_bench [DATA_DIR]: packed sizes of our encoder next to the historic encoders' on the
// same inputs, and encode/decode speed next to lhasa's, measured in the same run.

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

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Input {
  std::string Name;
  std::vector<uint8_t> Data;
  std::vector<std::pair<std::string, uint32_t>> Historic;  // encoder (archive), packed size
};

struct Source {
  const uint8_t* Next;
  size_t Left;
};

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
  static auto decoder = std::make_unique<Lh1Decoder>();
  Source source{packed.data(), packed.size()};
  decoder->Start(static_cast<uint32_t>(packed.size()), size, ReadSource, &source);
  uint16_t crc = 0;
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
      auto key = std::make_pair(e.Header.UnpackedSize, e.Header.Crc);
      if (!seen.count(key)) {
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
  std::sort(licenses.begin(), licenses.end());
  Input text{"licenses (text)", {}, {}};
  for (const fs::path& p : licenses) {
    auto bytes = ReadBytes(p);
    text.Data.insert(text.Data.end(), bytes.begin(), bytes.end());
  }
  if (!text.Data.empty()) inputs.push_back(std::move(text));
  for (const char* binary : {"/usr/bin/dosbox", "/bin/bash"}) {
    if (fs::exists(binary)) {
      inputs.push_back({std::string(binary) + " (binary)", ReadBytes(binary), {}});
      break;
    }
  }
  Input random{"random 1 MiB", std::vector<uint8_t>(1 << 20), {}};
  uint32_t seed = 1;
  for (uint8_t& b : random.Data) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  inputs.push_back(std::move(random));
  return inputs;
}

// Seconds lhasa needs for "lhasa p" of our archive's only member, or a negative value.
double LhasaSeconds(const std::vector<uint8_t>& archive, const std::string& name, int runs) {
  fs::path tmp = fs::temp_directory_path() / "lzh_bench.lzh";
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string command = "lhasa pq " + tmp.string() + " " + lower + " > /dev/null 2>&1";
  if (std::system("command -v lhasa > /dev/null 2>&1") != 0) return -1;
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    if (std::system(command.c_str()) != 0) return -1;
  }
  double seconds = Seconds(start) / runs;
  fs::remove(tmp);
  return seconds;
}

void Report(const Input& input) {
  const double mb = input.Data.size() / 1e6;
  auto start = Clock::now();
  std::vector<uint8_t> packed = Lh1Encode(input.Data);
  double encode = Seconds(start);

  uint32_t size = static_cast<uint32_t>(input.Data.size());
  int runs = std::max(1, static_cast<int>(20e6 / std::max<size_t>(input.Data.size(), 1)));
  runs = std::min(runs, 200);
  start = Clock::now();
  uint16_t crc = 0;
  for (int i = 0; i < runs; ++i) crc = Decode(packed, size);
  double decode = Seconds(start) / runs;
  bool ok = crc == Crc16Update(0, input.Data.data(), size);

  std::string name = "BENCH.DAT";
  auto archive = WriteLzhArchive(std::vector<LzhMemberInput>{{name, input.Data, 0x6000, 0x1585, 0x20}});
  double lhasa = LhasaSeconds(archive, name, std::max(1, std::min(runs, 10)));
  // lhasa's start-up, measured on a one-byte member, is taken off its time.
  static const double startup = LhasaSeconds(
      WriteLzhArchive(std::vector<LzhMemberInput>{{name, {0x41}, 0x6000, 0x1585, 0x20}}), name, 20);

  std::printf("\n%s: %zu bytes%s\n", input.Name.c_str(), input.Data.size(), ok ? "" : "  ** DECODE MISMATCH **");
  std::printf("  %-34s %9zu  %6.2f%%\n", "ours", packed.size(), 100.0 * packed.size() / std::max<size_t>(size, 1));
  for (const auto& [encoder, theirs] : input.Historic) {
    std::printf("  %-34s %9u  %6.2f%%   ours/theirs %.4f  (%+ld bytes)\n", encoder.c_str(), theirs,
                100.0 * theirs / std::max<size_t>(size, 1), static_cast<double>(packed.size()) / theirs,
                static_cast<long>(packed.size()) - static_cast<long>(theirs));
  }
  std::printf("  encode %.2f MB/s (%.3f s)   decode %.1f MB/s", mb / encode, encode, mb / decode);
  if (lhasa > 0) {
    std::printf("   lhasa p %.1f MB/s", mb / lhasa);
    if (startup > 0 && lhasa > 2 * startup) std::printf(" (%.1f MB/s without its start-up)", mb / (lhasa - startup));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? argv[1] : LZH_BENCH_DATA;
  std::vector<Input> inputs = ArchiveInputs(dir);
  for (Input& input : MachineInputs()) inputs.push_back(std::move(input));
  std::printf("-lh1- benchmark: packed data bytes (headers excluded)\n");
  for (const Input& input : inputs) Report(input);
  return 0;
}
