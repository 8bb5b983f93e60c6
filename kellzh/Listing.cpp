// kellzh l and v: the members in columns as LZH listers lay them out, the name last so
// that a long one keeps the columns in line; a total line with the ratio. v shows a
// member's comment on the line below it; q (lq, vq) prints the member lines alone.

#include <cstdio>
#include <ctime>

#include "host/Printable.h"
#include "kellzh/Archive.h"
#include "kellzh/Stamp.h"
#include "kellzh/Tool.h"

namespace {

// Packed size as a share of the original; stars where there is nothing to share.
std::string RatioText(uint64_t packed, uint64_t size, bool folder) {
  if (folder || size == 0) return "******";
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * double(packed) / double(size));
  return text;
}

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

std::string NameText(const LzhEntry& e) {
  std::string name = Printable(e.Name);
  if (e.Folder && (name.empty() || name.back() != '/')) name += '/';
  return name;
}

}  // namespace

int ListArchive(const ToolOptions& options, bool verbose) {
  auto archive = OpenArchive(options.Archive);
  if (!archive) return 1;
  const bool framed = !options.Quiet;
  if (archive->Start() != 0 && framed)
    std::printf("archive at offset %llu\n", static_cast<unsigned long long>(archive->Start()));
  const char* head = verbose ? "    PACKED       SIZE  RATIO METHOD CRC   ATTR     STAMP     NAME"
                             : "      SIZE     PACKED  RATIO     STAMP     NAME";
  const char* rule = verbose ? "---------- ---------- ------ ------ ---- ---- ------------ --------------------"
                             : "---------- ---------- ------ ------------ --------------------";
  if (framed) std::printf("%s\n%s\n", head, rule);
  uint64_t size = 0, packed = 0, count = 0;
  std::optional<std::time_t> newest;
  const bool matched = ForEachMember(
      *archive, options.Names,
      [&](const LzhEntry& e) {
        const LzhHeader& h = e.Header;
        const std::optional<std::time_t> stamp = MemberTime(e);
        if (stamp && (!newest || *stamp > *newest)) newest = stamp;
        const std::string ratio = RatioText(e.PackedSize, e.UnpackedSize, e.Folder);
        const auto packedSize = static_cast<unsigned long long>(e.PackedSize);
        const auto unpackedSize = static_cast<unsigned long long>(e.UnpackedSize);
        if (verbose) {
          std::printf("%10llu %10llu %s %-6s %04x  %02x  %s %s\n", packedSize, unpackedSize, ratio.c_str(),
                      Printable(e.Method).c_str(), h.Crc, h.Attribute, StampText(stamp).c_str(), NameText(e).c_str());
          if (!e.Comment.empty()) std::printf("%10s : %s\n", "", Printable(e.Comment).c_str());
        } else {
          std::printf("%10llu %10llu %s %s %s\n", unpackedSize, packedSize, ratio.c_str(), StampText(stamp).c_str(),
                      NameText(e).c_str());
        }
        size += e.UnpackedSize;
        packed += e.PackedSize;
        ++count;
      },
      true);
  if (!framed) return archive->Damaged || !matched ? 1 : 0;
  const std::string ratio = RatioText(packed, size, false);
  const std::string files = "Total " + std::to_string(count) + (count == 1 ? " file" : " files");
  std::printf("%s\n", rule);
  if (verbose) {
    std::printf("%10llu %10llu %s %-6s %-4s %-4s %s %s\n", static_cast<unsigned long long>(packed),
                static_cast<unsigned long long>(size), ratio.c_str(), "", "", "", StampText(newest).c_str(),
                files.c_str());
  } else {
    std::printf("%10llu %10llu %s %s %s\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(packed), ratio.c_str(), StampText(newest).c_str(), files.c_str());
  }
  return archive->Damaged || !matched ? 1 : 0;
}
