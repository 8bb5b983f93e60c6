#pragma once
// What the end-to-end tests share: the distribution file and the offsets found in it, the
// product files, an installation prepared from C:\DOWNLOAD and what one leaves behind,
// screen rows and columns counted from 1, and drives carried from one run into the
// next. Seen (tests/support/DosTest.h) runs a prepared run and shows its screen with
// every failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "layout/DistributionLayout.h"
#include "tests/support/DosTest.h"

namespace e2e {

namespace fs = std::filesystem;

// The seven members in archive order.
inline constexpr const char* Members[7] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP",
                                           "KEL.MNU",      "KEL.PCK",    "KEL.XQT"};
// Replaced without a question on a second installation; the other three are asked for.
inline constexpr const char* Replaced[4] = {"DORVENAL.EXE", "README.KEL", "KEL.EXE", "KEL.HLP"};

inline constexpr std::string_view Marker{"\x06*#~   ", 7};
inline constexpr uint8_t ShippedColours[16] = {0x2F, 0x07, 0x02, 0x2F, 0x4F, 0x07, 0x4F, 0x2F,
                                               0x4F, 0x2F, 0x2F, 0x07, 0x2F, 0x02, 0x07, 0x0F};

std::string ReadHost(const fs::path& path);
void WriteHost(const fs::path& path, std::string_view bytes);
uint32_t Le32(std::string_view bytes, size_t at);
std::string Le32Bytes(uint32_t value);
// The image size that the MZ header at 'at' states.
uint32_t MzImageSize(std::string_view file, size_t at);

struct Distribution {
  std::string Bytes;
  uint32_t PayloadOffset = 0;     // the installer's image size
  uint32_t ArchiveOffset = 0;     // behind the extractor's image
  uint32_t SelfMarkerOffset = 0;  // the marker's first text character, inside the image
  std::string Payload() const { return Bytes.substr(PayloadOffset); }
  // The installer's configuration block as shipped.
  std::string Block() const {
    return Bytes.substr(layout::ConfigBlockAt(layout::MarkerAt(SelfMarkerOffset)), layout::ConfigBlock.Size);
  }
};
const Distribution& Dist();
// A distribution file of the real installer with a payload of a test's own, with the
// self-check values the build would store for it.
std::string Resigned(std::string file);

std::string Product(std::string_view name);
// KEL.EXE's marker, found by searching the product file: its first text character.
uint32_t MainMarkerOffset();
inline std::string ShippedColourSet() { return {reinterpret_cast<const char*>(ShippedColours), 16}; }
inline std::string AllWhiteColourSet() { return std::string(16, '\x0F'); }
// KEL.EXE as the patch should leave it, with this colour table.
std::string PatchedKel(std::string_view colours);
// KELSW.EXE as the patch should leave it: the block's first bytes written (layout::SelfPatch).
std::string PatchedSelf();

// ---- Installations ----
// C: a hard disk holding C:\DOWNLOAD\KELSW.EXE (the distribution file, or these bytes), the
// starting directory, from which KELSW.EXE is run with these bursts of keys typed: one a
// key wait, as DosRun::Type.
void PrepareInstallation(DosRun& run, const std::vector<std::string>& answers = {});
void PrepareInstallation(DosRun& run, std::string_view installer, const std::vector<std::string>& answers);
// Runs a first installation into C:\KEL with this colour answer that sets the scene for a
// later run: it must complete (ASSERT_NO_FATAL_FAILURE(InstallFirst(run))).
void InstallFirst(DosRun& run, std::string_view colourAnswer = "Y");

std::vector<std::string> Sorted(std::vector<std::string> names);
// KELSW.EXE and the seven members, sorted: the master directory after an installation.
std::vector<std::string> InstalledNames();
// The extractor's line for a member it unpacks without a question: a dot per 4,096 bytes.
std::string MemberLine(std::string_view name);
// What an installation leaves in 'folder' ("KEL", or "" for the root) of 'drive': KELSW.EXE
// and KEL.EXE (with these colours) patched, the other six members as shipped, no
// KEL_INST.EXE.
void ExpectInstalled(const DosRun& run, char drive, std::string_view folder, std::string_view colours);
// A second installation over a first one in C:\KEL, where the user's own KEL.MNU, KEL.PCK
// and KEL.XQT stood, answered N, Y, N: the four program and text files replaced without a
// question, KEL.PCK replaced, the other two kept, KEL.EXE patched with these colours.
void ExpectSecondInstallation(const DosRun& run, const RunResult& result, std::string_view colours);
// Before such a second installation: the user's own three files in C:\KEL.
void WriteUsersFiles(DosRun& run);

// The self-check's stop before the banner: one key wait, with this message on row 24.
inline const std::string DamagedMessage = "KELSW.EXE is damaged or incomplete; copy it again";
void ExpectSelfCheckStop(const RunResult& result);  // ASSERT_NO_FATAL_FAILURE(...)

// 1-based screen positions, as the installer counts them.
// The second line of every bottom message.
inline const std::string HitAnyKey = "Hit any key to continue...";

std::string Row(const DosScreen& screen, int row);
std::string At(const DosScreen& screen, int column, int row, int length);
uint8_t Attr(const DosScreen& screen, int column, int row);
// Where a bottom message starts.
int MessageColumn(std::string_view message);
// The first row holding 'text', trimmed, or a note that none does.
std::string RowWith(const DosScreen& screen, std::string_view text);
// "NN: text", as NonBlankRows gives a row.
std::string Numbered(int row, std::string_view text);
// The rows from 'first' to 'last' that are not all blank, as "NN: text" lines.
std::vector<std::string> NonBlankRows(const DosScreen& screen, int first = 1, int last = 25);

// Every file and directory under a folder, relative, sorted, directories ending in '/'.
std::vector<std::string> Names(const fs::path& folder);
// The same with each file's size and a hash of its bytes: to tell that nothing changed.
std::vector<std::string> Tree(const fs::path& folder);

// A hard disk in 'to' holding what drive 'letter' of 'from' held after its run.
fs::path CarryDrive(const DosRun& from, char letter, DosRun& to);

// ---- Time stamps, on the DOSes that set them (FAT images read back with mtools) ----

// The members' stamp in the archive.
inline const std::string MemberStamp = "1990-12-05 12:00:00";
// A host file's modification time in UTC ("YYYY-MM-DD hh:mm:ss"; the rig's tools and DOSes
// run in UTC), or a note that it is missing.
std::string Stamp(const fs::path& file);
void SetStamp(const fs::path& file, const char* when);
// The first installation from C:\DOWNLOAD of a FAT16 disk, then a second one over it
// with the user's KEL.MNU and KEL.XQT kept (N) and KEL.PCK replaced (Y); every member's
// stamp and bytes checked after each. Two fresh runs of the same DOS; 'firstC' and
// 'secondC' their C:, each a hard-disk image (the second gets what the first left).
void CheckTwoStampedInstallations(DosRun& first, const fs::path& firstC, DosRun& second, const fs::path& secondC);
template <class Run>
void CheckTwoStampedInstallations(Run& first, Run& second) {
  const fs::path firstC = first.HardDiskImage('C'), secondC = second.HardDiskImage('C');
  CheckTwoStampedInstallations(first, firstC, second, secondC);
}

// ---- Read-only files, on the DOSes that refuse to write them ----

// 'run' set up to start the installer: a read-only KEL_INST.EXE in C:\KEL stops the
// payload stage before any product file is deleted.
void CheckReadOnlyKelInstExeStops(DosRun& run);

}  // namespace e2e
