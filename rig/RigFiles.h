#pragma once
// The two files RIG.COM (Rig.asm) and RIG86.COM share with the host, field by field:
// RIG.CTL, what to run, which the host writes, and RIG.OUT, what the program left behind,
// which the rig writes. Little endian. Every backend writes and reads them through this
// file only.
//
// RIG.CTL: a fixed header (ControlFields), then three counted strings (a length byte and
// the text: the program's DOS name, its command tail, the result file's DOS name), a word
// with the number of bursts and per burst a word key count and the key words.
//
// RIG.OUT: a 32-byte header (ResultFields), the screen when the program had ended, then
// one screen per burst released (snapshot i: the screen when burst i was released).
// A screen (ScreenFields) is 80x25 character/attribute pairs from B800:0000, the cursor
// column and row (BIOS 40:50 for the active page), the video mode and the active page.

#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rig/KeyScript.h"
#include "rig/RunResult.h"

struct RigField {
  const char* Name;
  uint32_t Offset;  // in its frame
  uint32_t Size;    // bytes
  constexpr uint32_t End() const { return Offset + Size; }
};

namespace rigfile {

// ---- RIG.CTL --------------------------------------------------------------------------
inline constexpr RigField ControlMagic = {"magic \"RIGC\"", 0, 4};
inline constexpr RigField Squeeze = {"paragraphs left free for the program (FFFFh: no squeeze)", 4, 2};
inline constexpr RigField Options = {"options", 6, 2};
inline constexpr RigField ControlFields[] = {ControlMagic, Squeeze, Options};
inline constexpr uint32_t ControlHeaderSize = 8;  // Rig.asm's TAKE_NAMES starts at ctl_buf+8
inline constexpr size_t ControlMax = 16384;       // RIG.COM's CTL_MAX
inline constexpr uint16_t NoSqueeze = 0xFFFF;

// Bits of Options.
inline constexpr uint16_t KeepScreen = 1;       // start on the screen as it is, not a cleared one
inline constexpr uint16_t BiosKeys = 2;         // INT 16h is left alone: the keys come from the BIOS
inline constexpr uint16_t HostBeforeStart = 4;  // a host wait before the program starts

// The longest names RIG.COM takes (its buffers).
inline constexpr size_t ProgramMax = 127, TailMax = 126, ResultNameMax = 127;

// ---- RIG.OUT --------------------------------------------------------------------------
inline constexpr RigField ResultMagic = {"magic \"RIGR\"", 0, 4};
inline constexpr RigField Version = {"format version", 4, 2};
inline constexpr RigField Status = {"rig status (0 ok, 2 no XMS for snapshots)", 6, 2};
inline constexpr RigField ExecCarry = {"carry after 4B00h", 8, 1};
inline constexpr RigField Flags = {"flags", 9, 1};
inline constexpr RigField ExecAx = {"AX after 4B00h (the error when carry)", 10, 2};
inline constexpr RigField ExitWord = {"4Dh: termination type, exit code", 12, 2};
inline constexpr RigField BurstsReleased = {"bursts released = snapshots", 14, 2};
inline constexpr RigField KeysRead = {"keys read", 16, 2};
inline constexpr RigField BurstsInScript = {"bursts in the script", 18, 2};
inline constexpr RigField BreaksRaised = {"Ctrl-Breaks raised", 20, 2};
inline constexpr RigField OutOfKeysCaller = {"caller's CS at the out-of-keys read", 22, 2};
inline constexpr RigField LargestFree = {"largest free block after the squeeze (FFFFh: none)", 24, 2};
inline constexpr RigField VectorsChanged = {"1 + the vectors the program left changed (22h-24h not counted)", 26, 2};
inline constexpr RigField BiosBreakFlag = {"byte 0040:0071 after the program (bit 7: the BIOS break flag)", 28, 1};
inline constexpr RigField Reserved = {"zero", 29, 3};
inline constexpr RigField ResultFields[] = {ResultMagic, Version,        Status,        ExecCarry,
                                            Flags,       ExecAx,         ExitWord,      BurstsReleased,
                                            KeysRead,    BurstsInScript, BreaksRaised,  OutOfKeysCaller,
                                            LargestFree, VectorsChanged, BiosBreakFlag, Reserved};
inline constexpr uint32_t ResultHeaderSize = 32;
inline constexpr uint16_t ResultVersion = 1;

// Bits of Flags.
inline constexpr uint8_t OutOfKeys = 1;     // the program waited for a key with the script used up
inline constexpr uint8_t InDosRead = 2;     // ... inside a console read DOS made
inline constexpr uint8_t DefaultCtrlC = 4;  // the inherited INT 23h ran

// ---- A screen -------------------------------------------------------------------------
inline constexpr RigField Cells = {"80x25 character/attribute pairs", 0, 4000};
inline constexpr RigField CursorColumn = {"cursor column", 4000, 1};
inline constexpr RigField CursorRow = {"cursor row", 4001, 1};
inline constexpr RigField VideoMode = {"video mode", 4002, 1};
inline constexpr RigField Page = {"active page", 4003, 1};
inline constexpr RigField ScreenFields[] = {Cells, CursorColumn, CursorRow, VideoMode, Page};
inline constexpr uint32_t ScreenSize = 4004;  // RIG.COM's SNAP_SIZE

// Where screen i lies: 0 the final screen, 1 + i snapshot i.
constexpr size_t ScreenAt(size_t screen) { return ResultHeaderSize + ScreenSize * screen; }
// The size of a complete result with this many snapshots.
constexpr size_t ResultSize(size_t snapshots) { return ScreenAt(1 + snapshots); }

namespace check {
template <size_t N>
constexpr bool Packed(const RigField (&fields)[N], uint32_t size) {
  uint32_t at = 0;
  for (const RigField& f : fields) {
    if (f.Offset != at) return false;
    at = f.End();
  }
  return at == size;
}
}  // namespace check

static_assert(check::Packed(ControlFields, ControlHeaderSize), "RIG.CTL's header: fields one after another");
static_assert(check::Packed(ResultFields, ResultHeaderSize), "RIG.OUT's header: fields one after another");
static_assert(check::Packed(ScreenFields, ScreenSize), "a screen: fields one after another");
static_assert(sizeof(DosScreen{}.Cells) == Cells.Size, "DosScreen holds a screen's cells");

// The little-endian value of a field of up to four bytes at 'base' (the caller checks that
// the field lies inside).
uint32_t Read(std::string_view bytes, size_t base, const RigField& field);
void Write(std::string& bytes, size_t base, const RigField& field, uint32_t value);

}  // namespace rigfile

// What RIG.CTL says.
struct RigControl {
  uint16_t Squeeze = rigfile::NoSqueeze;
  uint16_t Options = 0;
  std::string Program;
  std::string Tail;
  std::string ResultName;  // the DOS name RIG.COM writes RIG.OUT to
  std::vector<Burst> Bursts;
};
// The bytes of RIG.CTL; std::invalid_argument when a name or the script is too long.
std::string ControlFileBytes(const RigControl& control);

// A result file that RIG.COM finished writing: its header and every screen it announces.
bool ResultComplete(const std::filesystem::path& file);
// Reads a result file into 'result' (outcome, counts, screens). False when it is not one.
bool ReadResultFile(const std::filesystem::path& file, RunResult& result);
