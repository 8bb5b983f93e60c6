#pragma once
// Key scripts, shared by the DOSBox rig and the simulated PC: key words as INT 16h 00h
// returns them, and bursts written as text.

#include <cstdint>
#include <string_view>
#include <vector>

// Key words as INT 16h 00h returns them: scan code high, character low.
namespace Key {
constexpr uint16_t Enter = 0x1C0D;
constexpr uint16_t Esc = 0x011B;
constexpr uint16_t Tab = 0x0F09;
constexpr uint16_t Backspace = 0x0E08;
constexpr uint16_t Space = 0x3920;
constexpr uint16_t Up = 0x4800;
constexpr uint16_t Down = 0x5000;
constexpr uint16_t Left = 0x4B00;
constexpr uint16_t Right = 0x4D00;
constexpr uint16_t Home = 0x4700;
constexpr uint16_t End = 0x4F00;
constexpr uint16_t PageUp = 0x4900;
constexpr uint16_t PageDown = 0x5100;
constexpr uint16_t Insert = 0x5200;
constexpr uint16_t Delete = 0x5300;
constexpr uint16_t CtrlC = 0x2E03;
// The rig raises INT 1Bh when the program first reaches this key; it reads as 0000h.
constexpr uint16_t CtrlBreak = 0xFFFF;
constexpr uint16_t GreyUp = 0x48E0;  // the cursor block's keys come with E0h
constexpr uint16_t Extended(uint8_t scan, uint8_t prefix = 0) { return uint16_t(scan << 8 | prefix); }
// F1 to F12.
constexpr uint16_t F(int n) { return n <= 10 ? uint16_t((0x3A + n) << 8) : uint16_t((0x85 + n - 11) << 8); }
// A character with the scan code of a US keyboard (0 for characters it has no key for).
uint16_t Char(char c);
}  // namespace Key

using Burst = std::vector<uint16_t>;

// A burst as text: characters stand for themselves; in braces: {Enter} {Esc} {Tab}
// {Bksp} {Space} {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}
// {F1}..{F12} {Break} (Ctrl-Break) {Ctrl-A}..{Ctrl-Z} {scan:3B} (extended key by hex scan
// code) {key:1C0D} (any hex word). "{{" is a '{'. Unknown names throw std::invalid_argument.
Burst Keys(std::string_view text);
