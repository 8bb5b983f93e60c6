/*
 * Counts the processors the calling thread may run on, or failing that the machine's.
 */
#include "Lh1Threads.h"

#include <algorithm>

#include <sched.h>

namespace lh1 {

unsigned UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace lh1
