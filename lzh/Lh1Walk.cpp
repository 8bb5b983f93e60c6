/*
 * Each top bit picks a child until a leaf or the mark.
 */
#include "Lh1Walk.h"

#include "Lh1Tree.h"

Lh1Walked Lh1WalkTree(uint32_t bits, uint32_t node, const uint16_t* child) {
  do {
    const uint32_t next = bits << 1;
    // Tested before the step, so the mark never selects a child.
    if (next == 0) return {1u << 31, node};  // that was the mark
    node = child[node + (bits >> 31)];
    bits = next;
  } while (node < Lh1Slots);
  return {bits, node};
}
