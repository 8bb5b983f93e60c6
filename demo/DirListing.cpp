/*
 * Packs host times into DOS date and time words and formats directory entries from such words.
 * DirListing builds its text from DirLine, which in turn uses the date and time formatters.
 */
#include "demo/DirListing.h"

#include <cstdio>

DosStamp ToDosStamp(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  // An earlier year would be negative in the year field, so it becomes month 1, day 1 of year 0.
  if (tm.tm_year < 80) return {uint16_t(1 << 5 | 1), 0};  // DOS starts at 1 January 1980
  // 5 December 1990 packs as 10 << 9 | 12 << 5 | 5 = 5509; tm_mon counts from 0, hence the + 1.
  return {uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday),
          uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2)};
}

std::string DosDateText(uint16_t date) {
  char text[16];
  // For 5509 the shifts give month 12, day 5 and year 80 + 10 = 90; the % 100 makes 2000 print as
  // 00.
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", (date >> 5) & 15u, date & 31u, (80u + (date >> 9)) % 100);
  return text;
}

std::string DosTimeText(uint16_t time) {
  const unsigned hour = time >> 11, minute = (time >> 5) & 63;
  char text[16];
  // Hour 0 prints as 12 with 'a', 12 as 12 with 'p', and 13 as 1 with 'p'.
  std::snprintf(text, sizeof text, "%2u:%02u%c", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? 'a' : 'p');
  return text;
}

std::string DirLine(const DirEntry& entry) {
  const size_t dot = entry.Name.find('.');
  const std::string base = entry.Name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : entry.Name.substr(dot + 1);
  char line[96];
  if (entry.Directory)
    std::snprintf(line, sizeof line, "%-8s %-3s <DIR>     %s  %s", base.c_str(), extension.c_str(),
                  DosDateText(entry.Date).c_str(), DosTimeText(entry.Time).c_str());
  else
    std::snprintf(line, sizeof line, "%-8s %-3s %9lu %s  %s", base.c_str(), extension.c_str(),
                  static_cast<unsigned long>(entry.Size), DosDateText(entry.Date).c_str(),
                  DosTimeText(entry.Time).c_str());
  return line;
}

std::string DirListing(std::string_view dosPath, const std::vector<DirEntry>& entries) {
  std::string text = " Directory of " + std::string(dosPath) + "\n\n";
  unsigned long total = 0;
  for (const DirEntry& entry : entries) {
    text += DirLine(entry) + "\n";
    // Directories count as files in the footer but add no bytes.
    if (!entry.Directory) total += entry.Size;
  }
  char footer[64];
  std::snprintf(footer, sizeof footer, "%9zu file(s) %10lu bytes\n", entries.size(), total);
  return text + footer;
}
