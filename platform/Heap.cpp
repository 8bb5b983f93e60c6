/*
 * Hands out memory from one block with a first-fit free list. HeapStart makes the block a single
 * free entry, HeapAllocate cuts pieces from it, and HeapRelease puts them back in address order
 * and joins neighbours. Sizes are multiples of the header size, so each split leaves room for a
 * header.
 */
#include "platform/Heap.h"

#include <stddef.h>

#include "platform/PlatformState.h"

// A free block starts with this header; an allocated one keeps only its size in it.
struct HeapBlock {
  HeapBlock* Next;
  uint32_t Size;  // the whole block, header included
};

namespace {

constexpr uint32_t Granule = sizeof(HeapBlock);

uint32_t RoundUp(uint32_t size) { return (size + Granule - 1) / Granule * Granule; }

}  // namespace

void HeapStart(MemoryBlock memory) {
  const uint32_t size = memory.Size / Granule * Granule;
  Platform.FreeList = nullptr;
  // The least useful block is a header and one granule.
  if (size < 2 * Granule) return;
  HeapBlock* block = reinterpret_cast<HeapBlock*>(memory.Start);
  block->Next = nullptr;
  block->Size = size;
  Platform.FreeList = block;
}

uint32_t LargestFreeBlock() {
  uint32_t largest = 0;
  for (HeapBlock* b = Platform.FreeList; b; b = b->Next)
    if (b->Size > largest) largest = b->Size;
  return largest ? largest - Granule : 0;
}

void* HeapAllocate(uint32_t size) {
  // The upper limit also keeps the rounding and the added header from overflowing.
  if (size == 0 || size > 0xFFFFFF) return nullptr;
  const uint32_t need = RoundUp(size) + Granule;
  for (HeapBlock** link = &Platform.FreeList; *link; link = &(*link)->Next) {
    HeapBlock* block = *link;
    if (block->Size < need) continue;
    // A remainder too small for a header and one granule stays with the allocation, and the block
    // keeps its full size for the release.
    if (block->Size - need >= 2 * Granule) {
      HeapBlock* rest = reinterpret_cast<HeapBlock*>(reinterpret_cast<uint8_t*>(block) + need);
      rest->Next = block->Next;
      rest->Size = block->Size - need;
      *link = rest;
      block->Size = need;
    } else {
      *link = block->Next;
    }
    return block + 1;
  }
  return nullptr;
}

void HeapRelease(void* memory) {
  if (!memory) return;
  HeapBlock* block = static_cast<HeapBlock*>(memory) - 1;
  // Keep the list in address order and merge with the neighbours.
  HeapBlock** link = &Platform.FreeList;
  while (*link && *link < block) link = &(*link)->Next;
  block->Next = *link;
  *link = block;
  uint8_t* const end = reinterpret_cast<uint8_t*>(block) + block->Size;
  // The following block is joined first, so the join with the previous one below takes in the
  // combined size.
  if (block->Next && end == reinterpret_cast<uint8_t*>(block->Next)) {
    block->Size += block->Next->Size;
    block->Next = block->Next->Next;
  }
  if (link != &Platform.FreeList) {
    // 'link' is the Next field of the block before, so its header is found by subtracting the
    // field's offset.
    HeapBlock* previous = reinterpret_cast<HeapBlock*>(reinterpret_cast<uint8_t*>(link) - offsetof(HeapBlock, Next));
    if (reinterpret_cast<uint8_t*>(previous) + previous->Size == reinterpret_cast<uint8_t*>(block)) {
      previous->Size += block->Size;
      previous->Next = block->Next;
    }
  }
}
