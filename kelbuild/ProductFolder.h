#pragma once
// The product folder that a distribution is built from: the seven members, found without
// regard to case (an archiver on the host may have written "kel.exe"), each problem with
// a message of its own.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kelbuild/Distribution.h"

// Where a member was read from.
struct ProductSource {
  std::filesystem::path Path;
  std::time_t Modified = 0;  // the file's modification time
};

struct ProductFolder {
  std::vector<ProductFile> Files;      // the members found, in archive order, upper-case names
  std::vector<ProductSource> Sources;  // one for each of Files
  std::vector<std::string> Errors;     // why no distribution can be built from the folder
  std::vector<std::string> Warnings;   // what the build goes on without
};

// Reads the seven members from `folder`. A missing or unreadable folder, the missing
// members (all named in one message), a file that cannot be read and two names that
// differ only in case are errors; other files in the folder are named in a warning.
// Only regular files are read (a FIFO or a device is refused as unreadable), and files
// longer than `limit` are refused.
ProductFolder ReadProductFolder(const std::filesystem::path& folder, size_t limit);

// Refuses an output of the build that would stand in the product folder under a member's
// name in another case ("kel.hlp" beside KEL.HLP): a second KEL.HLP to DOS, which the next
// build would refuse. `role` names it: "the report".
Status CheckNotBesideMember(const ProductFolder& product, const std::string& role, const std::filesystem::path& output);
