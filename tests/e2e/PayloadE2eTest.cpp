// The payload in DOSBox: what a first and a second installation leave in the master
// directory, a disk that fills up, too little memory for the extractor, and the extractor
// run by itself, whole and damaged.
//
// Left to the simulated PC: a read-only KEL_INST.EXE or product file (DOSBox has none), a
// disk that reports a critical error, and the members' time stamps (DOSBox reports the
// host's).
//
// The shipped product needs far less than the 400,000 bytes that the master directory
// must have, so a disk can only fill up during the installation with a distribution file
// made larger: padded behind the archive, or with a help file that packs small.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lzh/LzhArchive.h"
#include "tests/e2e/E2eSupport.h"

using namespace e2e;

namespace {

// The seven product files as archive members, as the build stores them.
std::vector<LzhMemberInput> ProductMembers() {
  std::vector<LzhMemberInput> members;
  for (const char* name : Members) {
    const std::string data = Product(name);
    members.push_back({name, std::vector<uint8_t>(data.begin(), data.end()), 0x6000, 0x1585, 0x20});
  }
  return members;
}

std::string ArchiveOf(const std::vector<LzhMemberInput>& members) {
  const std::vector<uint8_t> archive = WriteLzhArchive(members);
  return std::string(archive.begin(), archive.end());
}

// The distribution file with another archive behind the extractor.
std::string WithArchive(const std::vector<LzhMemberInput>& members) {
  return Resigned(Dist().Bytes.substr(0, Dist().ArchiveOffset) + ArchiveOf(members));
}

// A help file of 600,000 bytes that packs into a few KB.
std::string WithLargeHelp() {
  std::vector<LzhMemberInput> members = ProductMembers();
  const std::string line = "Press F1 for the index of topics, Esc to leave the help.\r\n";
  std::string help;
  while (help.size() < 600000) help += line;
  members[3].Data.assign(help.begin(), help.end());
  return WithArchive(members);
}

std::string Padded(size_t size) { return Resigned(Dist().Bytes + std::string(size - Dist().Bytes.size(), '\0')); }

bool IsShortPrefix(const std::optional<std::string>& part, const std::string& whole) {
  return part && part->size() < whole.size() && whole.compare(0, part->size(), *part) == 0;
}

class PayloadE2eTest : public DosTest {};

// The drive that fills up: a 1.44 MB diskette image, in B: on QEMU (diskettes in A: and B:
// only), in D: elsewhere.
constexpr char Full = std::is_same_v<TheRun, QemuRun> ? 'B' : 'D';
std::string OnFull(std::string_view rest) { return std::string(1, Full) + rest.data(); }

TEST_F(PayloadE2eTest, FirstInstallationLeavesTheProductAndThePatchedInstallerOnly) {
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}"});
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(result.KeysRead, 3);  // no overwrite question

  EXPECT_EQ(Names(run.HostPath('C', "KEL")), InstalledNames());
  ExpectInstalled(run, 'C', "KEL", ShippedColourSet());
  EXPECT_TRUE(run.Read('C', "DOWNLOAD\\KELSW.EXE") == Dist().Bytes);
}

// A master directory of 68 characters, which DOSBox allows: DOS hands the extractor the
// 81-character path of its own file, longer than a file name holds, and it opens it whole.
// (DOSBox 0.74 opens no path longer than 81 characters: at 69 the open itself fails.)
// A real kernel (FreeDOS, MS-DOS 4.00 on QEMU) keeps a current directory of at most 64
// characters after the drive: it refuses to make KELVANE.EEE there, and the installer
// stops with its message, the name cut at the row's end.
TEST_F(PayloadE2eTest, InstallsIntoAMasterDirectoryOfSixtyEightCharacters) {
  auto run = NewRun();
  PrepareInstallation(run);
  std::string dir = "C:";
  fs::path host = run.Folder('C');
  for (int i = 0; i < 6; ++i) {
    dir += "\\DEEPDIR" + std::to_string(i);
    host /= "DEEPDIR" + std::to_string(i);
  }
  fs::create_directories(host);
  dir += "\\KELVANE.EEE";
  ASSERT_EQ(dir.size(), 68u);
  run.Type(dir + "{Enter}");
  run.Type("Y{Enter}");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  if constexpr (std::is_same_v<TheRun, QemuRun>) {
    ASSERT_EQ(result.Snapshots.size(), 2u);
    EXPECT_EQ(Row(result.Snapshots[1], 24), ("Can`t create " + dir).substr(0, 80));
    EXPECT_EQ(Row(result.Snapshots[1], 25), HitAnyKey);
    EXPECT_EQ(Names(host), std::vector<std::string>{});
    return;
  }
  EXPECT_GE(result.Screen.FindRow("Installation complete"), 0);
  const std::string at = dir.substr(3) + "\\";
  for (const char* name : Members)
    if (std::string(name) != "KEL.EXE") {
      EXPECT_TRUE(run.Read('C', at + name) == Product(name)) << name;
    }
  EXPECT_FALSE(run.Read('C', at + "KEL_INST.EXE"));
}

