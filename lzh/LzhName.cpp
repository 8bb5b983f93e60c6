#include "LzhName.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool BaseIs(const char* name, uint8_t base, const char* word) {
  uint8_t i = 0;
  for (; word[i]; ++i)
    if (i >= base || Upper(name[i]) != word[i]) return false;
  return i == base;
}

// DOS takes these names, with any extension, for its devices: a member so named would
// be written to the printer or the screen instead of a file.
bool IsDeviceName(const char* name, uint8_t base) {
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (const char* device : devices)
    if (BaseIs(name, base, device)) return true;
  if (base == 4 && name[3] >= '1' && name[3] <= '9') return BaseIs(name, 3, "COM") || BaseIs(name, 3, "LPT");
  return false;
}

// Characters DOS takes for paths, wildcards, switches or separators: a name holding one
// would not be created as the file it names ("*.*" matches, "CON " becomes CON).
bool IsForbidden(uint8_t c) {
  for (const char* f = ":\\/*?\"<>|+=;,[]"; *f; ++f)
    if (c == uint8_t(*f)) return true;
  return false;
}

}  // namespace

bool IsSafeMemberName(const char* name, uint8_t length) {
  uint8_t base = 0;
  uint8_t extension = 0;
  bool dot = false;
  for (uint8_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    if (c <= 0x20 || c == 0x7F || IsForbidden(c)) return false;
    if (c == '.') {
      if (dot) return false;
      dot = true;
    } else if (dot) {
      ++extension;
    } else {
      ++base;
    }
  }
  // "." and ".." fail here too: no base.
  return base >= 1 && base <= 8 && (!dot || (extension >= 1 && extension <= 3)) && !IsDeviceName(name, base);
}
