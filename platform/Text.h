#pragma once
// Text<N>: a length-prefixed byte string of at most N characters (N <= 255), laid out as
// its length byte followed by the characters. Storing a longer value keeps the first N.

#include <stdint.h>

// The out-of-line work behind every Text<N>: 'text' points at the length byte.
void TextAssign(uint8_t* text, uint8_t capacity, const char* chars, uint16_t length);
void TextAppend(uint8_t* text, uint8_t capacity, const char* chars, uint16_t length);
uint16_t CStringLength(const char* chars);

template <uint8_t N>
struct Text {
  uint8_t Length;
  char Chars[N];

  Text() = default;
  constexpr Text(const char* literal) : Length(0) {
    if (__builtin_is_constant_evaluated()) {
      for (uint8_t i = 0; i < N; ++i) Chars[i] = 0;
      while (Length < N && literal[Length]) {
        Chars[Length] = literal[Length];
        ++Length;
      }
    } else {
      TextAssign(&Length, N, literal, CStringLength(literal));
    }
  }
  template <uint8_t M>
  Text(const Text<M>& other) {
    TextAssign(&Length, N, other.Chars, other.Length);
  }
  template <uint8_t M>
  Text& operator=(const Text<M>& other) {
    TextAssign(&Length, N, other.Chars, other.Length);
    return *this;
  }

  static constexpr uint8_t Capacity() { return N; }
  bool Empty() const { return Length == 0; }
  char operator[](uint8_t i) const { return Chars[i]; }

  template <uint8_t M>
  Text& Append(const Text<M>& tail) {
    TextAppend(&Length, N, tail.Chars, tail.Length);
    return *this;
  }
  Text& Append(const char* tail) {
    TextAppend(&Length, N, tail, CStringLength(tail));
    return *this;
  }
  Text& Append(char c) {
    TextAppend(&Length, N, &c, 1);
    return *this;
  }
  // A NUL-terminated copy for DOS: the buffer holds at least N + 1 bytes.
  void CopyTo(char* buffer) const {
    for (uint8_t i = 0; i < Length; ++i) buffer[i] = Chars[i];
    buffer[Length] = 0;
  }
};

// Byte-for-byte comparison, lengths included.
bool TextEqual(const uint8_t* a, const uint8_t* b);
template <uint8_t N, uint8_t M>
bool operator==(const Text<N>& a, const Text<M>& b) {
  return TextEqual(&a.Length, &b.Length);
}

using FileName = Text<79>;
