#pragma once
// The product folder that a distribution is built from: the seven members, found without
// regard to case (an archiver on the host may have written "kel.exe"), each problem with
// a message of its own.

#include <filesystem>
#include <string>
#include <vector>

#include "kelbuild/Distribution.h"

struct ProductFolder {
  std::vector<ProductFile> Files;     // the members found, in archive order, upper-case names
  std::vector<std::string> Errors;    // why no distribution can be built from the folder
  std::vector<std::string> Warnings;  // what the build goes on without
};

// Reads the seven members from `folder`. A missing or unreadable folder, the missing
// members (all named in one message), a file that cannot be read and two names that
// differ only in case are errors; other files in the folder are named in a warning.
// Files longer than `limit` are refused as unreadable.
ProductFolder ReadProductFolder(const std::filesystem::path& folder, size_t limit);
