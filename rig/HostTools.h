#pragma once
// What every backend does on the host: read and write whole files, and run a program (the
// emulator, mtools, mkfs.fat) in the run's folder with a clean environment.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rig {

std::string ReadAll(const std::filesystem::path& file);
// std::runtime_error when it cannot.
void WriteAll(const std::filesystem::path& file, std::string_view bytes);
std::string Upper(std::string_view text);

struct SpawnOptions {
  std::filesystem::path Directory;  // the current directory of the program
  std::filesystem::path Log;        // stdout and stderr are appended here
  std::filesystem::path Home;       // its HOME
  // Asked every 20 ms while the program runs: once it has said true for two seconds and
  // the program still runs, its process group is killed.
  std::function<bool()> Finished = {};
  bool Window = false;  // keep $DISPLAY (a DOSBox window); else SDL draws nothing
};

// Runs a program found on PATH; returns its exit code, or 128 + signal. The environment
// has no DOSBOX_*, SDL_*, MTOOLS* or TZ of ours: TZ=UTC0, MTOOLS_SKIP_CHECK=1, our HOME.
int Spawn(const std::vector<std::string>& args, const SpawnOptions& options);

}  // namespace rig
