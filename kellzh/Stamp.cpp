/*
 * Converts between file times and the packed DOS stamp in local time, and sets a file's time
 * through its open descriptor.
 */
#include "kellzh/Stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/FileIo.h"

void DosStampOfFile(const std::string& path, uint16_t& time, uint16_t& date) {
  struct stat info {};
  time = date = 0;
  if (stat(path.c_str(), &info) != 0) return;
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  // The year field has seven bits counted from 1980, so it ends at 2107; outside that the stamp
  // stays 0 and 0.
  if (local.tm_year < 80 || local.tm_year > 207) return;
  // Seconds are halved to fit five bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF.
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::optional<std::time_t> MemberTime(const LzhEntry& entry) {
  if (entry.UnixTime >= 0) return static_cast<std::time_t>(entry.UnixTime);
  const uint16_t time = entry.Header.Time, date = entry.Header.Date;
  if (time == 0 && date == 0) return std::nullopt;
  std::tm local{};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  // Lets mktime work out whether daylight saving applied on that date.
  local.tm_isdst = -1;
  // The bit fields can hold more than a date allows, such as month 0 or 15.
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 || local.tm_min > 59 ||
      local.tm_sec > 59)
    return std::nullopt;
  const std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

Status SetFileTime(int fd, const std::string& path, std::time_t time) {
  const struct timespec times[2] = {{time, 0}, {time, 0}};
  if (futimens(fd, times) != 0) return SystemFailure("set the time of", path, errno);
  return Status::Done();
}