// A second installation into the same directory: the four program and text files are
// replaced without a word, the three user files only where the answer is Y. A KEL_INST.EXE
// left by an earlier run is overwritten.
TEST_F(PayloadE2eTest, SecondInstallationAsksForTheThreeUserFilesOnly) {
  auto first = NewRun();
  ASSERT_NO_FATAL_FAILURE(InstallFirst(first));

  auto second = NewRun();
  CarryDrive(first, 'C', second);
  for (const char* name : Replaced) second.Write('C', std::string("KEL\\") + name, std::string("stale ") + name);
  WriteUsersFiles(second);
  second.Write('C', "KEL\\KEL_INST.EXE", std::string(100000, 'J'));
  second.StartIn('C', "\\DOWNLOAD");
  second.Program("KELSW.EXE");
  second.Type("{Enter}");
  second.Type("Y{Enter}");
  second.Type("n");
  second.Type("y");
  second.Type("N");
  const Seen result(second);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ExpectSecondInstallation(second, result, ShippedColourSet());
}

// Ctrl-Break at the extractor's question ends the extractor alone; the installer sees its
// exit code and stops (our choice), leaving the user's file and no KEL_INST.EXE.
TEST_F(PayloadE2eTest, CtrlBreakAtTheOverwriteQuestionEndsTheExtractorOnly) {
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", "{Break}", "{Enter}"});
  run.Write('C', "KEL\\KEL.MNU", "the user's menu\r\n");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 4u);
  const DosScreen& wait = result.Snapshots[3];
  EXPECT_EQ(RowWith(wait, "KEL.MNU "), "KEL.MNU Overwrite [Y/N] ^C");
  EXPECT_EQ(Row(wait, 24), std::string(26, ' ') + "Unable to unpack files");
  EXPECT_EQ(Row(wait, 25), std::string(26, ' ') + HitAnyKey);
  EXPECT_EQ(Names(run.HostPath('C', "KEL")),
            Sorted({"DORVENAL.EXE", "KEL.EXE", "KEL.HLP", "KEL.MNU", "KELSW.EXE", "README.KEL"}));
  EXPECT_EQ(run.Read('C', "KEL\\KEL.MNU"), "the user's menu\r\n");
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == Dist().Bytes);
}

// A directory in C:\KEL where a copy must create its file: the copy fails, nothing of the
// old installation is deleted.
struct InTheWayCase {
  const char* Name;
  std::string Directory;
  std::string Message;
  std::vector<std::string> Names;  // in C:\KEL afterwards
};
void PrintTo(const InTheWayCase& c, std::ostream* os) { *os << c.Name; }

