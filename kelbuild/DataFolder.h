#pragma once
// Where kelbuild's own files lie: the folder share/kelvane beside the folder of its
// program (PREFIX/bin/kelbuild -> PREFIX/share/kelvane; in a build tree,
// BUILD/kelbuild/kelbuild -> BUILD/share/kelvane, which the build fills). No path of the
// machine that built it is compiled in, so an installed copy works wherever it is put.
//
//   INSTALL.EXE, EXTRACT.EXE     the installer's and the extractor's images
//   web/index.html, kelvane.js   the page of kelbuild web
//   web/CTRLBRK.COM              its Ctrl-Break helper
//   web/emulators/               the DOSBox files it serves, with their licence

#include <filesystem>

#include "host/Result.h"

// The folder, found from /proc/self/exe; fails when it is not there.
Result<std::filesystem::path> KelvaneDataFolder();
