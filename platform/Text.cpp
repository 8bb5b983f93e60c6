/*
 * Edits length-prefixed strings through a pointer to the length byte; assigning is appending to an
 * emptied string, and characters beyond the capacity are dropped.
 */
#include "platform/Text.h"

void TextAssign(uint8_t* text, uint8_t capacity, const char* chars, uint16_t length) {
  text[0] = 0;
  TextAppend(text, capacity, chars, length);
}

void TextAppend(uint8_t* text, uint8_t capacity, const char* chars, uint16_t length) {
  uint16_t n = text[0];
  for (uint16_t i = 0; i < length && n < capacity; ++i) text[1 + n++] = uint8_t(chars[i]);
  text[0] = uint8_t(n);
}

uint16_t CStringLength(const char* chars) {
  uint16_t n = 0;
  while (chars[n]) ++n;
  return n;
}

bool TextEqual(const uint8_t* a, const uint8_t* b) {
  // Index 0 compares the lengths, so strings of unequal length differ at once.
  for (uint16_t i = 0; i <= a[0]; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
