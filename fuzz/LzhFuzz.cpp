// libFuzzer target: the archive reader and the -lh1- decoder on arbitrary bytes, the way
// the extractor drives them (headers parsed from a buffer, data pulled in chunks).

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lzh/Crc16.h"
#include "lzh/Lh1Decoder.h"
#include "lzh/LzhFind.h"
#include "lzh/LzhHeader.h"
#include "lzh/LzhName.h"
#include "lzh/LzhNext.h"

namespace {

// A cursor over one member's packed bytes. Chunk caps what a single read hands out, so the decoder
// also meets short reads.
struct Input {
  const uint8_t* Next;
  size_t Left;
  uint16_t Chunk;
};

// Gives the least of the request, what is left and Chunk: with 100 asked, 50 left and a Chunk of 4
// it gives 4. Returns 0 once the member is spent.
uint16_t ReadInput(void* context, uint8_t* buffer, uint16_t size) {
  auto* in = static_cast<Input*>(context);
  size_t n = size < in->Left ? size : in->Left;
  if (n > in->Chunk) n = in->Chunk;
  memcpy(buffer, in->Next, n);
  in->Next += n;
  in->Left -= n;
  return static_cast<uint16_t>(n);
}

Lh1Decoder Decoder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  uint32_t offset = FindLzhArchive(data, static_cast<uint32_t>(size));
  (void)FindLzhMethodPattern(data, static_cast<uint32_t>(size));
  if (offset == LzhNotFound) offset = 0;
  // The input's last byte sets the chunk, from 1 to 766: a byte of 10 gives 31. A chunk of 0 would
  // make every read come back empty.
  uint16_t chunk = static_cast<uint16_t>(1 + (size ? data[size - 1] : 0) * 3);
  LzhHeader header;
  for (int members = 0; members < 64; ++members) {
    if (ParseLzhHeader(data + offset, static_cast<uint32_t>(size - offset), header) != LzhStatus::Ok) break;
    (void)IsSafeMemberName(header.Name, header.NameLength);
    uint32_t next = 0;
    const bool inside = LzhNextHeaderOffset(offset, header, static_cast<uint32_t>(size), next);
    // A next header at or before this one would let a walk over the members go round without end.
    if (inside && next <= offset) __builtin_trap();
    offset += header.HeaderBytes;
    size_t available = size - offset;
    // A header may claim more than the input holds. The reader stops at the real end, while the
    // decoder is still told the claimed size, so cut-off members are tried too.
    size_t packed = header.PackedSize < available ? header.PackedSize : available;
    // Cap the output so one input cannot run for long.
    uint32_t unpacked = header.UnpackedSize > (1u << 22) ? (1u << 22) : header.UnpackedSize;
    Input in{data + offset, packed, chunk};
    uint16_t crc = 0;
    uint32_t total = 0;
    if (header.Method == LzhMethod::Lh1) {
      Decoder.Start(header.PackedSize, unpacked, ReadInput, &in);
      for (;;) {
        Lh1Block block = Decoder.NextBlock();
        if (block.Status != Lh1Status::Block) break;
        if (block.Size == 0 || block.Size > Lh1WindowSize) __builtin_trap();
        // Summing the CRC touches every byte of the block, so a bad pointer or size shows under
        // the sanitizers.
        crc = Crc16Update(crc, block.Data, block.Size);
        total += block.Size;
      }
      if (total > unpacked) __builtin_trap();
      if (in.Next > data + offset + packed) __builtin_trap();
    }
    (void)crc;
    if (!inside) break;
    offset = next;
  }
  return 0;
}
