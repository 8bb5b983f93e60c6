#pragma once
// The try-it-in-a-browser page for a distribution file: a folder for any static web server.

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/Result.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/WebPageFolder.h"

// What the page needs to know of the distribution file, as JSON: its name, size and SHA-256,
// the members' names and DOS dates in archive order, where the installer's marker offset
// and the colour set sit in KEL.EXE and KELSW.EXE, the set the file ships with, and the
// sizes of the other files the page loads first. Empty when the file is not sound.
std::string WebPageFacts(const Bytes& dist, const std::string& name, uintmax_t helperSize = 0,
                         uintmax_t emulatorBytes = 0);

// Where the page's files come from: index.html and kelvane.js, the emulators package's
// files, and CTRLBRK.COM (built from web/CtrlBreak.asm).
struct WebPageSources {
  std::filesystem::path PageDir, EmulatorsDir, Helper;
};

// Writes the page into outDir: index.html, kelvane.js, the distribution file, kelsw.json,
// CTRLBRK.COM, the DOSBox files (emulators/) and the manifest, through PutPage
// (WebPageFolder.h): outDir is resolved once, never replaced when it is or holds the
// current folder, a product folder or one of the page's sources, and replaced when it
// holds anything this did not write only with `force`.
Status WriteWebPage(const std::filesystem::path& dist, const std::filesystem::path& outDir, const WebPageSources& from,
                    bool force = false);
