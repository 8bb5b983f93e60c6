#pragma once
// Where kelbuild web puts its page: the folder named is resolved once, through every link,
// and that one path is checked and then replaced. A page is made anew beside it and
// swapped in, so that a failure leaves the earlier page whole (or no folder).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/Result.h"
#include "kelbuild/Distribution.h"

// The list of what kelbuild web wrote, in the folder beside the files (sha256sum's format).
constexpr const char* WebPageManifest = ".kelbuild-web";

// The files of a page: its path in the folder -> content.
using PageContent = std::map<std::string, Bytes>;

// The folder `named` as the system finds it: absolute, every link on the way and the
// folder itself (when a link) followed, no "." or ".." left. Refused: an empty name and a
// name whose last part is "." or ".." (the folder above would be replaced).
Result<std::filesystem::path> ResolvePageFolder(const std::filesystem::path& named);

// Writes `content` and its manifest as the folder `named`. Refused whatever `force` says:
// a folder that is or holds the current folder, one of `sources` (what the page is made
// from) or a product folder (one holding the seven members). Refused unless `force`: a
// folder holding anything the manifest there does not list (a file, a link, a folder of
// the user's own, empty or not), and a path that is not a folder.
Status PutPage(const PageContent& content, const std::filesystem::path& named,
               const std::vector<std::filesystem::path>& sources, bool force);
