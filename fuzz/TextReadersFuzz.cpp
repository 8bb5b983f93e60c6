// libFuzzer target: the tools' readers of what people type or set: kelbuild's --date and
// SOURCE_DATE_EPOCH, kellzh's split of a member's path and its command word, and the
// escaping of names for the terminal. Every input goes through each of them; what one
// accepts must hold up: a date is a DOS date saying the same moment, the parts of a
// member's path are plain names, a command word names a command (and a refused one is
// told a command that is one), an escaped name is printable.

#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/Printable.h"
#include "kelbuild/MemberDates.h"
#include "kellzh/Grammar.h"
#include "kellzh/MemberPath.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// A stamp given for `time` is a DOS date and time that says what the calendar says of it
// in UTC, the seconds rounded down to even.
void CheckStamp(const Result<DosDateTime>& stamp, std::time_t time) {
  if (!stamp) return;
  Require(IsDosDateTime(*stamp));
  std::tm utc{};
  Require(gmtime_r(&time, &utc) != nullptr);
  const DosDateTime s = *stamp;
  Require(1980 + (s.Date >> 9) == utc.tm_year + 1900 && ((s.Date >> 5) & 15) == utc.tm_mon + 1 &&
          (s.Date & 31) == utc.tm_mday && (s.Time >> 11) == utc.tm_hour && ((s.Time >> 5) & 63) == utc.tm_min &&
          (s.Time & 31) * 2 == utc.tm_sec / 2 * 2);
}

// Modification times around the ends of what a DOS date holds.
constexpr std::time_t FileTimes[] = {0, 315532799, 315532800, 660398400, 4354819199, 4354819200};

void CheckDates(const std::string& text, const std::string& variable) {
  // --date: an accepted one gives every member a date.
  if (const Result<DateRule> rule = MakeDateRule(text, nullptr)) {
    Require(rule->Fixed.has_value() && !rule->Cap);
    for (const std::time_t modified : FileTimes) {
      const Result<DosDateTime> stamp = StampOfMember(*rule, modified, "M");
      Require(stamp.Ok());
      CheckStamp(stamp, *rule->Fixed);
    }
  }
  // SOURCE_DATE_EPOCH caps the files' own times.
  if (const Result<DateRule> rule = MakeDateRule(std::nullopt, variable.c_str())) {
    Require(!rule->Fixed);
    for (const std::time_t modified : FileTimes) {
      const std::time_t used = rule->Cap && *rule->Cap < modified ? *rule->Cap : modified;
      CheckStamp(StampOfMember(*rule, modified, "M"), used);
    }
  }
}

void CheckMemberPath(const std::string& name) {
  for (const bool ignoreFolders : {false, true}) {
    const Result<std::vector<std::string>> split = SplitMemberName(name, ignoreFolders);
    if (!split) {
      Require(!split.Message().empty());
      continue;
    }
    const std::vector<std::string>& parts = *split;
    Require(!parts.empty() && (!ignoreFolders || parts.size() == 1));
    for (const std::string& part : parts) {
      Require(!part.empty() && part != "." && part != "..");
      for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        Require(byte >= 0x20 && byte != 0x7F && c != '/' && c != '\\' && c != ':');
      }
    }
  }
}

void CheckCommandWord(const std::string& word) {
  ToolOptions options;
  const Status read = ReadCommandWord(word, options);
  if (read) {
    Require(options.Command != 0 && std::strchr("calvtxp", options.Command) != nullptr);
    Require(!options.Directory.empty());
    return;
  }
  const std::string& hint = read.Message();
  // A command other archivers have, or a method letter kellzh does not write: said as such.
  if (hint.rfind("kellzh has no ", 0) == 0 || hint.rfind("kellzh packs with -lh1- alone", 0) == 0) return;
  const std::string lead = "the closest is ";
  const size_t at = hint.rfind(lead);
  Require(at != std::string::npos);
  const size_t end = hint.find(' ', at + lead.size());
  Require(end != std::string::npos);
  ToolOptions closest;
  Require(ReadCommandWord(hint.substr(at + lead.size(), end - at - lead.size()), closest).Ok());
}

void CheckPrintable(const std::string& text) {
  const std::string shown = Printable(text);
  size_t expected = 0;
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool printable = byte >= 0x20 && byte <= 0x7E;
    expected += printable ? 1 : 4;
    plain = plain && printable;
  }
  Require(shown.size() == expected);
  for (const char c : shown) Require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E);
  Require(!plain || shown == text);
  // Escaping what is escaped changes nothing: a message may pass through it twice.
  Require(Printable(shown) == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // An argument or an environment value ends at its first NUL.
  const std::string argument = text.substr(0, text.find('\0'));
  CheckDates(argument, argument);
  CheckMemberPath(text);  // a member's name in an archive may hold any byte
  CheckCommandWord(argument);
  CheckPrintable(text);
  return 0;
}