class DirectoryInTheWayE2eTest : public PayloadE2eTest, public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(DirectoryInTheWayE2eTest, StopsTheCopy) {
  const InTheWayCase& c = GetParam();
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}", "{Enter}"});
  fs::create_directories(run.Folder('C') / "KEL" / c.Directory);
  for (const char* name : Replaced) run.Write('C', std::string("KEL\\") + name, std::string("old ") + name);
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  const int column = MessageColumn(c.Message);
  EXPECT_EQ(Row(result.Snapshots[2], 24), std::string(column - 1, ' ') + c.Message);
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), Sorted(c.Names));
  for (const char* name : Replaced) EXPECT_EQ(run.Read('C', std::string("KEL\\") + name), std::string("old ") + name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DirectoryInTheWayE2eTest,
    ::testing::Values(InTheWayCase{"KelswExe",
                                   "KELSW.EXE",
                                   "Copy NOT successful; installation halted",
                                   {"DORVENAL.EXE", "KEL.EXE", "KEL.HLP", "KELSW.EXE/", "README.KEL"}},
                      InTheWayCase{"KelInstExe",
                                   "KEL_INST.EXE",
                                   "Unable to begin unpacking",
                                   {"DORVENAL.EXE", "KEL.EXE", "KEL.HLP", "KELSW.EXE", "KEL_INST.EXE/", "README.KEL"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The master directory KEL on the full drive, a FAT image with 450,000 bytes free, an old KEL.EXE in it.
struct DiskFullCase {
  const char* Name;
  std::function<std::string()> Installer;
  std::string Message;
  std::function<void(const DosRun&, const RunResult&, const std::string& installer)> Check;
};
void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.Name; }

class DiskFullE2eTest : public PayloadE2eTest, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(DiskFullE2eTest, StopsWithTheStagesMessage) {
  const DiskFullCase& c = GetParam();
  const std::string installer = c.Installer();
  auto run = NewRun();
  PrepareInstallation(run, installer, {OnFull(":\\kel{Enter}"), "Y{Enter}", "{Enter}"});
  run.FloppyImage(Full, 1440, 450000);
  run.Write(Full, "KEL\\KEL.EXE", "the old KEL.EXE\r\n");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  const DosScreen& wait = result.Snapshots[2];
  const int column = MessageColumn(c.Message);
  EXPECT_EQ(At(wait, column, 24, int(c.Message.size())), c.Message);
  EXPECT_EQ(At(wait, column, 25, 26), HitAnyKey);
  EXPECT_EQ(NonBlankRows(result.Screen, 24), std::vector<std::string>{});
  c.Check(run, result, installer);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, DiskFullE2eTest,
    ::testing::Values(
        DiskFullCase{"InstallerCopy", [] { return Padded(480000); }, "Copy NOT successful; installation halted",
                     [](const DosRun& run, const RunResult&, const std::string& installer) {
                       EXPECT_EQ(Names(run.HostPath(Full, "KEL")), Sorted({"KEL.EXE", "KELSW.EXE"}));
                       EXPECT_TRUE(IsShortPrefix(run.Read(Full, "KEL\\KELSW.EXE"), installer));
                       EXPECT_EQ(run.Read(Full, "KEL\\KEL.EXE"), "the old KEL.EXE\r\n");
                     }},
        // Nothing is deleted before the payload is out.
        DiskFullCase{"PayloadCopy", [] { return Padded(300000); }, "Unable to begin unpacking",
                     [](const DosRun& run, const RunResult&, const std::string& installer) {
                       EXPECT_EQ(Names(run.HostPath(Full, "KEL")), Sorted({"KEL.EXE", "KELSW.EXE", "KEL_INST.EXE"}));
                       EXPECT_TRUE(run.Read(Full, "KEL\\KELSW.EXE") == installer);
                       EXPECT_TRUE(
                           IsShortPrefix(run.Read(Full, "KEL\\KEL_INST.EXE"), installer.substr(Dist().PayloadOffset)));
                       EXPECT_EQ(run.Read(Full, "KEL\\KEL.EXE"), "the old KEL.EXE\r\n");
                     }},
        // The extractor drops the help file it could not finish and stops; nothing after it.
        DiskFullCase{"Extraction", WithLargeHelp, "Unable to unpack files",
                     [](const DosRun& run, const RunResult& result, const std::string& installer) {
                       const DosScreen& wait = result.Snapshots.back();
                       const int help = wait.FindRow("KEL.HLP .");
                       EXPECT_GE(help, 0);
                       EXPECT_GT(wait.FindRow("Write Error"), help);
                       EXPECT_EQ(RowWith(wait, "Write Error"), "Write Error");
                       EXPECT_EQ(wait.FindRow("KEL.MNU"), -1);
                       EXPECT_EQ(Names(run.HostPath(Full, "KEL")),
                                 Sorted({"DORVENAL.EXE", "KEL.EXE", "KELSW.EXE", "README.KEL"}));
                       EXPECT_TRUE(run.Read(Full, "KEL\\KELSW.EXE") == installer);
                       for (const char* name : {"DORVENAL.EXE", "README.KEL", "KEL.EXE"})
                         EXPECT_TRUE(run.Read(Full, std::string("KEL\\") + name) == Product(name)) << name;
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Too little memory: DOS refuses to load the extractor (error 8), the stage stops and the
// written-out extractor stays. With room for both programs the installation completes.
// What the two programs ask DOS for, in paragraphs with the program prefix, from their
// headers.
struct MemoryNeeds {
  uint32_t InstallerMin, InstallerMax, ExtractorMin;
};

struct MemoryCase {
  const char* Name;
  uint32_t (*Squeeze)(const MemoryNeeds&);  // the largest free block left, in paragraphs
  bool Completes;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.Name; }

class MemoryE2eTest : public PayloadE2eTest, public ::testing::WithParamInterface<MemoryCase> {};

uint32_t Paragraphs(const std::string& file, size_t at, size_t extraField) {
  const uint32_t header = uint32_t(uint8_t(file[at + 8]) | uint8_t(file[at + 9]) << 8) * 16;
  const uint32_t load = (MzImageSize(file, at) - header + 15) / 16;
  const uint32_t extra = uint8_t(file[at + extraField]) | uint8_t(file[at + extraField + 1]) << 8;
  return 16 + load + extra;  // with the program prefix
}

TEST_P(MemoryE2eTest, ExtractorNeedsItsOwnBlock) {
  const MemoryCase& c = GetParam();
  const std::string& dist = Dist().Bytes;
  const MemoryNeeds needs = {Paragraphs(dist, 0, 10), Paragraphs(dist, 0, 12),
                             Paragraphs(dist, Dist().PayloadOffset, 10)};
  auto run = NewRun();
  PrepareInstallation(run, {"{Enter}", "Y{Enter}"});
  for (const char* name : {"KEL.EXE", "KEL.HLP", "KEL.MNU"})
    run.Write('C', std::string("KEL\\") + name, std::string("old ") + name);
  run.SqueezeMemory(uint16_t(c.Squeeze(needs)));
  if (c.Completes) {
    run.Type("n");  // KEL.MNU
  } else {
    run.Type("{Enter}");
  }
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  ASSERT_EQ(result.Snapshots.size(), 3u);
  EXPECT_EQ(run.Read('C', "KEL\\KEL.MNU"), "old KEL.MNU");
  if (c.Completes) {
    EXPECT_TRUE(result.Screen.Contains("Type KEL to execute the Kelvane system"));
    EXPECT_TRUE(run.Read('C', "KEL\\KEL.EXE") == PatchedKel(ShippedColourSet()));
    EXPECT_FALSE(run.Read('C', "KEL\\KEL_INST.EXE"));
    return;
  }
  EXPECT_EQ(Row(result.Snapshots[2], 24), std::string(26, ' ') + "Unable to unpack files");
  EXPECT_EQ(Row(result.Snapshots[2], 25), std::string(26, ' ') + HitAnyKey);
  EXPECT_EQ(Names(run.HostPath('C', "KEL")), Sorted({"KELSW.EXE", "KEL_INST.EXE", "KEL.MNU"}));
  EXPECT_TRUE(run.Read('C', "KEL\\KEL_INST.EXE") == Dist().Payload());
  EXPECT_TRUE(run.Read('C', "KEL\\KELSW.EXE") == Dist().Bytes);
}

// Each program's block has a memory control block in front, and DOS copies the
// environment for each (about 30 paragraphs here); 128 paragraphs cover those. With the
// installer near its least, its copy buffer is a few hundred bytes and the copies still
// come out whole.
// On DOSBox-X a program's load takes more of the block than those allowances: at
// InstallerMin + 64 the installer itself does not load (4B00h fails), and with
// InstallerMax + ExtractorMin + 128 the extractor does not; those two squeezes run on the
// other DOSes only.
std::vector<MemoryCase> OnThisDos(std::vector<MemoryCase> cases) {
  if (TheDos == Dos::DosBoxX)
    std::erase_if(cases, [](const MemoryCase& c) {
      return std::string_view(c.Name) == "SmallCopyBuffer" || std::string_view(c.Name) == "BothFit";
    });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Squeezes, MemoryE2eTest,
    ::testing::ValuesIn(OnThisDos(
        {MemoryCase{"ExtractorDoesNotFit", [](const MemoryNeeds& n) { return n.InstallerMax + n.ExtractorMin - 1; },
                    false},
         MemoryCase{"InstallerTakesAll", [](const MemoryNeeds& n) { return n.InstallerMax - 500; }, false},
         MemoryCase{"SmallCopyBuffer", [](const MemoryNeeds& n) { return n.InstallerMin + 64; }, false},
         MemoryCase{"BothFit", [](const MemoryNeeds& n) { return n.InstallerMax + n.ExtractorMin + 128; }, true}})),
    [](const auto& info) { return std::string(info.param.Name); });

// The payload written out as KEL_INST.EXE and run by itself in C:\WORK.
class ExtractorE2eTest : public DosTest {
 protected:
  static void PrepareExtractor(DosRun& run, const std::string& payload) {
    run.Write('C', "WORK\\KEL_INST.EXE", payload);
    run.StartIn('C', "\\WORK");
    run.Program("KEL_INST.EXE");
  }
};

TEST_F(ExtractorE2eTest, UnpacksTheSevenFilesWhereItRuns) {
  auto run = NewRun();
  PrepareExtractor(run, Dist().Payload());
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  std::vector<std::string> names = {"WORK/", "WORK/KEL_INST.EXE"};
  for (const char* name : Members) names.push_back(std::string("WORK/") + name);
  EXPECT_EQ(Names(run.Folder('C')), Sorted(names));
  for (const char* name : Members) EXPECT_TRUE(run.Read('C', std::string("WORK\\") + name) == Product(name)) << name;
  EXPECT_TRUE(run.Read('C', "WORK\\KEL_INST.EXE") == Dist().Payload());

  // A title line, an empty line, a line per member.
  EXPECT_NE(Row(result.Screen, 1), "");
  EXPECT_EQ(Row(result.Screen, 2), "");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Row(result.Screen, 3 + i), MemberLine(Members[i]));
}

// Only Y or N answer, in either case; other keys, and an extended key whose scan code
// reads as "Y", are passed over.
TEST_F(ExtractorE2eTest, AsksBeforeReplacingAnExistingFile) {
  auto run = NewRun();
  PrepareExtractor(run, Dist().Payload());
  run.Write('C', "WORK\\KEL.MNU", "the user's menu\r\n");
  run.Write('C', "WORK\\KEL.PCK", "the user's pick lists\r\n");
  run.Type("x{scan:59}{Enter}n");
  run.Type("y");
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(0));
  EXPECT_EQ(result.BurstsReleased, 2);
  EXPECT_EQ(Row(result.Snapshots[0], 7), "KEL.MNU Overwrite [Y/N]");
  EXPECT_EQ(Row(result.Screen, 7), "KEL.MNU Overwrite [Y/N] N");
  EXPECT_EQ(Row(result.Screen, 8),
            "KEL.PCK Overwrite [Y/N] Y " + std::string((Product("KEL.PCK").size() + 4095) / 4096, '.'));
  EXPECT_EQ(Row(result.Screen, 9), MemberLine("KEL.XQT"));
  EXPECT_EQ(run.Read('C', "WORK\\KEL.MNU"), "the user's menu\r\n");
  EXPECT_TRUE(run.Read('C', "WORK\\KEL.PCK") == Product("KEL.PCK"));
}

// Damaged payloads: the extractor stops at the bad member with exit code 1, keeps the
// members before it, leaves nothing of the bad one and unpacks nothing after it.
struct DamageCase {
  const char* Name;
  std::function<std::string()> Payload;
  int BadMember;
  std::string Error;  // the line shown; empty: any " Error" line
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

class DamagedPayloadE2eTest : public ExtractorE2eTest, public ::testing::WithParamInterface<DamageCase> {};

// Offset of member 'index's header in the payload.
size_t MemberHeader(const std::string& payload, int index) {
  size_t at = Dist().ArchiveOffset - Dist().PayloadOffset;
  for (int i = 0; i < index; ++i) at += uint8_t(payload[at]) + 2 + Le32(payload, at + 7);
  return at;
}

void FixChecksum(std::string& payload, size_t header) {
  uint8_t sum = 0;
  for (size_t i = 0; i < uint8_t(payload[header]); ++i) sum = uint8_t(sum + uint8_t(payload[header + 2 + i]));
  payload[header + 1] = char(sum);
}

// The payload with member 'index' changed by 'change', its header checksum made right again.
std::string Damaged(int index, const std::function<void(std::string&, size_t)>& change, bool fixChecksum = true) {
  std::string payload = Dist().Payload();
  const size_t header = MemberHeader(payload, index);
  change(payload, header);
  if (fixChecksum) FixChecksum(payload, header);
  return payload;
}

std::string Renamed(int index, const std::string& name) {
  std::vector<LzhMemberInput> members = ProductMembers();
  members[index].Name = name;
  return WithArchive(members).substr(Dist().PayloadOffset);
}

TEST_P(DamagedPayloadE2eTest, StopsAtTheBadMember) {
  const DamageCase& c = GetParam();
  const std::string payload = c.Payload();
  auto run = NewRun();
  PrepareExtractor(run, payload);
  const Seen result(run);
  ASSERT_EQ(result.Ending(), ExitedWith(1));
  std::vector<std::string> names = {"WORK/", "WORK/KEL_INST.EXE"};
  for (int i = 0; i < c.BadMember; ++i) {
    names.push_back(std::string("WORK/") + Members[i]);
    EXPECT_TRUE(run.Read('C', std::string("WORK\\") + Members[i]) == Product(Members[i])) << Members[i];
  }
  EXPECT_EQ(Names(run.Folder('C')), Sorted(names));
  if (!c.Error.empty()) {
    EXPECT_EQ(RowWith(result.Screen, c.Error), c.Error);
  } else {
    EXPECT_GE(result.Screen.FindRow(" Error"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPayloadE2eTest,
    ::testing::Values(
        DamageCase{"CrcOfKelExe",
                   [] { return Damaged(2, [](std::string& p, size_t h) { p[h + 22 + uint8_t(p[h + 21])] ^= 1; }); }, 2,
                   "CRC Error"},
        DamageCase{"PackedDataOfKelHlp",
                   [] { return Damaged(3, [](std::string& p, size_t h) { p[h + uint8_t(p[h]) + 2 + 100] ^= 0x55; }); },
                   3, ""},
        DamageCase{"HeaderChecksum",
                   [] {
                     return Damaged(
                         2, [](std::string& p, size_t h) { p[h + 1] ^= 1; }, false);
                   },
                   2, "Header Error"},
        DamageCase{"UnknownMethod",
                   [] { return Damaged(1, [](std::string& p, size_t h) { p.replace(h + 2, 5, "-lh5-"); }); }, 1,
                   "Header Error"},
        DamageCase{"CutInsideKelHlp",
                   [] {
                     const std::string p = Dist().Payload();
                     return p.substr(0, MemberHeader(p, 3) + 40 + 2000);
                   },
                   3, ""},
        DamageCase{"NameWithParent", [] { return Renamed(1, "..\\README.KEL"); }, 1, "Header Error"},
        DamageCase{"NameWithDrive", [] { return Renamed(1, "C:README.KEL"); }, 1, "Header Error"},
        DamageCase{"NameWithDirectory", [] { return Renamed(1, "SUB\\README.KEL"); }, 1, "Header Error"},
        DamageCase{"NameFromTheRoot", [] { return Renamed(1, "\\README.KEL"); }, 1, "Header Error"},
        DamageCase{"NameNotEightThree", [] { return Renamed(1, "README.KELVANE"); }, 1, "Header Error"},
        DamageCase{"NameDotDot", [] { return Renamed(1, ".."); }, 1, "Header Error"},
        DamageCase{"NameWildcards", [] { return Renamed(1, "*.*"); }, 1, "Header Error"},
        DamageCase{"NameDeviceWithBlank", [] { return Renamed(1, "CON "); }, 1, "Header Error"},
        // The next header's offset wraps around onto this one: once, not for ever.
        DamageCase{"PackedSizeWrapsAround",
                   [] {
                     return Damaged(1, [](std::string& p, size_t h) {
                       p.replace(h + 7, 4, Le32Bytes(0u - uint32_t(uint8_t(p[h]) + 2)));
                     });
                   },
                   1, "Header Error"}),
    [](const auto& info) { return std::string(info.param.Name); });

#ifdef RIG_DOS_IS_DosBox  // once, not per DOS
// lhasa, a separate implementation, finds the same seven members.
std::vector<std::string> LhasaMembers(const fs::path& file, int& status) {
  std::vector<std::string> names;
  const std::string command = "lhasa l '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe.get())) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.starts_with("[")) continue;  // member lines begin with the permission column
    names.push_back(text.substr(text.rfind(' ') + 1));
  }
  status = pclose(pipe.release());
  return names;
}

TEST(LhasaE2eTest, ListsSevenMembersInTheDistributionFileAndThePayload) {
  if (std::system("command -v lhasa >/dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa is not installed";
  const fs::path payload = fs::temp_directory_path() / ("KEL_INST-" + std::to_string(getpid()) + ".EXE");
  WriteHost(payload, Dist().Payload());
  std::vector<std::string> expected;
  for (const char* name : Members) {
    std::string lower = name;
    for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
    expected.push_back(lower);
  }
  for (const fs::path& file : {fs::path(DIST_FILE), payload}) {
    int status = -1;
    EXPECT_EQ(LhasaMembers(file, status), expected) << file;
    EXPECT_EQ(status, 0) << file;
  }
  fs::remove(payload);
}
#endif

}  // namespace
