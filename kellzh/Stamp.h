#pragma once
// Member stamps: DOS time and date are local time; level-2 headers hold a Unix time.

#include <stdint.h>

#include <ctime>
#include <optional>
#include <string>

#include "host/Result.h"
#include "lzh/LzhArchive.h"

// The file's modification time as DOS time and date (0 and 0 before 1980 or on failure).
void DosStampOfFile(const std::string& path, uint16_t& time, uint16_t& date);

// The member's time, or nothing when it has none (a DOS stamp of 0, or one that is no date).
std::optional<std::time_t> MemberTime(const LzhEntry& entry);

// Sets the modification (and access) time of the file open as `fd`; `path` names it in
// the message of a failure.
Status SetFileTime(int fd, const std::string& path, std::time_t time);
