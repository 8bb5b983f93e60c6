/*
 * Finds the data folder from the running program's own link, so the current directory plays no
 * part.
 */
#include "kelbuild/DataFolder.h"

#include <system_error>

namespace fs = std::filesystem;

Result<fs::path> KelvaneDataFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return Status::Failed("cannot find kelbuild's own program (/proc/self/exe): " + error.message());
  const fs::path folder = (program.parent_path().parent_path() / "share" / "kelvane").lexically_normal();
  // With an error_code, a failed lookup gives false instead of an exception and ends in the same
  // message as a missing folder.
  if (!fs::is_directory(folder, error))
    return Status::Failed("kelbuild's data folder " + folder.string() +
                          " is missing: it lies in share/kelvane beside the folder of the kelbuild program "
                          "(cmake --install puts it there)");
  return folder;
}
