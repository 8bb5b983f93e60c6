// The self-extracting program on the simulated PC: archives of our own behind the DOS
// extractor's image, unpacked into the current directory.

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "extractor/Extractor.h"
#include "host/LittleEndian.h"
#include "lzh/Crc16.h"
#include "lzh/LzhArchive.h"
#include "tests/installer/FileStageTesting.h"

namespace {

using namespace filestage;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t Date = SimDosDate(1990, 12, 5), Time = SimDosTime(12, 0, 0);
const std::string Program = "C:\\X\\SFX.EXE";
const std::string Out = "C:\\OUT\\";

const std::string& ExtractorImage() {
  static const std::string image = [] {
    std::ifstream in(EXTRACTOR_IMAGE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return image;
}

struct Member {
  std::string Name;
  std::string Data;
  uint16_t Date = ::Date, Time = ::Time;
};

Bytes Archive(const std::vector<Member>& members) {
  std::vector<LzhMemberInput> in;
  for (const Member& m : members) in.push_back({m.Name, Bytes(m.Data.begin(), m.Data.end()), m.Time, m.Date, 0x20});
  return WriteLzhArchive(in);
}

// Offset of the nth member's header (0-based) in an archive.
size_t HeaderAt(const Bytes& archive, int n) {
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at += archive[at] + 2 + ReadLe32(archive, at + 7);
  }
  return at;
}
size_t DataAt(const Bytes& archive, int n) { return HeaderAt(archive, n) + archive[HeaderAt(archive, n)] + 2; }

void FixChecksum(Bytes& archive, size_t header) {
  uint8_t sum = 0;
  for (size_t i = 0; i < archive[header]; ++i) sum = uint8_t(sum + archive[header + 2 + i]);
  archive[header + 1] = sum;
}

struct Ran {
  SimRun Run;
  std::string Screen;  // all rows, for failure messages
};

// Runs the extractor from C:\X with C:\OUT current.
Ran Extract(const Bytes& archive, const std::string& image = ExtractorImage()) {
  SimWriteFile(Program, image + std::string(archive.begin(), archive.end()));
  SimMakeDir("C:\\OUT");
  SimSetCurrentDir("C:\\OUT");
  Ran r{SimRunProgram(Program, {[] { RunExtractor(); }, 20304, 0}), {}};
  r.Screen = SimScreenNow().Dump();
  return r;
}

std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

const std::string A = RandomBytes(5000, 1), B = RandomBytes(20000, 2), C = "the third member\r\n";

using ExtractorRun = FileStageTest;

TEST_F(ExtractorRun, UnpacksEveryMemberWithItsStampIntoTheCurrentDirectory) {
  const Member members[] = {{"A.TXT", A}, {"B.TXT", B, SimDosDate(2001, 2, 3), SimDosTime(4, 5, 6)}, {"C", C}};
  const Ran r = Extract(Archive({members[0], members[1], members[2]}));
  EXPECT_EQ(r.Run.End, SimEnd::Exited) << r.Run.Detail;
  EXPECT_EQ(r.Run.ExitCode, 0) << r.Screen;
  EXPECT_EQ(SimDirNames("C:\\OUT"), Names({"A.TXT", "B.TXT", "C"}));
  EXPECT_EQ(SimDirNames("C:\\X"), Names({"SFX.EXE"}));
  for (const Member& m : members) {
    SCOPED_TRACE(m.Name);
    const auto e = SimFind(Out + m.Name);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Bytes == m.Data);
    EXPECT_EQ(e->Date, m.Date);
    EXPECT_EQ(e->Time, m.Time);
    EXPECT_EQ(e->Attributes, 0x20);
  }
}

// The title, an empty line, then per member its name, a blank and a dot per block of up
// to 4,096 bytes.
TEST_F(ExtractorRun, OutputLines) {
  const Ran r = Extract(Archive({{"EMPTY.TXT", ""},
                                 {"ONE.BIN", RandomBytes(4096, 3)},
                                 {"TWO.BIN", RandomBytes(4097, 4)},
                                 {"THREE.BIN", RandomBytes(10000, 5)},
                                 {"TEXT.TXT", std::string(40000, 'k')}}));
  EXPECT_EQ(r.Run.ExitCode, 0) << r.Screen;
  const SimScreen& s = SimScreenNow();
  EXPECT_EQ(s.Row(0), "Kelvane system files unpacker") << r.Screen;
  EXPECT_EQ(s.Row(1), "");
  EXPECT_EQ(s.Text(2, 0, 11), "EMPTY.TXT  ");
  EXPECT_EQ(s.Row(3), "ONE.BIN .");
  EXPECT_EQ(s.Row(4), "TWO.BIN ..");
  EXPECT_EQ(s.Row(5), "THREE.BIN ...");
  EXPECT_EQ(s.Row(6), "TEXT.TXT ..........");
  EXPECT_EQ(s.Row(7), "");
  EXPECT_EQ(s.CursorRow, 7);
  EXPECT_EQ(s.CursorColumn, 0);
  EXPECT_TRUE(SimFileExists(Out + "EMPTY.TXT"));
}

// The archive starts where the program's own MZ header says its image ends, whatever
// the bytes before look like.
TEST_F(ExtractorRun, ArchiveStartsBehindTheStatedImage) {
  const Bytes decoy = Archive({{"DECOY.TXT", "not this one"}});
  for (const uint16_t size : {600, 1024}) {  // a last page of 0 bytes counts as 512
    SCOPED_TRACE(size);
    SimReset();
    std::string image(size, '\0');
    image[0] = 'M', image[1] = 'Z', image[2] = char(size % 512), image[4] = char((size + 511) / 512), image[8] = 2;
    image.replace(100, decoy.size(), std::string(decoy.begin(), decoy.end()));
    const Ran r = Extract(Archive({{"REAL.TXT", C}}), image);
    EXPECT_EQ(r.Run.ExitCode, 0) << r.Screen;
    EXPECT_EQ(SimDirNames("C:\\OUT"), Names({"REAL.TXT"}));
  }
}

// Every error ends the run with exit code 1 at the failing member: what was unpacked
// before stays, the failing member's file is gone and no later member is unpacked.
TEST_F(ExtractorRun, ErrorsStopAtTheFailingMember) {
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    const char* Message;
    std::vector<std::string> Left;
  } cases[] = {
      {"bad header checksum", [](Bytes& a) { a[HeaderAt(a, 1) + 1] ^= 0x40; }, "Header Error", {"A.TXT"}},
      {"unknown method -lh5-",
       [](Bytes& a) {
         a[HeaderAt(a, 1) + 5] = '5';
         FixChecksum(a, HeaderAt(a, 1));
       },
       "Header Error",
       {"A.TXT"}},
      {"header level 1",
       [](Bytes& a) {
         a[HeaderAt(a, 1) + 20] = 1;
         FixChecksum(a, HeaderAt(a, 1));
       },
       "Header Error",
       {"A.TXT"}},
      {"header size below a name-less header", [](Bytes& a) { a[HeaderAt(a, 1)] = 10; }, "Header Error", {"A.TXT"}},
      {"CRC mismatch",
       [](Bytes& a) {
         const size_t h = HeaderAt(a, 1);
         a[h + a[h] + 1] ^= 0x01;  // the CRC's high byte, the header's last
         FixChecksum(a, h);
       },
       "CRC Error",
       {"A.TXT"}},
      {"corrupt packed data", [](Bytes& a) { a[DataAt(a, 1) + 3000] ^= 0x55; }, "CRC Error", {"A.TXT"}},
      {"data cut short", [](Bytes& a) { a.resize(DataAt(a, 1) + 5000); }, "CRC Error", {"A.TXT"}},
      {"header cut short", [](Bytes& a) { a.resize(HeaderAt(a, 1) + 10); }, "Header Error", {"A.TXT"}},
      {"only the size byte left", [](Bytes& a) { a.resize(HeaderAt(a, 1) + 1); }, "Header Error", {"A.TXT"}},
      {"no end byte", [](Bytes& a) { a.pop_back(); }, "Header Error", {"A.TXT", "B.TXT", "C.TXT"}},
      // The next offset would wrap around onto this same header: read once, not for ever.
      {"packed size wraps around",
       [](Bytes& a) {
         const size_t h = HeaderAt(a, 1);
         const uint32_t wrap = 0u - uint32_t(a[h] + 2);
         for (int i = 0; i < 4; ++i) a[h + 7 + i] = uint8_t(wrap >> 8 * i);
         FixChecksum(a, h);
       },
       "Header Error",
       {"A.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    Bytes archive = Archive({{"A.TXT", A}, {"B.TXT", B}, {"C.TXT", C}});
    c.Damage(archive);
    const Ran r = Extract(archive);
    EXPECT_EQ(r.Run.End, SimEnd::Exited) << r.Run.Detail;
    EXPECT_EQ(r.Run.ExitCode, 1) << r.Screen;
    EXPECT_TRUE(SimScreenNow().Contains(c.Message)) << r.Screen;
    EXPECT_EQ(SimDirNames("C:\\OUT"), c.Left);
    EXPECT_TRUE(SimFileBytes(Out + "A.TXT") == A);
  }
}

// A member may name only a plain 8.3 file in the current directory.
TEST_F(ExtractorRun, MemberNamesWithPathsOrBeyond83AreHeaderErrors) {
  for (const char* name : {"..\\AUTOEXEC.BAT",
                           "C:CONFIG.SYS",
                           "\\X",
                           "A/B",
                           "..",
                           ".",
                           "TOOLONGNAME.TXT",
                           "A.TOOL",
                           "A.B.C",
                           "TAB\tX",
                           "C:\\AUTOEXEC.BAT",
                           "*.*",
                           "CON ",
                           "A B.TXT",
                           "WHAT?.TXT",
                           "\"Q\".TXT",
                           "A<B",
                           "A>B",
                           "A|B",
                           "A+B",
                           "A=B",
                           "A;B",
                           "A,B",
                           "[A].TXT"}) {
    SCOPED_TRACE(name);
    SimReset();
    SimWriteFile("C:\\AUTOEXEC.BAT", "original");
    const Ran r = Extract(Archive({{"A.TXT", A}, {name, "evil"}, {"C.TXT", C}}));
    EXPECT_EQ(r.Run.ExitCode, 1) << r.Screen;
    EXPECT_TRUE(SimScreenNow().Contains("Header Error")) << r.Screen;
    EXPECT_EQ(SimDirNames("C:\\OUT"), Names({"A.TXT"}));
    EXPECT_EQ(SimDirNames("C:\\"), Names({"AUTOEXEC.BAT", "X", "OUT"}));
    EXPECT_EQ(SimFileBytes("C:\\AUTOEXEC.BAT"), "original");
  }
}

TEST_F(ExtractorRun, LongestPlainNamesAreFine) {
  const Ran r = Extract(Archive({{"ABCDEFGH.IJK", C}, {"x_1-$~!.a", C}}));
  EXPECT_EQ(r.Run.ExitCode, 0) << r.Screen;
  EXPECT_TRUE(SimFileExists(Out + "ABCDEFGH.IJK"));
  EXPECT_TRUE(SimFileExists(Out + "X_1-$~!.A"));
}

// An existing entry of a member's name: the question, Y or N in either case, other keys
// and extended keys ignored.
TEST_F(ExtractorRun, OverwriteQuestion) {
  struct Case {
    const char* Keys;
    bool Replaced;
  } cases[] = {
      {"Y", true},
      {"y", true},
      {"N", false},
      {"n", false},
      {"x1 {Enter}{Esc}n", false},
      {"{scan:79}N", false},  // Alt-2: its scan code reads as 'Y' with bit 5 off
      {"{Up}{scan:15}y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    SimReset();
    SimWriteFile(Out + "B.TXT", "the user's", 0x20, SimDosDate(1995, 1, 1), SimDosTime(1, 0, 0));
    SimType(c.Keys);
    const Ran r = Extract(Archive({{"A.TXT", A}, {"B.TXT", B}, {"C.TXT", C}}));
    EXPECT_EQ(r.Run.End, SimEnd::Exited) << r.Run.Detail;
    EXPECT_EQ(r.Run.ExitCode, 0) << r.Screen;
    EXPECT_EQ(SimKeysLeft(), 0u);
    const SimScreen& s = SimScreenNow();
    EXPECT_EQ(s.Row(3), c.Replaced ? "B.TXT Overwrite [Y/N] Y ....." : "B.TXT Overwrite [Y/N] N") << r.Screen;
    EXPECT_EQ(s.Row(4), "C.TXT .");
    const auto b = SimFind(Out + "B.TXT");
    ASSERT_TRUE(b);
    if (c.Replaced) {
      EXPECT_TRUE(b->Bytes == B);
      EXPECT_EQ(b->Date, Date);
    } else {
      EXPECT_EQ(b->Bytes, "the user's");
      EXPECT_EQ(b->Date, SimDosDate(1995, 1, 1));
    }
    EXPECT_TRUE(SimFileBytes(Out + "C.TXT") == C);
  }
}

// A member that cannot be written: "Write Error", exit code 1, no partial file, and the
// user's entry of that name left alone.
TEST_F(ExtractorRun, WriteErrors) {
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    const char* Keys;
    std::vector<std::string> Left;
  } cases[] = {
      {"disk fills mid-member", [] { SimSetDiskFullAfter('C', 5000 + 9000); }, "", {"A.TXT"}},
      {"disk full at the member's start", [] { SimSetDiskFullAfter('C', 5000); }, "", {"A.TXT"}},
      {"read-only file answered Y", [] { SimWriteFile(Out + "B.TXT", "kept", 0x21); }, "Y", {"B.TXT", "A.TXT"}},
      {"directory of that name answered Y", [] { SimMakeDir(Out + "B.TXT"); }, "Y", {"B.TXT", "A.TXT"}},
      {"write fails", [] { SimFailFileIo(Out + "B.TXT", 0x40, 29); }, "", {"A.TXT"}},
      {"close fails", [] { SimFailCall(0x3E, 2, 6); }, "", {"A.TXT"}},
      {"no handle for the member", [] { SimSetHandleLimit(1); }, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimReset();
    SimMakeDir("C:\\OUT");
    c.Setup();
    if (*c.Keys) SimType(c.Keys);
    const Ran r = Extract(Archive({{"A.TXT", A}, {"B.TXT", B}, {"C.TXT", C}}));
    EXPECT_EQ(r.Run.End, SimEnd::Exited) << r.Run.Detail;
    EXPECT_EQ(r.Run.ExitCode, 1) << r.Screen;
    EXPECT_TRUE(SimScreenNow().Contains("Write Error")) << r.Screen;
    EXPECT_EQ(SimDirNames("C:\\OUT"), c.Left);
    if (SimFileExists(Out + "B.TXT")) {
      EXPECT_EQ(SimFileBytes(Out + "B.TXT"), "kept");
    }
  }
}

// Ctrl-Break at the question ends the run with 255; the entry asked about stays as it was.
TEST_F(ExtractorRun, CtrlBreakAtTheQuestion) {
  for (const char* keys : {"{Break}", "q{Break}"}) {
    SCOPED_TRACE(keys);
    SimReset();
    SimWriteFile(Out + "B.TXT", "the user's");
    SimType(keys);
    const Ran r = Extract(Archive({{"A.TXT", A}, {"B.TXT", B}, {"C.TXT", C}}));
    EXPECT_EQ(r.Run.ExitCode, 255) << r.Screen;
    EXPECT_TRUE(SimScreenNow().Contains("^C")) << r.Screen;
    EXPECT_EQ(SimDirNames("C:\\OUT"), Names({"B.TXT", "A.TXT"}));
    EXPECT_EQ(SimFileBytes(Out + "B.TXT"), "the user's");
  }
}

}  // namespace

// DOS hands the program its full path; in a deep master directory that is longer than a
// FileName. Up to the 127 characters DOS can give, the extractor opens its own file; a
// longer path is never cut to another file's name.
TEST_F(ExtractorRun, OpensItsOwnFileThroughTheWholePath) {
  for (const size_t length : {size_t(100), size_t(127), size_t(128)}) {
    SCOPED_TRACE(length);
    SimReset();
    // Directories of eight characters, then one of what is left, then SFX.EXE.
    std::string dir = "C:";
    while (length - dir.size() > 8 + 9 + 8) {
      dir += "\\ABCDEFGH";
      SimMakeDir(dir);
    }
    dir += "\\" + std::string(length - dir.size() - 9, 'D');
    SimMakeDir(dir);
    const std::string program = dir + "\\SFX.EXE";
    ASSERT_EQ(program.size(), length);
    const Bytes archive = Archive({{"A.TXT", A}});
    SimWriteFile(program, ExtractorImage() + std::string(archive.begin(), archive.end()));
    // A cut path names this decoy, which must not be read.
    SimWriteFile(program.substr(0, 79), ExtractorImage() + "not an archive");
    SimMakeDir("C:\\OUT");
    SimSetCurrentDir("C:\\OUT");
    const SimRun run = SimRunProgram(program, {[] { RunExtractor(); }, 20304, 0});
    EXPECT_EQ(run.ExitCode, length <= 127 ? 0 : 1) << SimScreenNow().Dump();
    EXPECT_EQ(SimDirNames("C:\\OUT"), length <= 127 ? Names({"A.TXT"}) : Names({}));
  }
}
