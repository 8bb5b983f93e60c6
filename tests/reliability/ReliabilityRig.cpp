/*
 * Sets up a simulated DOS machine, runs the installer on it with scripted keys, and reduces the
 * result to an outcome that tests can compare. A test calls PrepareMachine, takes AllFiles as the
 * state before, calls RunInstaller, and hands both results to ExpectSafe. The reference for all of
 * this is the real distribution file, loaded once and searched for its offsets and members. The
 * global Built and the simulator's files carry state between these steps, so any change a test
 * makes to either belongs after PrepareMachine, which resets them.
 */
#include "tests/reliability/ReliabilityRig.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "extractor/Extractor.h"
#include "host/LittleEndian.h"
#include "installer/InstallerState.h"
#include "installer/Installation.h"
#include "lzh/LzhArchive.h"
#include "installer/Built.h"
#include "layout/SelfCheck.h"

namespace rel {

namespace {

constexpr uint32_t InstallerMemory = 49216;
constexpr uint32_t InstallerHeap = 34000;
constexpr uint16_t DistDate = SimDosDate(1994, 2, 3), DistTime = SimDosTime(9, 30, 0);

std::string ReadHost(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds each part from the one before: the first MZ image ends where the payload starts, the MZ
// image there ends where the archive starts, and the archive listing gives the members. Any
// surprise throws, so no test runs against wrong offsets.
Distribution Load() {
  Distribution d;
  d.Bytes = ReadHost(DIST_FILE);
  d.PayloadOffset = MzImageSize(d.Bytes, 0);
  const std::string_view image(d.Bytes.data(), d.PayloadOffset);
  const size_t marker = image.find(Marker);
  if (marker == std::string_view::npos || image.find(Marker, marker + 1) != std::string_view::npos)
    throw std::runtime_error("no unique block marker in the installer image");
  // Three 32-bit values precede the marker: the main marker's offset is read at +0 here, and the
  // installer's own marker offset at +8 elsewhere. A second marker in the image would make this
  // position ambiguous, hence the uniqueness check above.
  d.TableAt = marker - 12;
  d.MainMarkerOffset = Le32(d.Bytes, d.TableAt);
  d.ArchiveOffset = d.PayloadOffset + MzImageSize(d.Bytes, d.PayloadOffset);
  const uint8_t* mz = reinterpret_cast<const uint8_t*>(d.Bytes.data() + d.PayloadOffset);
  // The MZ header counts in paragraphs of 16 bytes: the word at 8 is the header's size, the word
  // at 10 the least extra memory. The program needs its 256-byte PSP, the image without the
  // header, and that extra.
  const uint32_t headerBytes = uint32_t(mz[8] | mz[9] << 8) * 16, minExtra = uint32_t(mz[10] | mz[11] << 8) * 16;
  d.ExtractorMemory = 256 + (d.ArchiveOffset - d.PayloadOffset - headerBytes) + minExtra;

  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(d.Bytes.data()), d.Bytes.size());
  const LzhListing listing = ListLzhArchive(file);
  if (listing.Status != LzhStatus::Ok || listing.Entries.size() != 7) throw std::runtime_error("bad archive");
  for (const LzhEntry& entry : listing.Entries) {
    std::vector<uint8_t> data;
    if (ExtractLzhEntry(file, entry, data) != LzhStatus::Ok) throw std::runtime_error("bad member");
    d.Members.push_back(
        {entry.Header.Name, std::string(data.begin(), data.end()), entry.Header.Date, entry.Header.Time});
    d.HeaderOffsets.push_back(entry.Offset);
  }
  return d;
}

std::string Row(const SimScreen& screen, int row) { return screen.Row(row); }

// Records directories as well as files, so a directory that appears or vanishes also shows up in a
// comparison. A root already ends in a backslash and gets no second one.
void Walk(const std::string& directory, Files& files) {
  for (const std::string& name : SimDirNames(directory)) {
    const std::string path = directory + (directory.back() == '\\' ? "" : "\\") + name;
    const auto entry = SimFind(path);
    if (!entry) continue;
    files[path] = *entry;
    if (entry->Directory) Walk(path, files);
  }
}

// The character after the prefix must be a backslash, or C:\KELX\A would count as inside C:\KEL. A
// directory given without a trailing backslash is not inside itself, so callers test for it
// separately. The directory must not be empty.
bool Inside(const std::string& path, std::string_view directory) {
  if (directory.back() == '\\') return path.compare(0, directory.size(), directory) == 0;
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '\\';
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool Same(const SimEntry& a, const SimEntry& b) {
  return a.Directory == b.Directory && a.Attributes == b.Attributes && a.Date == b.Date && a.Time == b.Time &&
         a.Bytes == b.Bytes;
}

// Reads the global as it stands at the time of the call, so after a run it must be compared before
// the next reset of Built.
std::string BuiltBlock(size_t count) { return std::string(reinterpret_cast<const char*>(&Built.ConfigBlock), count); }

}  // namespace

uint32_t Le32(std::string_view bytes, size_t at) { return ReadLe32(bytes, at); }

std::string Le32Bytes(uint32_t value) {
  std::string bytes;
  AppendLe32(bytes, value);
  return bytes;
}

// The page count includes the last, partly filled page, and a last-page count of 0 means that page
// is full. With 3 pages and 100 bytes in the last, the size is 2 * 512 + 100 = 1124; with 0 it is
// 1536. Returns 0 when there is no MZ signature or fewer than 6 bytes are left.
uint32_t MzImageSize(std::string_view file, size_t at) {
  if (file.size() < at + 6 || file[at] != 'M' || file[at + 1] != 'Z') return 0;
  const auto word = [&](size_t i) { return uint32_t(uint8_t(file[at + i]) | uint8_t(file[at + i + 1]) << 8); };
  const uint32_t last = word(2), pages = word(4);
  return (pages - 1) * 512 + (last ? last : 512);
}

const Member& Distribution::Find(std::string_view name) const {
  for (const Member& m : Members)
    if (m.Name == name) return m;
  throw std::out_of_range("no member " + std::string(name));
}

const Distribution& RealDist() {
  static const Distribution d = Load();
  return d;
}

// Copies the table straight from the file's bytes over the global, so Built must keep exactly the
// layout stored in the distribution.
void ResetBuilt() {
  const Distribution& d = RealDist();
  std::memcpy(&Built, d.Bytes.data() + d.TableAt, sizeof Built);
}

void ReliabilityTest::SetUp() {
  ResetBuilt();
  SimReset();
}

// KEL.EXE as an installation with the shipped configuration leaves it. The block is taken from
// behind the 12 bytes of offsets and the 7-byte marker, and only its MarkerOffset is changed to
// point into KEL.EXE. The marker offset is one past the marker's first byte, so adding 6 reaches
// the byte after the marker.
std::string PatchedKel() {
  const Distribution& d = RealDist();
  std::string kel = d.Find("KEL.EXE").Bytes;
  ConfigBlockData block;
  std::memcpy(&block, d.Bytes.data() + d.TableAt + 12 + 7, sizeof block);
  block.MarkerOffset = d.MainMarkerOffset;
  kel.replace(d.MainMarkerOffset + 6, sizeof block, reinterpret_cast<const char*>(&block), sizeof block);
  return kel;
}

// Judges by length alone: a file cut before the end of the build values has nothing to load into
// Built or to sign again.
bool HoldsBuildValues(const std::string& dist) { return dist.size() >= RealDist().TableAt + sizeof Built; }

// Makes a damaged file pass the self-check by storing a size and sum that fit it. The marker
// offset comes from the real distribution, so damage in the given file cannot misdirect the
// writes. A file too short to hold the values comes back as it was.
std::string Resigned(std::string dist) {
  if (!HoldsBuildValues(dist)) return dist;
  const Distribution& d = RealDist();
  const uint32_t self = Le32(d.Bytes, d.TableAt + 8);
  const size_t values = d.TableAt + offsetof(BuildValues, SelfCheck);
  const uint32_t size = uint32_t(dist.size());
  dist.replace(values + offsetof(SelfCheckData, FileSize), 4, reinterpret_cast<const char*>(&size), 4);
  SelfSum sum = {0, 0};
  // The copy is taken after the new size is in place, so the sum is worked out over the file with
  // that size. The sum itself can only be stored afterwards.
  std::string copy = dist;
  // Blocks of 0x8000 keep each length within 16 bits: 70000 bytes go in as 32768, 32768 and 4464.
  for (size_t at = 0; at < copy.size(); at += 0x8000)
    AddToSelfSum(sum, reinterpret_cast<uint8_t*>(copy.data() + at),
                 uint16_t(std::min<size_t>(0x8000, copy.size() - at)), uint32_t(at), self);
  const uint32_t value = SelfSumValue(sum);
  dist.replace(FileSumAt(self), 4, reinterpret_cast<const char*>(&value), 4);
  return dist;
}

// Equal counts together with every earlier path found unchanged rule out additions too; a file
// swapped for another fails the lookup.
bool Unchanged(const Files& before) {
  const Files after = AllFiles();
  if (after.size() != before.size()) return false;
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end() || !Same(entry, now->second)) return false;
  }
  return true;
}

