#include "Lh1Decoder.h"

#include "Lh1Walk.h"

namespace {

// The position code's upper 6 bits by the next 8 bits of the stream: length << 8 | upper,
// for the fixed prefix code of 3 to 8 bits.
struct Lh1PositionTable {
  uint16_t Entry[256];
  constexpr Lh1PositionTable() : Entry() {
    // First 8-bit value of each code length, and the upper value it starts with.
    constexpr uint8_t from[6] = {0x00, 0x20, 0x50, 0x90, 0xC0, 0xF0};
    constexpr uint8_t first[6] = {0, 1, 4, 12, 24, 48};
    for (unsigned p = 0, band = 0; p < 256; ++p) {
      if (band < 5 && p >= from[band + 1]) ++band;
      const unsigned length = band + 3;
      Entry[p] = static_cast<uint16_t>(length << 8 | (first[band] + ((p - from[band]) >> (8 - length))));
    }
  }
};

constexpr Lh1PositionTable PositionTable;

}  // namespace

void Lh1Decoder::Start(uint32_t packedSize, uint32_t unpackedSize, Lh1ReadFunction read, void* context) {
  Tree.Reset();
  __builtin_memset(Window, ' ', sizeof Window);
  Read = read;
  Context = context;
  PackedLeft = packedSize;
  UnpackedLeft = unpackedSize;
  Bits = 1u << 31;  // no bits, only the mark
  PadBytes = 0;
  InputPos = InputEnd = 0;
  WindowPos = 0;
  MatchLeft = 0;
  MatchDistance = 0;
  Failed = false;
}

// The next packed byte once the input buffer is used up: reads the next piece.
uint8_t Lh1Decoder::NextInput() {
  uint16_t want = PackedLeft < Lh1InputSize ? static_cast<uint16_t>(PackedLeft) : Lh1InputSize;
  uint16_t got = want ? Read(Context, Input, want) : 0;
  if (got > want) got = want;
  if (got == 0) {
    // Past the end: feed zeros and remember, so that using them is an error.
    PackedLeft = 0;
    ++PadBytes;
    return 0;
  }
  PackedLeft -= got;
  InputPos = 1;
  InputEnd = got;
  return Input[0];
}

// 'bits' holding 'valid' bits and the mark, with whole bytes added behind them: at least
// 24 bits then, and the mark behind those.
uint32_t Lh1Decoder::Topped(uint32_t bits, unsigned valid) {
  bits &= bits - 1;  // without the mark
  while (valid <= 23) {
    const uint32_t byte = InputPos != InputEnd ? Input[InputPos++] : NextInput();
    bits |= byte << (24 - valid);
    valid += 8;
  }
  return bits | 1u << (31 - valid);
}

// 24 new bits and the mark, for a walk that used up the bits before.
uint32_t Lh1Decoder::FreshBits() {
  if (InputEnd - InputPos < 3) return Topped(0, 0);
  const uint8_t* const next = Input + InputPos;
  InputPos += 3;
  return static_cast<uint32_t>(next[0]) << 24 | static_cast<uint32_t>(next[1]) << 16 |
         static_cast<uint32_t>(next[2]) << 8 | 0x80;
}

namespace {

// How many bits the mark leaves before it.
inline unsigned ValidBits(uint32_t bits) { return 31u - static_cast<unsigned>(__builtin_ctz(bits)); }

}  // namespace

// Copies n bytes of a match (n > 0) from 'from' in the window to 'to': byte by byte, so
// overlaps repeat, and distance 4096 reads the slot about to be written.
inline uint8_t* CopyMatch(uint8_t* to, const uint8_t* from, unsigned n, const uint8_t* window) {
  const uint8_t* const windowEnd = window + Lh1WindowSize;
  do {
    *to++ = *from++;
    if (from == windowEnd) from = window;
  } while (--n != 0);
  return to;
}

Lh1Block Lh1Decoder::NextBlock() {
  if (Failed) return {Lh1Status::Truncated, nullptr, 0};
  if (WindowPos == Lh1WindowSize) WindowPos = 0;
  uint8_t* const start = Window + WindowPos;
  unsigned room = Lh1WindowSize - WindowPos;
  if (UnpackedLeft < room) room = static_cast<unsigned>(UnpackedLeft);
  if (room == 0) return {Lh1Status::Done, nullptr, 0};

  // The decoding state lives in locals (registers) here, and in the members between calls.
  uint8_t* to = start;
  uint8_t* const end = start + room;
  if (MatchLeft != 0) {
    // The rest of a match that the block before could not hold.
    const unsigned n = MatchLeft < room ? MatchLeft : room;
    MatchLeft -= n;
    to = CopyMatch(to, Window + ((WindowPos - MatchDistance) & (Lh1WindowSize - 1)), n, Window);
  }
  uint32_t bits = Bits;
  while (to != end) {
    // A symbol: walk the tree from the root, a bit a level.
    Lh1Walked walked = Lh1WalkTree(bits, Tree.Child[Lh1Root], Tree.Child);
    while (walked.Node < Lh1Slots) walked = Lh1WalkTree(FreshBits(), walked.Node, Tree.Child);
    bits = walked.Bits;
    const unsigned c = walked.Node - Lh1Slots;
    Tree.Update(static_cast<uint16_t>(c));
    if (c < 256) {
      *to++ = static_cast<uint8_t>(c);
    } else {
      // The position: a fixed prefix code for its upper 6 bits, then 6 bits as they are.
      if (const unsigned valid = ValidBits(bits); valid < 14) bits = Topped(bits, valid);
      const unsigned code = PositionTable.Entry[bits >> 24];
      const unsigned length = code >> 8;
      const unsigned distance = ((code & 0xFF) << 6 | (bits << length) >> 26) + 1;
      bits <<= length + 6;
      MatchDistance = distance;
      unsigned n = c - 256 + Lh1MinMatch;
      if (n > static_cast<unsigned>(end - to)) {
        MatchLeft = n - static_cast<unsigned>(end - to);  // goes on in the next block
        n = static_cast<unsigned>(end - to);
      }
      const uint8_t* const from = Window + ((to - Window - distance) & (Lh1WindowSize - 1));
      if (from + n <= to || (from >= to + n && from + n <= Window + Lh1WindowSize)) {
        __builtin_memcpy(to, from, n);  // apart, and not round the window's end: a plain copy
        to += n;
      } else {
        to = CopyMatch(to, from, n, Window);
      }
    }
  }
  // Bits taken from the zero padding: the packed data ended too early, and this block is
  // not the data's. (Once taken, they stay fewer than the padding: checked once a block.)
  if (PadBytes != 0 && ValidBits(bits) < 8u * PadBytes) {
    Failed = true;
    return {Lh1Status::Truncated, nullptr, 0};
  }
  Bits = bits;
  WindowPos = static_cast<unsigned>(to - Window);
  UnpackedLeft -= room;
  return {Lh1Status::Block, start, static_cast<uint16_t>(room)};
}
