#include "kelbuild/MemberDates.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A DOS date keeps the year in seven bits, counted from 1980: 1980 + 127 = 2107.
constexpr int FirstYear = 1980, LastYear = 2107;

std::string UtcText(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// Digits only, as a number of seconds; nothing for anything else.
std::optional<std::time_t> Seconds(const std::string& text) {
  // Eighteen digits fit a signed 64-bit number, so strtoll cannot overflow; signs and spaces are
  // refused as non-digits.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::time_t(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace

Result<std::time_t> ParseDateOption(const std::string& text) {
  const Status bad =
      Status::Failed("bad value for --date: " + text + " (give YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] in UTC, or @SECONDS)");
  if (!text.empty() && text[0] == '@') {
    if (auto seconds = Seconds(text.substr(1))) return *seconds;
    return bad;
  }
  std::tm utc{};
  int used = 0;
  char between = ' ';
  // %n is not counted as a field but records how far the scan got. "1990-12-05" gives 3 fields and
  // used 10; "1990-12-05 12:00" gives 6 and 16. A colon added to the latter still gives 6 and 16,
  // but the text is 17 long, so the size test refuses it.
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &utc.tm_year, &utc.tm_mon,
                                 &utc.tm_mday, &used, &between, &utc.tm_hour, &utc.tm_min, &used, &utc.tm_sec, &used);
  const bool shape = (fields == 3 || fields == 6 || fields == 7) && size_t(used) == text.size() &&
                     (fields == 3 || between == ' ' || between == 'T');
  if (!shape) return bad;
  // Copied before timegm, which rewrites utc in normal form; a field that differs afterwards was
  // out of range.
  const std::tm given = utc;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t time = timegm(&utc);
  // timegm carries 31 February into March: such a date is no date.
  if (utc.tm_year != given.tm_year - 1900 || utc.tm_mon != given.tm_mon - 1 || utc.tm_mday != given.tm_mday ||
      utc.tm_hour != given.tm_hour || utc.tm_min != given.tm_min || utc.tm_sec != given.tm_sec)
    return bad;
  return time;
}

Result<DateRule> MakeDateRule(const std::optional<std::string>& dateOption, const char* sourceDateEpoch) {
  DateRule rule;
  if (dateOption) {
    const std::time_t fixed = TRY(ParseDateOption(*dateOption));
    // Called for its range check alone: the stamp is dropped and the seconds are kept.
    TRY(ToDosDateTime(fixed, "--date " + *dateOption, DateSource::DateOption));
    rule.Fixed = fixed;
  }
  // An empty value counts as unset. The cap's DOS range is checked only when StampOfMember applies
  // it to a member.
  if (sourceDateEpoch && *sourceDateEpoch) {
    const std::optional<std::time_t> cap = Seconds(sourceDateEpoch);
    if (!cap)
      return Status::Failed(std::string("SOURCE_DATE_EPOCH=") + sourceDateEpoch +
                            " is not a number of seconds since 1970");
    rule.Cap = *cap;
  }
  return rule;
}

Result<DosDateTime> ToDosDateTime(std::time_t time, const std::string& what, DateSource source) {
  std::tm utc{};
  if (!gmtime_r(&time, &utc)) return Status::Failed(what + " is no date");
  const int year = utc.tm_year + 1900;
  const char* advice = source == DateSource::File ? "give the file a date within them (touch -d) or every member one "
                                                    "with --date"
                       : source == DateSource::DateOption ? "give --date a date from 1980 to 2107"
                                                          : "set SOURCE_DATE_EPOCH within them, or give every member "
                                                            "a date with --date";
  if (year < FirstYear || year > LastYear)
    return Status::Failed(what + ", " + UtcText(time) + " UTC, lies " +
                          (year < FirstYear ? "before 1980" : "after 2107") + ", which a DOS date cannot hold; " +
                          advice);
  // The year check above must come first, or the offset would not fit its bits. 1990-12-05
  // 12:00:00 packs to time 12 << 11 = 6000h and date 10 << 9 | 12 << 5 | 5 = 1585h.
  return DosDateTime{uint16_t(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2),
                     uint16_t((year - FirstYear) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday)};
}

Result<DosDateTime> StampOfMember(const DateRule& rule, std::time_t modified, const std::string& name) {
  // The fixed date is tested first, so it overrides the cap; the cap replaces only times later
  // than itself.
  if (rule.Fixed) return ToDosDateTime(*rule.Fixed, name + ": --date", DateSource::DateOption);
  if (rule.Cap && *rule.Cap < modified)
    return ToDosDateTime(*rule.Cap, name + ": SOURCE_DATE_EPOCH=" + std::to_string(*rule.Cap),
                         DateSource::SourceDateEpoch);
  return ToDosDateTime(modified, name + ": its modification time");
}

bool IsDosDateTime(DosDateTime s) {
  const unsigned month = (s.Date >> 5) & 15, day = s.Date & 31;
  const unsigned hour = s.Time >> 11, minute = (s.Time >> 5) & 63, seconds = (s.Time & 31) * 2;
  // The five-bit mask already limits the day to 31. Month lengths are not checked, so 31 February
  // passes.
  return month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60 && seconds < 60;
}

std::string DosDateTimeText(DosDateTime s) {
  char text[40];
  // Two zero fields have month 0 and print as "no date (0000h 0000h)", time before date.
  if (!IsDosDateTime(s)) {
    std::snprintf(text, sizeof text, "no date (%04Xh %04Xh)", s.Time, s.Date);
    return text;
  }
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", FirstYear + (s.Date >> 9), (s.Date >> 5) & 15,
                s.Date & 31, s.Time >> 11, (s.Time >> 5) & 63, (s.Time & 31) * 2);
  return text;
}
