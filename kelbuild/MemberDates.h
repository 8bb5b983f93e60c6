#pragma once
// The date each member of the archive carries, in DOS form (local time as DOS keeps it,
// two-second steps, 1980 to 2107). kelbuild reads every date in UTC, so that the same
// inputs give the same bytes wherever the build runs.
//
// By default a member carries its file's own modification time; --date gives one date
// to every member; SOURCE_DATE_EPOCH, when set, caps the files' own times (as
// reproducible builds expect) but not an explicit --date.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "host/Result.h"

struct DosDateTime {
  uint16_t Time = 0, Date = 0;
  bool operator==(const DosDateTime&) const = default;
};

struct DateRule {
  std::optional<std::time_t> Fixed;  // --date: every member's date
  std::optional<std::time_t> Cap;    // SOURCE_DATE_EPOCH: no later than this
};

// --date's value: "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS" (or with a T
// between day and time), in UTC, or "@SECONDS" since 1970.
Result<std::time_t> ParseDateOption(const std::string& text);

// The rule from --date (if given) and the value of SOURCE_DATE_EPOCH (nullptr: unset).
Result<DateRule> MakeDateRule(const std::optional<std::string>& dateOption, const char* sourceDateEpoch);

// A time in DOS form, the seconds rounded down to even as DOS stores them; refused
// before 1980 and after 2107, which a DOS date cannot hold. `what` starts the message
// ("KEL.HLP: its modification time").
// Where a date came from, for the advice when DOS cannot hold it.
enum class DateSource { File, DateOption, SourceDateEpoch };
Result<DosDateTime> ToDosDateTime(std::time_t time, const std::string& what, DateSource source = DateSource::File);

// The stamp a member gets under `rule`, given its file's modification time.
Result<DosDateTime> StampOfMember(const DateRule& rule, std::time_t modified, const std::string& name);

// Whether the fields make a date and time at all (month 1-12, day 1-31, 23:59:58 at most).
bool IsDosDateTime(DosDateTime stamp);

// "1990-12-05 12:00:00", or "no date (TTTTh DDDDh)" for fields that make none.
std::string DosDateTimeText(DosDateTime stamp);