// Built is loaded before a test can alter it, and from the given file when that is long enough;
// otherwise the real values stay. The files outside the master directory are there for ExpectSafe
// to find unchanged.
void PrepareMachine(Scene setup, const std::string& dist, std::string_view masterDir) {
  ResetBuilt();
  // DOS loads the installer's image out of this very file.
  if (HoldsBuildValues(dist)) std::memcpy(&Built, dist.data() + RealDist().TableAt, sizeof Built);
  SimReset();
  SimSetDrive('D', SimDriveState::Ready);
  SimWriteFile("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  SimWriteFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  SimWriteFile("C:\\DOS\\EDIT.COM", std::string(3000, '\x90'), 0x21);
  SimWriteFile("C:\\DOWNLOAD\\NOTES.TXT", "downloaded today\r\n");
  SimWriteFile("D:\\WORK\\LEDGER.DAT", std::string(5000, 'L'));
  SimWriteFile("C:\\DOWNLOAD\\KELSW.EXE", dist, 0x20, DistDate, DistTime);
  if (setup == Scene::OverEarlier) {
    const Distribution& d = RealDist();
    const std::string dir(masterDir);
    // Older than the distribution's own stamp, so a file written again differs from the earlier
    // one in date even when its bytes match.
    const uint16_t date = SimDosDate(1993, 7, 1), time = SimDosTime(8, 0, 0);
    for (const Member& m : d.Members) {
      std::string bytes = m.Name == "KEL.EXE" ? PatchedKel() : m.Bytes;
      // These three get contents unlike the archive's members, so that a kept file can be told
      // from an overwritten one.
      if (IsOneOf(m.Name, {"KEL.MNU", "KEL.PCK", "KEL.XQT"})) bytes = "the user's own " + m.Name + "\r\n";
      SimWriteFile(dir + "\\" + m.Name, bytes, 0x20, date, time);
    }
    SimWriteFile(dir + "\\KELSW.EXE", d.Bytes, 0x20, date, time);
    SimWriteFile(dir + "\\MYMENU.BAK", "a file of the user's\r\n", 0x20, date, time);
  }
  SimSetCurrentDrive('C');
  SimSetCurrentDir("C:\\DOWNLOAD");
  RegisterExtractor(masterDir);
  if (masterDir != "D:\\KEL") RegisterExtractor("D:\\KEL");
}

void RegisterExtractor(std::string_view masterDir) {
  std::string dir(masterDir);
  if (dir.back() != '\\') dir += '\\';
  SimRegisterProgram(dir + "KEL_INST.EXE", {RunExtractor, RealDist().ExtractorMemory});
}

// Enter takes the directory offered. The eight N answers are one more than the archive's seven
// members, enough to decline an overwrite question for each.
std::vector<std::string> DefaultKeys() {
  std::vector<std::string> keys = {"{Enter}", "Y{Enter}"};
  for (int i = 0; i < 8; ++i) keys.push_back("N");
  return keys;
}

// Looks at drives C and D only; a write to any other drive would not be seen by the comparisons
// built on this.
Files AllFiles() {
  Files files;
  for (char drive : {'C', 'D'}) {
    const std::string root = std::string(1, drive) + ":\\";
    if (SimFind(root)) Walk(root, files);
  }
  return files;
}

// Searches the final screen and the snapshot from each wait for a key. Text that is shown and gone
// again between two waits is not found.
bool Outcome::Showed(std::string_view text) const {
  if (Screen.Contains(text)) return true;
  for (const SimScreen& s : Waits)
    if (s.Contains(text)) return true;
  return false;
}

// The order matters: a stop with a message also exits with code 0, so completion is tested first
// and the message only after it. Whatever fits no defined ending is spelled out with its end, exit
// code and detail, so a failed comparison explains itself.
std::string Outcome::Summary() const {
  if (Complete && Run.End == SimEnd::Exited && Run.ExitCode == 0) return "complete";
  if (BrokeOff) return "^C 255";
  if (Run.End == SimEnd::Exited && Run.ExitCode == 0 && !Message.empty()) return "stop: " + Message;
  return std::string(SimEndName(Run.End)) + " " + std::to_string(Run.ExitCode) +
         (Message.empty() ? "" : " " + Message) + (Run.Detail.empty() ? "" : " (" + Run.Detail + ")");
}

Outcome RunInstaller(const std::vector<std::string>& bursts) {
  SimType("");  // nothing typed ahead: every wait leaves a snapshot
  for (const std::string& burst : bursts) SimType(burst);
  Outcome o;
  // The global keeps the directory of the run before, which would otherwise pass for this run's
  // answer if the installer stopped before the prompt.
  TargetDir.Length = 0;
  o.Run = SimRunProgram("C:\\DOWNLOAD\\KELSW.EXE", {[] { RunInstallation(); }, InstallerMemory, InstallerHeap});
  o.Screen = SimScreenNow();
  o.Waits = SimSnapshots();
  o.MasterDir = std::string(TargetDir.Chars, TargetDir.Length);
  o.Complete = o.Screen.Contains("Installation complete, You are back in DOS...") &&
               o.Screen.Contains("Type KEL to execute the Kelvane system");
  o.BrokeOff = o.Run.End == SimEnd::CtrlC && o.Run.ExitCode == 255 && o.Screen.Contains("^C");
  // A stop shows its message on the row above the key prompt, starting in the same column. Only
  // the last wait counts, because a prompt that was followed by others did not end the run. Rows
  // count from 0, so 24 is the bottom one.
  if (!SimSnapshots().empty()) {
    const SimScreen& last = SimSnapshots().back();
    const std::string bottom = Row(last, 24);
    const size_t column = bottom.find("Hit any key to continue...");
    if (column != std::string::npos) {
      const std::string message = Row(last, 23);
      o.Message = message.size() > column ? message.substr(column) : "";
    }
  }
  return o;
}

// Takes the directory as DOS names it, which may differ from the text typed at the prompt. Each
// failure names its path and the run goes on, so one call reports all the damage.
void ExpectSafe(const Files& before, const Outcome& outcome, std::string_view masterDir, const std::string& context) {
  SCOPED_TRACE(context + " -> " + outcome.Summary());
  const Distribution& d = RealDist();
  const Files after = AllFiles();
  const std::string dir(masterDir);
  const std::string prefix = dir.back() == '\\' ? dir : dir + "\\";

  // Outside the master directory nothing changes.
  for (const auto& [path, entry] : before) {
    // The directory itself is exempt, since the installation may create it.
    if (path == dir || Inside(path, dir)) continue;
    const auto now = after.find(path);
    EXPECT_TRUE(now != after.end() && Same(entry, now->second)) << path << " changed or lost";
  }
  for (const auto& [path, entry] : after) {
    if (path == dir || Inside(path, dir)) continue;
    EXPECT_TRUE(before.count(path)) << path << " appeared outside " << dir;
  }

  // Inside it: what was there stays, but for the files the installation replaces.
  for (const auto& [path, entry] : before) {
    if (!Inside(path, dir)) continue;
    const std::string name = BaseName(path);
    // These names may be replaced without a question. Those that are members are still checked for
    // being whole further down.
    if (IsOneOf(name, {"KEL.EXE", "KEL.HLP", "DORVENAL.EXE", "README.KEL", "KELSW.EXE", "KEL_INST.EXE"})) continue;
    const auto now = after.find(path);
    if (now == after.end()) {
      ADD_FAILURE() << path << " lost";
      continue;
    }
    // Replaced only by a member that the user let the extractor overwrite.
    bool member = false;
    // Matching bytes alone are not enough: the screen must also show that the question for this
    // very file was answered with Y.
    for (const Member& m : d.Members)
      if (m.Name == name && now->second.Bytes == m.Bytes && outcome.Showed(name + " Overwrite [Y/N] Y")) member = true;
    EXPECT_TRUE(member || now->second.Bytes == entry.Bytes) << path << " neither kept nor replaced with leave";
  }

  // No member is left half written (a failed configuration write is reported as such).
  for (const Member& m : d.Members) {
    const auto now = after.find(prefix + m.Name);
    if (now == after.end()) continue;
    const auto earlier = before.find(prefix + m.Name);
    const std::string& bytes = now->second.Bytes;
    bool whole = bytes == m.Bytes || (earlier != before.end() && bytes == earlier->second.Bytes);
    // KEL.EXE may also be patched, either with the shipped configuration or with this run's. For
    // the latter, the bytes up to the end of the marker must match the member and the next 57 must
    // match the block in Built.
    if (m.Name == "KEL.EXE") {
      whole = whole || bytes == PatchedKel() ||
              (bytes.size() == m.Bytes.size() &&
               bytes.compare(0, d.MainMarkerOffset + 6, m.Bytes, 0, d.MainMarkerOffset + 6) == 0 &&
               bytes.substr(d.MainMarkerOffset + 6, 57) == BuiltBlock(57));
      if (outcome.Message == "Unable to configure KEL.EXE") whole = true;
    }
    EXPECT_TRUE(whole) << m.Name << " is neither a whole member nor the earlier file (" << bytes.size() << " bytes)";
  }

  if (!outcome.Complete) return;
  // The closing lines: every member there, both blocks written, no extractor left.
  for (const Member& m : d.Members)
    EXPECT_TRUE(after.count(prefix + m.Name)) << m.Name << " missing after closing lines";
  const auto kel = after.find(prefix + "KEL.EXE");
  if (kel != after.end()) {
    const std::string& bytes = kel->second.Bytes;
    // The marker starts one byte before the stored offset and is 7 bytes long, so the block runs
    // from offset + 6 to offset + 63.
    EXPECT_TRUE(bytes.size() >= d.MainMarkerOffset + 63 && bytes.substr(d.MainMarkerOffset - 1, 7) == Marker &&
                bytes.substr(d.MainMarkerOffset + 6, 57) == BuiltBlock(57))
        << "KEL.EXE not patched after closing lines";
  }
  const uint32_t self = Le32(d.Bytes, d.TableAt + 8);
  const auto kelsw = after.find(prefix + "KELSW.EXE");
  // The installer's own copy is checked for the first 40 bytes of the block only, which end at
  // offset + 46.
  EXPECT_TRUE(kelsw != after.end() && kelsw->second.Bytes.size() >= self + 46 &&
              kelsw->second.Bytes.substr(self - 1, 7) == Marker &&
              kelsw->second.Bytes.substr(self + 6, 40) == BuiltBlock(40))
      << "KELSW.EXE not patched after closing lines";
}

// The names stand in the order of the Stage values, which index this array directly; a new stage
// needs its name at the same position.
const char* StageName(Stage s) {
  constexpr const char* names[] = {"self lookup",  "self check",     "master dir",    "installer copy",
                                   "payload copy", "payload check",  "erase 4",       "execute",
                                   "extractor",    "erase KEL_INST", "patch KEL.EXE", "patch KELSW.EXE"};
  return names[int(s)];
}

// From the calls that open each stage; the copies' name expansions come before their opens.
std::vector<Stage> Stages(const std::vector<SimCall>& trace) {
  std::vector<Stage> stages;
  Stage s = Stage::SelfLookup;
  bool executed = false;
  for (size_t i = 0; i < trace.size(); ++i) {
    const SimCall& c = trace[i];
    if (c.Depth == 0 && c.Function == 0x3D && s == Stage::SelfLookup) s = Stage::SelfCheck;
    if (c.Function == 0x36 && s == Stage::SelfCheck) s = Stage::MasterDir;
    // The first call after the change of directory (3Bh) opens the copy stage; the change itself
    // still belongs to the stage before.
    if (s == Stage::MasterDir && i > 0 && trace[i - 1].Function == 0x3B) s = Stage::InstallerCopy;
    if (c.Depth == 0 && c.Function == 0x3D && c.Path == "C:\\KEL\\KELSW.EXE" && c.Sub == 0) s = Stage::PayloadCopy;
    // Only an open before the execute call is the check of the written extractor, and the same
    // flag keeps the later erase of KEL_INST.EXE from counting as the first one.
    if (c.Depth == 0 && c.Function == 0x3D && c.Path == "C:\\KEL\\KEL_INST.EXE" && !executed) s = Stage::PayloadCheck;
    if (c.Function == 0x41 && !executed) s = Stage::Erase;
    if (c.Function == 0x4B) s = Stage::Exec, executed = true;
    if (c.Depth == 1) s = Stage::Extractor;
    if (c.Depth == 0 && s == Stage::Extractor) s = Stage::EraseExtractor;
    if (c.Function == 0x3D && c.Name == "kel.exe") s = Stage::PatchKel;
    if (c.Function == 0x3D && c.Name == "kelsw.exe") s = Stage::PatchSelf;
    stages.push_back(s);
  }
  // Asking for the current drive (19h) and directory (47h) belongs to the open that follows. Going
  // backwards moves a whole run of such calls: with 19h, 47h, open, the 47h is moved first and
  // then draws the 19h after it.
  for (size_t i = stages.size(); i-- > 1;)
    if (stages[i] == Stage::PayloadCopy && stages[i - 1] == Stage::InstallerCopy &&
        (trace[i - 1].Function == 0x19 || trace[i - 1].Function == 0x47))
      stages[i - 1] = Stage::PayloadCopy;
  return stages;
}

}  // namespace rel
