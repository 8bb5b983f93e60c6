/*
 * Goes through unsigned char, so that bytes from 80h up index the digit table correctly: 1Bh
 * becomes \x1B, E9h becomes \xE9.
 */
#include "host/Printable.h"

std::string Printable(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      shown += c;
    } else {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    }
  }
  return shown;
}
