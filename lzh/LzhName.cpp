#include "LzhName.h"

bool IsSafeMemberName(const char* name, uint8_t length) {
  uint8_t base = 0;
  uint8_t extension = 0;
  bool dot = false;
  for (uint8_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    if (c < 0x20 || c == 0x7F || c == ':' || c == '\\' || c == '/') return false;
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
  return base >= 1 && base <= 8 && (!dot || (extension >= 1 && extension <= 3));
}
