// kellzh l and v: the members, short or in full.

#include <cstdio>
#include <ctime>

#include "host/Printable.h"
#include "kellzh/Archive.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

double Ratio(uint64_t packed, uint64_t size) { return size ? 100.0 * double(packed) / double(size) : 100.0; }

// As ls shows it: the time of day within half a year, else the year.
std::string StampText(const std::optional<std::time_t>& stamp) {
  if (!stamp) return std::string(12, ' ');
  std::tm local{};
  localtime_r(&*stamp, &local);
  const std::time_t now = std::time(nullptr);
  const bool recent = *stamp <= now + 3600 && now - *stamp < 183 * 24 * 3600;
  char text[32];
  std::strftime(text, sizeof text, recent ? "%b %e %H:%M" : "%b %e  %Y", &local);
  return text;
}

void Short(const std::vector<const LzhEntry*>& members) {
  std::printf("%-12s %10s %10s %6s %-5s %-19s %4s %4s\n", "name", "original", "packed", "ratio", "meth",
              "date time", "crc", "attr");
  uint64_t original = 0, packed = 0;
  for (const LzhEntry* e : members) {
    const LzhHeader& h = e->Header;
    std::printf("%-12s %10u %10u %5.1f%% %-5s %04u-%02u-%02u %02u:%02u:%02u %04x %02x\n", Printable(e->Name).c_str(),
                h.UnpackedSize, h.PackedSize, Ratio(h.PackedSize, h.UnpackedSize), e->Method.substr(1, 3).c_str(),
                1980 + (h.Date >> 9), (h.Date >> 5) & 15, h.Date & 31, h.Time >> 11, (h.Time >> 5) & 63,
                (h.Time & 31) * 2, h.Crc, h.Attribute);
    original += h.UnpackedSize;
    packed += h.PackedSize;
  }
  std::printf("%zu file%s, %llu bytes, packed %llu\n", members.size(), members.size() == 1 ? "" : "s",
              static_cast<unsigned long long>(original),
              static_cast<unsigned long long>(packed));
}

void Verbose(const std::vector<const LzhEntry*>& members) {
  const char* rule = "---------- ---------- ------ ------ ---- ------------ ------------------------";
  std::printf("%10s %10s %6s %-6s %-4s %-12s %s\n%s\n", "PACKED", "SIZE", "RATIO", "METHOD", "CRC", "STAMP", "NAME",
              rule);
  uint64_t size = 0, packed = 0;
  for (const LzhEntry* e : members) {
    const LzhHeader& h = e->Header;
    std::printf("%10u %10u %5.1f%% %-6s %04x %s %s\n", h.PackedSize, h.UnpackedSize,
                Ratio(h.PackedSize, h.UnpackedSize), e->Method.c_str(), h.Crc, StampText(MemberTime(*e)).c_str(),
                Printable(e->Name).c_str());
    size += h.UnpackedSize;
    packed += h.PackedSize;
  }
  std::printf("%s\n%10llu %10llu %5.1f%% %-6s %-4s %-12s Total %zu file%s\n", rule,
              static_cast<unsigned long long>(packed), static_cast<unsigned long long>(size), Ratio(packed, size), "",
              "", "", members.size(), members.size() == 1 ? "" : "s");
}

}  // namespace

int ListArchive(const ToolOptions& options, bool verbose) {
  auto archive = OpenArchive(options.Archive);
  if (!archive) return 1;
  int unmatched = 0;
  auto members = SelectMembers(archive->Listing, options.Names, unmatched);
  if (archive->Listing.Start != 0) std::printf("archive at offset %zu\n", archive->Listing.Start);
  if (verbose) {
    Verbose(members);
  } else {
    Short(members);
  }
  return archive->Damaged || unmatched ? 1 : 0;
}
