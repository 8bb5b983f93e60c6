#pragma once
// A directory as the DOS DIR command lists it (US date and time format).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

struct DirEntry {
  std::string Name;  // 8.3, upper case
  uint32_t Size = 0;
  uint16_t Date = 0;  // DOS packed date and time
  uint16_t Time = 0;
  bool Directory = false;
};

struct DosStamp {
  uint16_t Date = 0;
  uint16_t Time = 0;
};

// A host time as DOS stores it, in UTC (the time zone the DOSBox runs use); two-second steps.
DosStamp ToDosStamp(std::time_t time);

// "12-05-90" and "12:00p".
std::string DosDateText(uint16_t date);
std::string DosTimeText(uint16_t time);

// One line: "KEL      EXE      2894 12-05-90  12:00p", or "<DIR>" in place of the size.
std::string DirLine(const DirEntry& entry);

// " Directory of C:\KEL", a blank line, the entries in the given order, the count and total.
std::string DirListing(std::string_view dosPath, const std::vector<DirEntry>& entries);
