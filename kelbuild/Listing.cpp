/*
 * Builds a printable text from a distribution file and its report. The report supplies the total
 * size, the hash and the offsets; self-check values and archive entries are read from the file's
 * bytes, so both arguments must describe the same file. Lines are appended in order: size and
 * hash, self-check values, member table, totals.
 */
#include "kelbuild/Listing.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "host/LittleEndian.h"
#include "host/Printable.h"
#include "layout/BuildValues.h"
#include "layout/SelfCheck.h"
#include "lzh/LzhArchive.h"

std::string FormatListing(const Bytes& file, const DistributionReport& report) {
  std::string out;
  // Shared by every add call; snprintf cuts a longer line at 511 characters.
  char line[512];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  add("%u bytes, SHA-256 %s\n", report.TotalSize, report.Sha256.c_str());

  const size_t values = size_t(BuildValuesAt(report.SelfMarkerOffset)) + __builtin_offsetof(BuildValues, SelfCheck);
  // The whole record must lie inside the file before its fields are read; otherwise this line is
  // left out.
  if (report.SelfMarkerOffset >= 13 && values + sizeof(SelfCheckData) <= file.size()) {
    add("self-check  FileSize %u  ImageSum %04Xh  FileSum %08Xh  (stored at %zu)\n",
        ReadLe(file, values + __builtin_offsetof(SelfCheckData, FileSize), 4),
        ReadLe(file, values + __builtin_offsetof(SelfCheckData, ImageSum), 2),
        ReadLe(file, values + __builtin_offsetof(SelfCheckData, FileSum), 4), values);
  }

  // subspan needs an offset within the span, so one past the end is clamped and gives an empty
  // view.
  const std::span<const uint8_t> archive =
      std::span<const uint8_t>(file).subspan(std::min<size_t>(report.ArchiveOffset, file.size()));
  const LzhListing listing = ListLzhArchive(archive);
  add("%-12s %8s %8s  %-6s %-19s  %s\n", "member", "size", "packed", "method", "date", "CRC");
  uint32_t unpacked = 0, packed = 0;
  for (const LzhEntry& e : listing.Entries) {
    add("%-12s %8u %8u  %-6s %-19s  %04Xh\n", Printable(e.Name).c_str(), e.Header.UnpackedSize, e.Header.PackedSize,
        Printable(e.Method).c_str(), DosDateTimeText({e.Header.Time, e.Header.Date}).c_str(), e.Header.Crc);
    unpacked += e.Header.UnpackedSize;
    packed += e.Header.PackedSize;
  }
  add("%zu %s %8u %8u  in the archive at %u\n", listing.Entries.size(),
      listing.Entries.size() == 1 ? "member" : "members", unpacked, packed, report.ArchiveOffset);
  return out;
}
