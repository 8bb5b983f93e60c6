#pragma once
// The reference for unpack_bench: the decoder as the extractor had it before its speed work.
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

#include "lzh/Lh1Tree.h"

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
  void FillBits();
  uint8_t NextByte();
  uint16_t ReadBits(uint8_t count);
  uint16_t DecodeSymbol();
  uint16_t DecodeDistance();

  Lh1Tree Tree;
  uint8_t Window[Lh1WindowSize];
  uint8_t Input[Lh1InputSize];
  Lh1ReadFunction Read;
  void* Context;
  uint32_t PackedLeft;    // bytes not yet asked for
  uint32_t UnpackedLeft;  // bytes not yet written to the window
  uint32_t Bits;          // next bits, the first in bit 31
  uint16_t BitCount;
  uint16_t PadBytes;  // zero bytes put into Bits after the packed data ran out
  uint16_t InputPos;
  uint16_t InputEnd;
  uint16_t WindowPos;
  uint16_t MatchLeft;  // bytes of a match still to copy into the next block
  uint16_t MatchDistance;
  bool Failed;
};
