// What a builder gets from kelbuild besides the file: the members' dates (their files'
// own, --date, SOURCE_DATE_EPOCH), the report with its checksum, --quiet, list and info.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "kelbuild/MemberDates.h"
#include "lzh/LzhArchive.h"
#include "tests/kelbuild/KelbuildRun.h"

namespace {

using namespace kelbuildtest;

const fs::path RealisticDist = REALISTIC_DIST_FILE;

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

void SetModified(const fs::path& file, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Member name -> its date as the archive in `file` stores it.
std::map<std::string, std::string> MemberDates(const fs::path& file) {
  const Bytes bytes = ReadBytes(file);
  const DistributionReport report = VerifyDistribution(bytes).Report;
  std::map<std::string, std::string> dates;
  for (const MemberFigures& m : report.Members) dates[m.Name] = DosDateTimeText(m.Stamp);
  return dates;
}

std::string BuildWith(const std::string& options, const fs::path& product, const fs::path& output) {
  return "build " + options + " " + Quote(INSTALLER_IMAGE) + " " + Quote(EXTRACTOR_IMAGE) + " " + Quote(product) + " " +
         Quote(output);
}

// The date each member gets, by the rule in force: by default its file's own modification
// time (seconds rounded down to even, as DOS keeps them), --date for every member,
// SOURCE_DATE_EPOCH as a cap on the files' own times (not on --date); a date DOS cannot
// hold is refused with the file named.
TEST(KelbuildDates, EachRuleGivesTheDatesItStates) {
  const std::time_t help = Utc(2024, 3, 1, 10, 20, 31), others = Utc(1995, 6, 7, 8, 9, 10);
  struct Case {
    const char* Name;
    std::string Options;
    const char* SourceDateEpoch;  // nullptr: unset
    std::time_t HelpDate;         // KEL.HLP's modification time
    int Status;
    std::string Help, Other;  // the dates of KEL.HLP and of the other members; or a part of the message
  } cases[] = {
      {"the files' own dates", "", nullptr, help, 0, "2024-03-01 10:20:30", "1995-06-07 08:09:10"},
      {"one date for every member", "--date '2001-02-03 04:05:06'", nullptr, help, 0, "2001-02-03 04:05:06",
       "2001-02-03 04:05:06"},
      {"--date as a day, and with a T", "--date 2001-02-03", nullptr, help, 0, "2001-02-03 00:00:00",
       "2001-02-03 00:00:00"},
      {"--date in seconds", "--date @662990400", nullptr, help, 0, "1991-01-04 12:00:00", "1991-01-04 12:00:00"},
      {"SOURCE_DATE_EPOCH caps the later files only", "", "946684800", help, 0, "2000-01-01 00:00:00",
       "1995-06-07 08:09:10"},
      {"--date stands above SOURCE_DATE_EPOCH", "--date 2005-05-05T05:05", "946684800", help, 0, "2005-05-05 05:05:00",
       "2005-05-05 05:05:00"},
      {"a file from before 1980", "", nullptr, Utc(1979, 12, 31, 23, 59, 59), 1,
       "KEL.HLP: its modification time, 1979-12-31 23:59:59 UTC, lies before 1980, which a DOS date cannot hold",
       "give the file a date within them (touch -d)"},
      {"a file from after 2107", "", nullptr, Utc(2108, 1, 1, 0, 0, 0), 1, "KEL.HLP: its modification time, 2108-01-01",
       "lies after 2107"},
      // A bad --date is bad usage, and no file's date is to blame for it.
      {"--date before 1980", "--date 1970-01-01", nullptr, help, 2,
       "--date 1970-01-01, 1970-01-01 00:00:00 UTC, lies before 1980, which a DOS date cannot hold; give --date a "
       "date from 1980 to 2107\n",
       "usage: kelbuild build"},
      {"--date that is no date", "--date 2023-02-30", nullptr, help, 2, "bad value for --date: 2023-02-30", "usage:"},
      {"SOURCE_DATE_EPOCH that is no number", "", "yesterday", help, 1,
       "SOURCE_DATE_EPOCH=yesterday is not a number of seconds since 1970", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    CopyProduct(ProductDir, dir.Path / "p");
    for (const char* name : ProductMembers) SetModified(dir.Path / "p" / name, others);
    SetModified(dir.Path / "p" / "KEL.HLP", c.HelpDate);
    const fs::path output = dir.Path / "KELSW.EXE";
    const std::string epoch = c.SourceDateEpoch ? "SOURCE_DATE_EPOCH=" + std::string(c.SourceDateEpoch) : "";
    const Ran r = Start(
        "/usr/bin/env", dir,
        "-u SOURCE_DATE_EPOCH " + epoch + " " + Quote(Kelbuild) + " " + BuildWith(c.Options, dir.Path / "p", output));
    ASSERT_EQ(r.Status, c.Status) << r.Err;
    if (c.Status != 0) {
      EXPECT_TRUE(Has(r.Err, c.Help)) << r.Err;
      EXPECT_TRUE(Has(r.Err, c.Other)) << r.Err;
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    const auto dates = MemberDates(output);
    ASSERT_EQ(dates.size(), 7u);
    for (const auto& [name, date] : dates) EXPECT_EQ(date, name == "KEL.HLP" ? c.Help : c.Other) << name;
    // The report lists each member with its date, and the file verifies sound.
    EXPECT_TRUE(Has(r.Out, "KEL.HLP ")) << r.Out;
    EXPECT_TRUE(Has(r.Out, ")  " + c.Help + "\n")) << r.Out;
    EXPECT_EQ(Start(Kelbuild, dir, "verify " + Quote(output)).Status, 0);
  }
}

// The report carries the SHA-256 that sha256sum prints for the file, the version of
// kelbuild, and every warning as stderr has it; --quiet keeps the report off stdout
// only. info gives the same report again from the file alone.
TEST(KelbuildReport, ChecksumVersionWarningsQuietAndInfo) {
  TempDir dir;
  CopyProduct(REALISTIC_PRODUCT_DIR, dir.Path / "p");
  std::ofstream(dir.Path / "p" / "NOTES.TXT") << "not shipped\n";
  const fs::path output = dir.Path / "out" / "KELSW.EXE", report = dir.Path / "out" / "REPORT.TXT";
  const Ran r = Kel(dir, "--quiet " + BuildArgs(dir.Path / "p", output, report));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "") << "--quiet: no report on stdout";
  const std::string text = ReadText(report);

  const Ran sum = Start("sha256sum", dir, Quote(output));
  ASSERT_EQ(sum.Status, 0);
  const std::string hex = sum.Out.substr(0, 64);
  EXPECT_TRUE(Has(text, "  SHA-256              " + hex + "\n")) << text;
  EXPECT_TRUE(Has(text, "  reported by          kelbuild ")) << text;

  // Two warnings, each the same words in the report as on stderr, each saying what to do.
  ASSERT_EQ(Lines(r.Err), 2u) << r.Err;
  size_t at = 0;
  for (size_t next; (next = r.Err.find('\n', at)) != std::string::npos; at = next + 1) {
    const std::string line = r.Err.substr(at, next - at);
    ASSERT_EQ(line.rfind("kelbuild: warning: ", 0), 0u) << line;
    EXPECT_TRUE(Has(text, "\nwarning: " + line.substr(19) + "\n")) << line << "\nin\n" << text;
  }
  EXPECT_TRUE(Has(r.Err, "NOTES.TXT; KELSW.EXE carries only the seven members: move them out")) << r.Err;
  // The peak follows the installer's size; the advice gives the same figure, grouped.
  std::smatch peak;
  ASSERT_TRUE(std::regex_search(r.Err, peak, std::regex("needs (\\d{3})(\\d{3}) bytes at its peak"))) << r.Err;
  EXPECT_TRUE(Has(r.Err, ": tell your users to have " + peak[1].str() + "," + peak[2].str() + " bytes free")) << r.Err;

  // info: the report again, without what only the build knew (the folder's extra file).
  const Ran info = Kel(dir, "info " + Quote(output) + " " + Quote(dir.Path / "again.txt"));
  ASSERT_EQ(info.Status, 0) << info.Err;
  EXPECT_EQ(info.Err, "");
  EXPECT_EQ(info.Out, ReadText(dir.Path / "again.txt"));
  std::string expected = text;
  const size_t notes = expected.find("warning: the product folder");
  ASSERT_NE(notes, std::string::npos);
  expected.erase(notes, expected.find('\n', notes) + 1 - notes);
  EXPECT_EQ(info.Out, expected);
  EXPECT_TRUE(Has(Kel(dir, "verify " + Quote(output)).Out, expected));
  // The report written over the file it describes is refused, and the file stays.
  const Ran over = Kel(dir, "info " + Quote(output) + " " + Quote(dir.Path / "out" / "." / "KELSW.EXE"));
  EXPECT_EQ(over.Status, 1);
  EXPECT_TRUE(Has(over.Err, "/./KELSW.EXE is the same file as the file ")) << over.Err;
  EXPECT_EQ(Kel(dir, "verify " + Quote(output)).Status, 0);

  // A damaged file gets no report to publish.
  Bytes damaged = ReadBytes(output);
  damaged[damaged.size() / 2] ^= 0x40;
  std::ofstream(dir.Path / "BAD.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
  const Ran bad = Kel(dir, "info " + Quote(dir.Path / "BAD.EXE"));
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Out, "");
  EXPECT_TRUE(Has(bad.Err, "BAD.EXE: ")) << bad.Err;
}

// list: every member with its size, packed size, method, date and CRC as the archive
// holds them, and the self-check values stored in the installer.
TEST(KelbuildList, MembersAndSelfCheckValues) {
  TempDir dir;
  const Ran r = Kel(dir, "list " + Quote(RealisticDist));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const Bytes file = ReadBytes(RealisticDist);
  EXPECT_TRUE(Has(r.Out, std::to_string(file.size()) + " bytes, SHA-256 ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "self-check  FileSize " + std::to_string(file.size()) + "  ImageSum ")) << r.Out;

  const Verified verified = VerifyDistribution(file);
  ASSERT_TRUE(verified.Sound());
  const DistributionReport& report = verified.Report;
  const LzhListing listing = ListLzhArchive(std::span<const uint8_t>(file).subspan(report.ArchiveOffset));
  ASSERT_EQ(listing.Entries.size(), 7u);
  for (const LzhEntry& e : listing.Entries) {
    char line[128];
    std::snprintf(line, sizeof line, "%-12s %8u %8u  -lh1-  1990-12-05 12:00:00  %04Xh\n", e.Name.c_str(),
                  e.Header.UnpackedSize, e.Header.PackedSize, e.Header.Crc);
    EXPECT_TRUE(Has(r.Out, line)) << line << "in\n" << r.Out;
  }
  EXPECT_TRUE(Has(r.Out, "7 members   242723 ")) << r.Out;

  const Ran foreign = Kel(dir, "list " + Quote(INSTALLER_IMAGE));
  EXPECT_EQ(foreign.Status, 1);
  EXPECT_EQ(foreign.Out, "");
}

}  // namespace
