// The reference for unpack_bench: the decoder as the extractor had it before its speed
// work, kept as it was (only the includes name lzh/).
#include "Lh1Decoder.h"

void Lh1Decoder::Start(uint32_t packedSize, uint32_t unpackedSize, Lh1ReadFunction read, void* context) {
  Tree.Reset();
  __builtin_memset(Window, ' ', sizeof Window);
  Read = read;
  Context = context;
  PackedLeft = packedSize;
  UnpackedLeft = unpackedSize;
  Bits = 0;
  BitCount = 0;
  PadBytes = 0;
  InputPos = InputEnd = 0;
  WindowPos = 0;
  MatchLeft = 0;
  MatchDistance = 0;
  Failed = false;
}

uint8_t Lh1Decoder::NextByte() {
  if (InputPos == InputEnd) {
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
    InputPos = 0;
    InputEnd = got;
  }
  return Input[InputPos++];
}

void Lh1Decoder::FillBits() {
  while (BitCount <= 24) {
    Bits |= static_cast<uint32_t>(NextByte()) << (24 - BitCount);
    BitCount = static_cast<uint16_t>(BitCount + 8);
  }
}

uint16_t Lh1Decoder::ReadBits(uint8_t count) {
  if (BitCount < count) FillBits();
  uint16_t value = static_cast<uint16_t>(Bits >> (32 - count));
  Bits <<= count;
  BitCount = static_cast<uint16_t>(BitCount - count);
  return value;
}

uint16_t Lh1Decoder::DecodeSymbol() {
  uint16_t c = Tree.Child[Lh1Root];
  while (c < Lh1Slots) {
    if (BitCount == 0) FillBits();
    c = Tree.Child[c + (Bits >> 31)];
    Bits <<= 1;
    --BitCount;
  }
  c = static_cast<uint16_t>(c - Lh1Slots);
  Tree.Update(c);
  return c;
}

uint16_t Lh1Decoder::DecodeDistance() {
  // Fixed prefix code for the upper 6 bits (3 to 8 bits long), then 6 raw bits.
  if (BitCount < 14) FillBits();
  uint16_t p = static_cast<uint16_t>(Bits >> 24);
  uint16_t upper;
  uint8_t length;
  if (p < 0x20) {
    upper = 0, length = 3;
  } else if (p < 0x50) {
    upper = static_cast<uint16_t>(1 + ((p - 0x20) >> 4)), length = 4;
  } else if (p < 0x90) {
    upper = static_cast<uint16_t>(4 + ((p - 0x50) >> 3)), length = 5;
  } else if (p < 0xC0) {
    upper = static_cast<uint16_t>(12 + ((p - 0x90) >> 2)), length = 6;
  } else if (p < 0xF0) {
    upper = static_cast<uint16_t>(24 + ((p - 0xC0) >> 1)), length = 7;
  } else {
    upper = static_cast<uint16_t>(48 + (p - 0xF0)), length = 8;
  }
  Bits <<= length;
  BitCount = static_cast<uint16_t>(BitCount - length);
  return static_cast<uint16_t>((upper << 6 | ReadBits(6)) + 1);
}

Lh1Block Lh1Decoder::NextBlock() {
  if (Failed) return {Lh1Status::Truncated, nullptr, 0};
  if (WindowPos == Lh1WindowSize) WindowPos = 0;
  uint16_t start = WindowPos;
  while (WindowPos < Lh1WindowSize && UnpackedLeft != 0) {
    if (MatchLeft == 0) {
      uint16_t symbol = DecodeSymbol();
      if (symbol < 256) {
        Window[WindowPos++] = static_cast<uint8_t>(symbol);
        --UnpackedLeft;
      } else {
        MatchLeft = static_cast<uint16_t>(symbol - 256 + Lh1MinMatch);
        MatchDistance = DecodeDistance();
      }
      // Bits taken from the zero padding: the packed data ended too early.
      if (PadBytes != 0 && BitCount < 8u * PadBytes) {
        Failed = true;
        return {Lh1Status::Truncated, nullptr, 0};
      }
      if (MatchLeft == 0) continue;
    }
    // Copy byte by byte: overlaps repeat, distance 4096 reads the slot about to be written.
    uint16_t count = MatchLeft;
    if (count > Lh1WindowSize - WindowPos) count = static_cast<uint16_t>(Lh1WindowSize - WindowPos);
    if (count > UnpackedLeft) count = static_cast<uint16_t>(UnpackedLeft);
    uint16_t from = static_cast<uint16_t>((WindowPos - MatchDistance) & (Lh1WindowSize - 1));
    MatchLeft = static_cast<uint16_t>(MatchLeft - count);
    UnpackedLeft -= count;
    while (count--) {
      Window[WindowPos++] = Window[from];
      from = static_cast<uint16_t>((from + 1) & (Lh1WindowSize - 1));
    }
  }
  if (WindowPos == start) return {Lh1Status::Done, nullptr, 0};
  return {Lh1Status::Block, Window + start, static_cast<uint16_t>(WindowPos - start)};
}
