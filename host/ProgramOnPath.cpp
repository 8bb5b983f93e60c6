/*
 * Tries the folders in PATH order until access() grants execution; an empty entry leaves the bare
 * name, which is looked up in the current directory.
 */
#include "host/ProgramOnPath.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

bool ProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}
