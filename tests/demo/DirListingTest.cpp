// The demo's DIR listing: lines as DOS 5 prints them, and host times as DOS stamps.

#include <gtest/gtest.h>

#include "demo/DirListing.h"

namespace {

// Packs a DOS date: years since 1980 from bit 9, the month from bit 5, the day below. 5 December
// 1990 is 10 << 9 | 12 << 5 | 5 = 1585h. Seven bits of year end at 2107.
constexpr uint16_t Date(unsigned year, unsigned month, unsigned day) {
  return uint16_t((year - 1980) << 9 | month << 5 | day);
}
// Packs a DOS time with seconds halved to fit five bits, so noon is 12 << 11 = 6000h and an odd
// second is lost.
constexpr uint16_t Time(unsigned hour, unsigned minute, unsigned second = 0) {
  return uint16_t(hour << 11 | minute << 5 | second / 2);
}

struct LineCase {
  DirEntry Entry;
  const char* Line;
};

TEST(DirListingTest, LinesAsDosListsThem) {
  // The rows cover midnight and noon as 12, a year past 2099 cut to two digits, a name without an
  // extension, and a directory.
  const LineCase cases[] = {
      {{"KEL.EXE", 2894, 0x1585, 0x6000}, "KEL      EXE      2894 12-05-90  12:00p"},
      {{"DORVENAL.EXE", 123456789, Date(1980, 1, 1), Time(23, 59, 58)}, "DORVENAL EXE 123456789 01-01-80  11:59p"},
      {{"README", 0, Date(2000, 1, 1), Time(0, 0)}, "README               0 01-01-00  12:00a"},
      {{"A.B", 7, Date(2026, 12, 22), Time(6, 5)}, "A        B           7 12-22-26   6:05a"},
      {{"X.Y", 1, Date(2107, 12, 31), Time(0, 30)}, "X        Y           1 12-31-07  12:30a"},
      {{"SUB", 0, Date(1990, 12, 5), Time(13, 0), true}, "SUB          <DIR>     12-05-90   1:00p"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(DirLine(c.Entry), c.Line) << c.Entry.Name;
}

TEST(DirListingTest, HeaderEntriesInOrderAndTotalOfTheFiles) {
  // The directory counts among the 3 files but adds no bytes: 31115 + 3424 = 34539. It stands
  // between the files to show that the order given is kept.
  const std::vector<DirEntry> entries = {{"KELSW.EXE", 31115, Date(2026, 12, 22), Time(18, 50)},
                                         {"SUB", 0, Date(2026, 12, 22), Time(18, 50), true},
                                         {"DORVENAL.EXE", 3424, 0x1585, 0x6000}};
  EXPECT_EQ(DirListing("C:\\KEL", entries),
            " Directory of C:\\KEL\n"
            "\n"
            "KELSW    EXE     31115 12-22-26   6:50p\n"
            "SUB          <DIR>     12-22-26   6:50p\n"
            "DORVENAL EXE      3424 12-05-90  12:00p\n"
            "        3 file(s)      34539 bytes\n");
}

TEST(DirListingTest, HostTimesBecomeDosStampsInUtc) {
  // By hand, the first row's time is 4 << 11 | 5 << 5 | 3 = 20A3h, with 6 seconds stored as 3.
  struct {
    std::time_t Host;
    uint16_t Date, Time;
  } const cases[] = {
      {981173106, 0x2A43, 0x20A3},  // 2001-02-03 04:05:06, as DOSBox reports it under TZ=UTC0
      {660398401, 0x1585, 0x6000},  // 1990-12-05 12:00:01: two-second steps
      {0, Date(1980, 1, 1), 0},     // before 1980: DOS's first day
  };
  for (const auto& c : cases) {
    const DosStamp stamp = ToDosStamp(c.Host);
    EXPECT_EQ(stamp.Date, c.Date) << c.Host;
    EXPECT_EQ(stamp.Time, c.Time) << c.Host;
  }
}

}  // namespace
