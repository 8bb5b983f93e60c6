#pragma once
// The heap: a first-fit list of free blocks within the memory DOS gave the program.

#include "platform/Machine.h"

void HeapStart(MemoryBlock memory);
uint32_t LargestFreeBlock();        // the largest size HeapAllocate can grant now
void* HeapAllocate(uint32_t size);  // null when no block is large enough
void HeapRelease(void* block);
