// Little-endian numbers in byte buffers, as every DOS file format stores them. Any
// contiguous buffer of bytes works: std::vector<uint8_t>, std::string, std::span, arrays.
// Reads and writes are bounds-unchecked; callers check the size first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The value of the `size` bytes at `at` (at most 4).
template <typename Bytes>
constexpr uint32_t ReadLe(const Bytes& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}
template <typename Bytes>
constexpr uint16_t ReadLe16(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(ReadLe(bytes, at, 2));
}
template <typename Bytes>
constexpr uint32_t ReadLe32(const Bytes& bytes, size_t at) {
  return ReadLe(bytes, at, 4);
}

// Writes the low `size` bytes of value at `at`.
template <typename Bytes>
constexpr void WriteLe(Bytes& bytes, size_t at, uint32_t value, size_t size) {
  using Byte = std::remove_reference_t<decltype(bytes[0])>;
  for (size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<Byte>(value >> (8 * i));
}
template <typename Bytes>
constexpr void WriteLe16(Bytes& bytes, size_t at, uint16_t value) {
  WriteLe(bytes, at, value, 2);
}
template <typename Bytes>
constexpr void WriteLe32(Bytes& bytes, size_t at, uint32_t value) {
  WriteLe(bytes, at, value, 4);
}

// Appends the low `size` bytes of value.
template <typename Bytes>
void AppendLe(Bytes& bytes, uint32_t value, size_t size) {
  bytes.resize(bytes.size() + size);
  WriteLe(bytes, bytes.size() - size, value, size);
}
template <typename Bytes>
void AppendLe16(Bytes& bytes, uint16_t value) {
  AppendLe(bytes, value, 2);
}
template <typename Bytes>
void AppendLe32(Bytes& bytes, uint32_t value) {
  AppendLe(bytes, value, 4);
}
