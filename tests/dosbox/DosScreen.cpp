// dosscreen RESULTFILE [--plain] [--snapshot N]: prints the DOS screen a rig run left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tests/dosbox/DosBoxRig.h"

int main(int argc, char** argv) {
  const char* file = nullptr;
  bool plain = false;
  // -1 selects the final screen; values from 0 up select a snapshot.
  int snapshot = -1;
  bool usage = false;
  // A second file name, an unknown option or a --snapshot with nothing after it falls through to
  // the usage message.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0)
      plain = true;
    else if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc)
      snapshot = std::atoi(argv[++i]);
    else if (!file && argv[i][0] != '-')
      file = argv[i];
    else
      usage = true;
  }
  if (!file || usage) {
    std::fprintf(stderr, "usage: dosscreen RESULTFILE [--plain] [--snapshot N]\n");
    return 2;
  }
  RunResult result;
  if (!ReadResultFile(file, result)) {
    std::fprintf(stderr, "dosscreen: %s is not a rig result file\n", file);
    return 1;
  }
  // Compared as int so that -1 passes; as an unsigned size it would be huge and refused. This must
  // come before the indexing below.
  if (snapshot >= int(result.Snapshots.size())) {
    std::fprintf(stderr, "dosscreen: %s holds %zu snapshots\n", file, result.Snapshots.size());
    return 1;
  }
  const DosScreen& screen = snapshot >= 0 ? result.Snapshots[size_t(snapshot)] : result.Screen;
  std::cout << RenderScreen(screen, {.Colour = !plain});
  return 0;
}
