#pragma once
// Streaming -lh1- decoder for the DOS extractor: freestanding, no heap, fixed memory.
// The caller supplies packed bytes through a read function and takes the output a window
// span at a time:
//
//   decoder.Start(packedSize, unpackedSize, ReadFromFile, &file);
//   for (;;) {
//     Lh1Block block = decoder.NextBlock();
//     if (block.Status != Lh1Status::Block) break;   // Done, or Truncated on an error
//     write(block.Data, block.Size);                  // 1..4096 bytes
//   }
//
// Never asks for more than packedSize bytes in total, so the next member stays unread.
// Corrupt data decodes to wrong bytes (the CRC tells); data that ends too early is
// Truncated. The type is trivial, so a global instance needs no constructor.

#include <stdint.h>

#include "Lh1Tree.h"

// Fills buffer with up to size packed bytes; returns how many (0 at the end or on error).
using Lh1ReadFunction = uint16_t (*)(void* context, uint8_t* buffer, uint16_t size);

enum class Lh1Status : uint8_t { Block, Done, Truncated };

struct [[nodiscard]] Lh1Block {
  Lh1Status Status;
  const uint8_t* Data;  // inside the decoder's window; valid until the next call
  uint16_t Size;
};

constexpr uint16_t Lh1InputSize = 512;

class Lh1Decoder {
 public:
  void Start(uint32_t packedSize, uint32_t unpackedSize, Lh1ReadFunction read, void* context);
  Lh1Block NextBlock();

 private:
  uint32_t Topped(uint32_t bits, unsigned valid);
  uint32_t FreshBits();
  uint8_t NextInput();

  Lh1Tree Tree;
  uint8_t Window[Lh1WindowSize];
  uint8_t Input[Lh1InputSize];
  Lh1ReadFunction Read;
  void* Context;
  uint32_t PackedLeft;    // bytes not yet asked for
  uint32_t UnpackedLeft;  // bytes not yet written to the window
  // The next bits from bit 31 down, then a 1 that marks where they end: a shift that
  // leaves 0 has just taken the mark, no bit of the stream.
  uint32_t Bits;
  // Counts as unsigned: the native width on both sides, so the decoding loop needs no
  // widening of 16-bit values.
  unsigned PadBytes;  // zero bytes put into Bits after the packed data ran out
  unsigned InputPos;
  unsigned InputEnd;
  unsigned WindowPos;
  unsigned MatchLeft;  // bytes of a match still to copy into the next block
  unsigned MatchDistance;
  bool Failed;
};
