#include "kelbuild/WebPageFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>

#include "host/FileIo.h"
#include "host/Printable.h"
#include "host/Sha256.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t ManifestLimit = size_t(1) << 20, ListedFileLimit = size_t(64) << 20;

// A path for a message: bytes a terminal would act on shown as \xNN.
std::string Shown(const fs::path& path) { return Printable(path.string()); }

Status Failure(const std::string& doing, const fs::path& path, int error) {
  return Status::Failed("cannot " + doing + " " + Shown(path) + ": " + std::strerror(error));
}

// The path with every link in it followed; nothing (and errno set) when a part is missing.
std::optional<fs::path> Real(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  fs::path result = real;
  ::free(real);
  return result;
}

// Whether `inner` is `outer` or lies below it; both real paths.
bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

std::string Upper(std::string name) {
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The manifest's lines, "HASH  PATH", as sha256sum prints them.
std::string Manifest(const PageContent& content) {
  std::string text;
  for (const auto& [path, bytes] : content) text += Sha256Hex(bytes.data(), bytes.size()) + "  " + path + "\n";
  return text;
}

// What the manifest in `folder` lists: path -> hash. Nothing when there is none, or when
// it is not a regular file of its own (a link to another file proves nothing).
std::map<std::string, std::string> Listed(const fs::path& folder) {
  std::map<std::string, std::string> listed;
  const fs::path path = folder / WebPageManifest;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return listed;
  if (const Result<FileBytes> manifest = ReadFile(path, ManifestLimit)) {
    const std::string text(manifest->begin(), manifest->end());
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      if (end - at > 66 && text.compare(at + 64, 2, "  ") == 0)
        listed[text.substr(at + 66, end - at - 66)] = text.substr(at, 64);
  }
  return listed;
}

// What stands in a folder that is to be replaced, beyond the page the manifest there lists.
struct Contents {
  std::vector<std::string> Strangers;    // paths in the folder; a folder's ends in '/'
  std::vector<fs::path> ProductFolders;  // folders holding all seven members
  Status Looked;
};

Contents LookInto(const fs::path& folder) {
  Contents found;
  const std::map<std::string, std::string> listed = Listed(folder);
  std::set<std::string> listedFolders;  // the folders on the way to a listed file
  for (const auto& entry : listed)
    for (size_t slash = entry.first.find('/'); slash != std::string::npos; slash = entry.first.find('/', slash + 1))
      listedFolders.insert(entry.first.substr(0, slash));
  std::map<fs::path, std::set<std::string>> members;  // folder -> the members' names it holds
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& at = it->path();
    const std::string path = at.lexically_relative(folder).generic_string();
    const std::string upper = Upper(at.filename().string());
    for (const char* member : ProductMembers)
      if (upper == member) members[at.parent_path()].insert(upper);
    std::error_code kind;
    const bool link = it->is_symlink(kind);
    if (!link && it->is_directory(kind)) {
      if (!listedFolders.count(path)) found.Strangers.push_back(path + "/");
      continue;
    }
    bool ours = false;
    if (!link && it->is_regular_file(kind)) {
      const auto entry = listed.find(path);
      if (path == WebPageManifest) {
        ours = true;
      } else if (entry != listed.end()) {
        if (const Result<FileBytes> bytes = ReadFile(at, ListedFileLimit))
          ours = Sha256Hex(bytes->data(), bytes->size()) == entry->second;
      }
    }
    if (!ours) found.Strangers.push_back(path);
  }
  if (error) found.Looked = Failure("look into", folder, error.value());
  for (const auto& [at, names] : members)
    if (names.size() == std::size(ProductMembers)) found.ProductFolders.push_back(at);
  return found;
}

// Why the page may never replace `target`, whatever --force says.
Status Guard(const fs::path& target, const std::string& name, const std::vector<fs::path>& sources) {
  if (const std::optional<fs::path> here = Real(".")) {
    if (*here == target) return Status::Failed(name + " is the folder kelbuild web runs in");
    if (Within(*here, target))
      return Status::Failed(name + " holds " + Shown(*here) + ", the folder kelbuild web runs in");
  }
  for (const fs::path& source : sources)
    if (const std::optional<fs::path> real = Real(source); real && Within(*real, target))
      return Status::Failed(name + (*real == target ? " is " : " holds ") + Shown(source) +
                            ", which the page is made from");
  return Status::Done();
}

// Why `target`, as it stands, may not be replaced.
Status CheckContents(const fs::path& target, const std::string& name, bool force) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return Status::Done();  // nothing there yet
  if (!S_ISDIR(info.st_mode)) return force ? Status::Done() : Status::Failed(name + " exists and is not a folder");
  const Contents found = LookInto(target);
  if (!found.Looked) return found.Looked;
  if (!found.ProductFolders.empty())
    return Status::Failed(name + " holds the product folder " + Shown(found.ProductFolders[0]) +
                          " (all seven members of a distribution): a page never replaces it");
  if (force || found.Strangers.empty()) return Status::Done();
  std::string names;
  for (size_t i = 0; i < found.Strangers.size() && i < 3; ++i) names += (i ? ", " : "") + Printable(found.Strangers[i]);
  if (found.Strangers.size() > 3) names += " and " + std::to_string(found.Strangers.size() - 3) + " more";
  return Status::Failed(name + " holds files kelbuild web did not write (" + names + "); --force replaces the folder");
}

