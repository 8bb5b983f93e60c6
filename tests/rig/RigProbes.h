#pragma once
// What the rig's tests on DOSBox and on DOSBox-X share: the probe programs (probes/), the
// rows of their screens, and KEYS.COM's run under three bursts of keys.

#include <string>
#include <vector>

#include "rig/DosRun.h"

inline std::string Probe(const char* name) { return std::string(PROBE_DIR) + "/" + name; }

inline std::vector<std::string> Rows(const DosScreen& screen, int from, int count) {
  std::vector<std::string> rows;
  for (int row = from; row < from + count; ++row) rows.push_back(screen.Row(row));
  return rows;
}
inline std::vector<std::string> Rows(const DosScreen& screen, int count) { return Rows(screen, 0, count); }

// KEYS.COM, which shows each key it reads and ends with exit code 5 at Esc, under the
// bursts "ab", "c" Enter and Esc: one typed ahead, the next released at each wait.
inline void PrepareKeys(DosRun& run) {
  run.Put('C', "KEYS.COM", Probe("KEYS.COM"));
  run.Program("C:\\KEYS.COM");
  run.Type("ab");
  run.Type("c{Enter}");
  run.Type("{Esc}");
}
// Its first six rows afterwards: w=1 where a key was waited for, the key, b=0 no break.
inline const std::vector<std::string> KeysShown = {"w=0 k=1E61 b=0", "w=1 k=3062 b=0", "w=0 k=2E63 b=0",
                                                   "w=1 k=1C0D b=0", "w=0 k=011B b=0", ""};
