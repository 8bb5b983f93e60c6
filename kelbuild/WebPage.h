#pragma once
// The try-it-in-a-browser page for a distribution file: a folder for any static web server.

#include <filesystem>
#include <string>

#include "kelbuild/Distribution.h"

// What the page needs to know of the distribution file, as JSON: its name and size, the
// members' names and DOS dates in archive order, where the colour set sits in KEL.EXE and
// the set the file ships with. Empty when the file is not sound.
std::string WebPageFacts(const Bytes& dist, const std::string& name);

// Writes index.html, kelvane.js (from pageDir), the distribution file, kelsw.json and the
// DOSBox files the page runs (from emulatorsDir) into outDir. Returns why it could not, or
// an empty text.
std::string WriteWebPage(const std::filesystem::path& dist, const std::filesystem::path& outDir,
                         const std::filesystem::path& pageDir, const std::filesystem::path& emulatorsDir);