// A message about a file of the folder `stage` as one about the same file in `target`.
Status InTarget(const Status& status, const fs::path& stage, const fs::path& target) {
  std::string message = status.Message();
  const std::string from = stage.string(), to = Shown(target);
  for (size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
    message.replace(at, from.size(), to);
  return Status::Failed(message);
}

// Writes the files into a new folder `stage` beside `target`; on failure removes it again.
Status WriteStage(const fs::path& stage, const fs::path& target, const PageContent& content) {
  std::error_code ec;
  fs::remove_all(stage, ec);
  if (::mkdir(stage.c_str(), 0777) != 0)
    return Status::Failed("cannot write the page into " + Shown(target) + " (it is made in " +
                          Shown(stage.parent_path()) + " first): " + std::strerror(errno));
  Status status;
  for (const auto& [path, bytes] : content) {
    if (const fs::path folder = (stage / path).parent_path(); folder != stage) {
      fs::create_directories(folder, ec);
      if (ec) status = Failure("make", folder, ec.value());
    }
    if (status) status = WriteFile(stage / path, bytes);
    if (!status) break;
  }
  if (status) status = WriteFile(stage / WebPageManifest, Manifest(content));
  if (status) return status;
  fs::remove_all(stage, ec);
  return InTarget(status, stage, target);
}

// Puts the folder `stage` where `target` is: swapped with the old page in one step where
// the file system can (the old one is then removed), else the old page moved aside first.
Status Swap(const fs::path& stage, const fs::path& target, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) {
    if (::rename(stage.c_str(), target.c_str()) == 0) return Status::Done();
  } else if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(stage, ec);
    return Status::Done();
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    if (::rename(target.c_str(), aside.c_str()) == 0) {
      if (::rename(stage.c_str(), target.c_str()) == 0) {
        fs::remove_all(aside, ec);
        return Status::Done();
      }
      const int error = errno;
      (void)::rename(aside.c_str(), target.c_str());
      errno = error;
    }
  }
  const Status failed = Failure("put the page in place at", target, errno);
  fs::remove_all(stage, ec);
  return failed;
}

}  // namespace

Result<fs::path> ResolvePageFolder(const fs::path& named) {
  std::string text = named.string();
  if (text.empty()) return Status::Failed("no folder is named for the page");
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path given = text;
  if (!given.has_filename()) return fs::path("/");
  const fs::path last = given.filename();
  if (last == "." || last == "..")
    return Status::Failed(Shown(named) + " ends in " + last.string() +
                          ", which names another folder than its own: " + "name the page's folder itself");
  // The folders on the way: the part that exists, with every link followed, and below it
  // the folders still to be made, which must be plain names.
  std::vector<fs::path> toMake;
  fs::path existing = given.has_parent_path() ? given.parent_path() : fs::path(".");
  std::optional<fs::path> real;
  while (!(real = Real(existing))) {
    const int error = errno;
    const fs::path part = existing.filename();
    if (error != ENOENT || part.empty() || part == "." || part == "..") return Failure("find", existing, error);
    toMake.push_back(part);
    existing = existing.has_parent_path() ? existing.parent_path() : fs::path(".");
  }
  fs::path resolved = *real;
  for (auto part = toMake.rbegin(); part != toMake.rend(); ++part) resolved /= *part;
  resolved /= last;
  // A link standing for the folder is followed too; a broken one is refused later as no folder.
  struct stat info {};
  if (toMake.empty() && ::lstat(resolved.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    if (const std::optional<fs::path> target = Real(resolved)) resolved = *target;
  return resolved;
}

Status PutPage(const PageContent& content, const fs::path& named, const std::vector<fs::path>& sources, bool force) {
  const std::string refusing = "refusing to write the page: ";
  const Result<fs::path> resolved = ResolvePageFolder(named);
  if (!resolved) return resolved.AsStatus().Prefixed(refusing);
  const fs::path& target = *resolved;
  // The name as given, and where it leads when that is not plain from the name.
  std::error_code ec;
  std::string name = Shown(named);
  if (fs::absolute(named, ec).lexically_normal() != target && fs::absolute(named, ec).lexically_normal() != target / "")
    name += " (" + Shown(target) + ")";
  if (Status guard = Guard(target, name, sources); !guard) return guard.Prefixed(refusing);
  if (Status usable = CheckContents(target, name, force); !usable) return usable.Prefixed(refusing);

  // The new folder, and the old one's place while they are swapped, beside the target.
  const fs::path folder = target.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return Failure("make the folder", folder, ec.value());
  const std::string base = "." + target.filename().string() + "." + std::to_string(::getpid());
  const fs::path stage = folder / (base + ".new"), aside = folder / (base + ".old");
  TRY(WriteStage(stage, target, content));
  return Swap(stage, target, aside);
}
