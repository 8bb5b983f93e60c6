// INT 16h over a key script of bursts.

#include <cctype>
#include <stdexcept>

#include "tests/sim/SimState.h"

using namespace sim;

namespace {

bool BurstLeft() { return M.Burst < M.Bursts.size() && M.Key < M.Bursts[M.Burst].size(); }

struct Named {
  const char* Name;
  uint16_t Word;
};

constexpr Named NamedKeys[] = {
    {"Enter", SimKey::Enter}, {"Esc", SimKey::Esc},     {"Tab", SimKey::Tab},   {"Bksp", SimKey::Backspace},
    {"Space", SimKey::Space}, {"Up", SimKey::Up},       {"Down", SimKey::Down}, {"Left", SimKey::Left},
    {"Right", SimKey::Right}, {"Home", SimKey::Home},   {"End", SimKey::End},   {"Del", SimKey::Delete},
    {"Break", SimKey::CtrlBreak},
};

// US keyboard: scan codes of the unshifted and shifted characters, by key.
constexpr struct {
  uint8_t Scan;
  const char* Plain;
  const char* Shifted;
} KeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

uint16_t SimKey::Char(char c) {
  if (c == ' ') return Space;
  if (c == '\r') return Enter;
  if (c == '\t') return Tab;
  if (c == '\b') return Backspace;
  if (c == 27) return Esc;
  for (const auto& row : KeyRows) {
    for (int i = 0; row.Plain[i]; ++i)
      if (row.Plain[i] == c || row.Shifted[i] == c) return uint16_t((row.Scan + i) << 8 | uint8_t(c));
  }
  return uint8_t(c);
}

SimBurst SimKeys(std::string_view text) {
  SimBurst burst;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      burst.push_back(SimKey::Char(text[i]));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      burst.push_back(SimKey::Char('{'));
      ++i;
      continue;
    }
    const size_t close = text.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
    const std::string name(text.substr(i + 1, close - i - 1));
    i = close;
    bool found = false;
    for (const Named& n : NamedKeys) {
      if (name == n.Name) {
        burst.push_back(n.Word);
        found = true;
      }
    }
    if (found) continue;
    if (name.size() == 6 && name.compare(0, 5, "Ctrl-") == 0 && std::isupper(uint8_t(name[5]))) {
      const char letter = name[5];
      burst.push_back(uint16_t((SimKey::Char(char(std::tolower(letter))) & 0xFF00) | (letter - 'A' + 1)));
    } else if (name.compare(0, 5, "scan:") == 0) {
      burst.push_back(SimKey::Extended(uint8_t(std::stoul(name.substr(5), nullptr, 16))));
    } else if (name.compare(0, 4, "key:") == 0) {
      burst.push_back(uint16_t(std::stoul(name.substr(4), nullptr, 16)));
    } else {
      throw std::invalid_argument("unknown key name: " + name);
    }
  }
  return burst;
}

void SimType(SimBurst burst) { M.Bursts.push_back(std::move(burst)); }

void SimType(std::string_view keys) { SimType(SimKeys(keys)); }

size_t SimKeysLeft() {
  size_t left = 0;
  for (size_t b = M.Burst; b < M.Bursts.size(); ++b) left += M.Bursts[b].size() - (b == M.Burst ? M.Key : 0);
  return left;
}

const std::vector<SimScreen>& SimSnapshots() { return M.Snapshots; }

namespace sim {

void ResetKeyboard() {
  M.Bursts.clear();
  M.Burst = 0;
  M.Key = 0;
  M.FrontBreakRaised = false;
  M.Snapshots.clear();
  M.ConsoleLine.clear();
}

uint16_t NextKey() {
  if (!BurstLeft()) {
    // The program waits: the next burst arrives, if there is one.
    M.Snapshots.push_back(M.Screen);
    while (M.Burst < M.Bursts.size() && M.Key >= M.Bursts[M.Burst].size()) {
      ++M.Burst;
      M.Key = 0;
      if (BurstLeft()) break;
    }
    if (!BurstLeft()) throw RunAborted{SimEnd::OutOfKeys, "a key read with the key script used up"};
  }
  const uint16_t key = M.Bursts[M.Burst][M.Key++];
  if (key != SimKey::CtrlBreak) return key;
  if (!M.FrontBreakRaised) DeliverBreak();
  M.FrontBreakRaised = false;
  return 0;
}

}  // namespace sim

uint16_t BiosReadKey() { return NextKey(); }

// A Ctrl-Break is there by the time a program can see it: the first peek at it raises
// INT 1Bh, as the DOSBox rig does, and the read then does not raise it again.
bool BiosKeyWaiting() {
  if (!BurstLeft()) return false;
  if (M.Bursts[M.Burst][M.Key] == SimKey::CtrlBreak && !M.FrontBreakRaised) {
    M.FrontBreakRaised = true;
    DeliverBreak();
  }
  return true;
}
