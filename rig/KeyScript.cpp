/*
 * Turns key scripts into the words INT 16h would return. Keys walks the text once: plain
 * characters go through Key::Char, a name in braces through KeyByName, and each adds one word to
 * the burst. A bad name or an unclosed brace throws, so no partial burst comes back.
 */
#include "rig/KeyScript.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  return upper;
}

struct NamedKey {
  const char* Name;
  uint16_t Code;
};

constexpr NamedKey NamedKeys[] = {
    {"ENTER", Key::Enter},   {"ESC", Key::Esc},    {"TAB", Key::Tab},    {"BKSP", Key::Backspace},
    {"SPACE", Key::Space},   {"UP", Key::Up},      {"DOWN", Key::Down},  {"LEFT", Key::Left},
    {"RIGHT", Key::Right},   {"HOME", Key::Home},  {"END", Key::End},    {"PGUP", Key::PageUp},
    {"PGDN", Key::PageDown}, {"INS", Key::Insert}, {"DEL", Key::Delete}, {"BREAK", Key::CtrlBreak},
};

// At most four digits are taken, so the value fits 16 bits; 'whole' serves only the error text.
uint16_t Hex(std::string_view digits, std::string_view whole) {
  if (digits.empty() || digits.size() > 4) throw std::invalid_argument("bad key: {" + std::string(whole) + "}");
  uint16_t value = 0;
  for (char c : digits) {
    if (!std::isxdigit(uint8_t(c))) throw std::invalid_argument("bad key: {" + std::string(whole) + "}");
    value = uint16_t(value * 16 + (std::isdigit(uint8_t(c)) ? c - '0' : std::toupper(uint8_t(c)) - 'A' + 10));
  }
  return value;
}

uint16_t KeyByName(std::string_view name) {
  const std::string upper = Upper(name);
  for (const auto& k : NamedKeys)
    if (upper == k.Name) return k.Code;
  // F0 and F13 fall through to the error at the end, as does a lone F.
  if (upper.size() >= 2 && upper[0] == 'F' && std::all_of(upper.begin() + 1, upper.end(), ::isdigit)) {
    const int n = std::atoi(upper.c_str() + 1);
    if (n >= 1 && n <= 12) return Key::F(n);
  }
  // Keeps the letter's scan code and replaces the character by its control code, A being 1: C is
  // 2E43h, so Ctrl-C becomes 2E03h.
  if (upper.size() == 6 && upper.starts_with("CTRL-") && upper[5] >= 'A' && upper[5] <= 'Z')
    return uint16_t((Key::Char(upper[5]) & 0xFF00) | (upper[5] - 'A' + 1));
  if (upper.starts_with("SCAN:")) return uint16_t(Hex(upper.substr(5), name) << 8);
  if (upper.starts_with("KEY:")) return Hex(upper.substr(4), name);
  throw std::invalid_argument("unknown key: {" + std::string(name) + "}");
}

}  // namespace

uint16_t Key::Char(char c) {
  // Each pair is one row of keys without and with Shift; a character's position in either string
  // is its distance from the row's first scan code. '1' and '!' both sit at 0 in the first row and
  // give 0231h and 0221h.
  static constexpr const char* Rows[][2] = {{"1234567890-=", "!@#$%^&*()_+"},
                                            {"qwertyuiop[]", "QWERTYUIOP{}"},
                                            {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
                                            {"\\zxcvbnm,./", "|ZXCVBNM<>?"}};
  static constexpr uint8_t FirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  switch (c) {
    case '\r':
      return Enter;
    case '\t':
      return Tab;
    case '\b':
      return Backspace;
    case 0x1B:
      return Esc;
    case ' ':
      return Space;
  }
  // strchr also finds the NUL that closes a string, so the test of c keeps a NUL character from
  // matching; it ends as 0.
  for (int row = 0; row < 4; ++row)
    for (const char* keys : Rows[row])
      if (const char* at = std::strchr(keys, c); at && c)
        return uint16_t((FirstScan[row] + (at - keys)) << 8 | uint8_t(c));
  return uint8_t(c);
}

Burst Keys(std::string_view text) {
  Burst burst;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      burst.push_back(Key::Char(text[i]));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      burst.push_back(Key::Char('{'));
      ++i;
      continue;
    }
    const size_t close = text.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in keys: " + std::string(text));
    burst.push_back(KeyByName(text.substr(i + 1, close - i - 1)));
    i = close;
  }
  return burst;
}
