#pragma once
// A real installation on the simulated PC: the distribution file's bytes in C:\DOWNLOAD,
// the installer's build values taken from them, the extractor registered as KEL_INST.EXE,
// and what a run left behind (outcome, message, files of every drive).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/SimPc.h"

namespace rel {

inline constexpr const char* Members[7] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",
                                           "KEL.MNU",      "KEL.PCK",    "KEL.XQT"};
// Deleted before the extractor runs, so replaced without a question.
inline constexpr const char* Replaced[4] = {"KEL.EXE", "KEL.HLP", "DORVENAL.EXE", "README.KEL"};
inline constexpr std::string_view Marker{"\x06*#~   ", 7};

uint32_t Le32(std::string_view bytes, size_t at);
std::string Le32Bytes(uint32_t value);
uint32_t MzImageSize(std::string_view file, size_t at);  // 0 without "MZ"

struct Member {
  std::string Name;
  std::string Bytes;
  uint16_t Date = 0, Time = 0;
};

struct Distribution {
  std::string Bytes;
  uint32_t PayloadOffset = 0;
  size_t TableAt = 0;  // PatchTable, then the marker and the block
  uint32_t MainMarkerOffset = 0;
  uint32_t ArchiveOffset = 0;  // behind the extractor's image
  uint32_t ExtractorMemory = 0;
  std::vector<Member> Members;        // archive order, unpacked
  std::vector<size_t> HeaderOffsets;  // of each member header in the file
  std::string ExtractorImage() const { return Bytes.substr(PayloadOffset, ArchiveOffset - PayloadOffset); }
  const Member& Find(std::string_view name) const;
};
const Distribution& RealDist();

// Where the product goes and what is there before.
enum class Scene { FirstInstall, OverEarlier };
inline const char* SceneName(Scene s) { return s == Scene::FirstInstall ? "first" : "over"; }

// A fresh machine: C:\DOWNLOAD\KELSW.EXE holding 'dist', C:\DOWNLOAD current, user files on
// C: and D:, and for OverEarlier a complete earlier installation in C:\KEL with the user's
// own KEL.MNU, KEL.PCK, KEL.XQT and a file of the user's. The installer's build values are
// those of 'dist' (PatchTable from its bytes; the real file's when 'dist' is cut before
// them) unless a test changes Built after this.
void PrepareMachine(Scene setup, const std::string& dist = RealDist().Bytes, std::string_view masterDir = "C:\\KEL");
// A distribution file with the self-check values that the build would store for it (the
// installer's build values are taken from the file when it holds them whole).
std::string Resigned(std::string dist);
// True when 'dist' holds the installer's build values whole.
bool HoldsBuildValues(const std::string& dist);

// KEL_INST.EXE in that directory runs the extractor (C:\KEL and D:\KEL are registered).
void RegisterExtractor(std::string_view masterDir);

// The keys of an ordinary run: the default directory, "Y", then N for every overwrite
// question and a key for a closing message.
std::vector<std::string> DefaultKeys();

struct Outcome {
  SimRun Run;
  bool Complete = false;  // the closing lines were written
  bool BrokeOff = false;  // "^C" on the screen and exit code 255
  std::string Message;    // the bottom message of the last key wait, or ""
  SimScreen Screen;
  std::string MasterDir;                     // TargetDir at the end, "" before the directory was chosen
  std::vector<SimScreen> Waits;              // the screen at each key wait
  bool Showed(std::string_view text) const;  // at a wait or at the end
  std::string Summary() const;               // "complete", "stop: <message>", "^C 255", "OutOfKeys" ...
};

using Files = std::map<std::string, SimEntry>;  // every entry of every drive, by path
Files AllFiles();
// Every entry of every drive is as it was.
bool Unchanged(const Files& before);

Outcome RunInstaller(const std::vector<std::string>& bursts = DefaultKeys());

// Checks that hold after any run: nothing outside the master directory changed, no file
// there before was lost but those the installation replaces, no member half written, and
// closing lines only with all seven members present and both blocks written. 'before' is
// AllFiles() before the run.
void ExpectSafe(const Files& before, const Outcome& outcome, std::string_view masterDir = "C:\\KEL",
                const std::string& context = "");

// KEL.EXE as the patch leaves it, with the shipped colour set.
std::string PatchedKel();

// The stages of a run, and the stage of each call in the trace of a complete one.
enum class Stage {
  SelfLookup,
  SelfCheck,
  MasterDir,
  InstallerCopy,
  PayloadCopy,
  PayloadCheck,
  Erase,
  Exec,
  Extractor,
  EraseExtractor,
  PatchKel,
  PatchSelf
};
const char* StageName(Stage s);
std::vector<Stage> Stages(const std::vector<SimCall>& trace);

// A fresh state for each test: Built as shipped, then as the real file's.
class ReliabilityTest : public testing::Test {
 protected:
  void SetUp() override;
};

// Puts the installer's build values back to those of the real distribution file.
void ResetBuilt();

}  // namespace rel
