// Writes a fuzz seed that drives the adaptive tree through its rebuilds: one -lh1- member
// of 40,000 symbols (the tree rebuilds after 32,454), literals and matches mixed, packed
// by our own encoder. Deterministic: the same bytes on every build.
//
//   lzh_fuzz_seed OUT.lzh

#include <cstdio>
#include <vector>

#include "lzh/Crc16.h"
#include "lzh/Lh1Encoder.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhHeader.h"
#include "host/CommandLine.h"
#include "host/FileIo.h"

namespace {

const ToolDescription Tool{"lzh_fuzz_seed",
                           "OUT.lzh",
                           "Writes a one-member -lh1- archive long enough to make the decoder's tree rebuild.",
                           {}};

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.size() != 1) return UsageError(Tool, "one output file, please");
  constexpr unsigned Symbols = 40000;
  uint32_t state = 12345;
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  std::vector<Lh1Token> tokens;
  std::vector<uint8_t> data;
  for (unsigned i = 0; i < Symbols; ++i) {
    Lh1Token t{0, 0, 0};
    if (data.size() >= 64 && next(4) == 0) {
      t.Length = uint16_t(3 + next(58));
      const uint32_t reach = data.size() < 4096 ? uint32_t(data.size()) : 4096;
      t.Distance = uint16_t(1 + next(reach));
      for (uint16_t k = 0; k < t.Length; ++k) data.push_back(data[data.size() - t.Distance]);
    } else {
      t.Literal = uint8_t('A' + next(40));
      data.push_back(t.Literal);
    }
    tokens.push_back(t);
  }
  const std::vector<uint8_t> packed = Lh1EncodeTokens(tokens);

  LzhHeader header{};
  header.Method = LzhMethod::Lh1;
  header.PackedSize = uint32_t(packed.size());
  header.UnpackedSize = uint32_t(data.size());
  header.Time = 0x6000;
  header.Date = 0x1585;
  header.Attribute = 0x20;
  header.NameLength = 10;
  for (int i = 0; i < 10; ++i) header.Name[i] = "REBUILD.TX"[i];
  header.Crc = Crc16Update(0, data.data(), uint32_t(data.size()));
  uint8_t bytes[LzhMaxHeaderBytes];
  std::vector<uint8_t> archive(bytes, bytes + WriteLzhHeader(header, bytes));
  archive.insert(archive.end(), packed.begin(), packed.end());
  archive.push_back(LzhEndOfArchive);

  // The seed is only worth its place if our own reader takes it whole.
  const LzhListing listing = ListLzhArchive(archive);
  std::vector<uint8_t> unpacked;
  if (listing.Status != LzhStatus::Ok || listing.Entries.size() != 1 ||
      ExtractLzhEntry(archive, listing.Entries[0], unpacked) != LzhStatus::Ok || unpacked != data) {
    std::fprintf(stderr, "lzh_fuzz_seed: the seed does not read back\n");
    return 1;
  }
  if (const Status written = WriteFile(line.Operands[0], archive); !written) {
    std::fprintf(stderr, "lzh_fuzz_seed: %s\n", written.Message().c_str());
    return 1;
  }
  return 0;
}
