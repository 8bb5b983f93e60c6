/*
 * Turns a member's name into checked parts and makes the folders they need below a root.
 * SplitMemberName comes first; its parts then go to FolderMaker, where count says how many of them
 * to use, so that a caller can leave out the file name.
 */
#include "kellzh/MemberPath.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/FileIo.h"
#include "lzh/LzhName.h"

bool SplitMemberName(const std::string& name, bool ignoreFolders, std::vector<std::string>& parts, std::string& why) {
  parts.clear();
  if (!name.empty() && name[0] == '/') {
    why = "an absolute path";
    return false;
  }
  if (name.size() >= 2 && name[1] == ':') {
    why = "a drive in the path";
    return false;
  }
  // Empty pieces are skipped: "a//b/" gives "a" and "b".
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    if (end > at) parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  // Checked before the folders are dropped, so "../x" is refused even with ignoreFolders.
  for (const std::string& part : parts) {
    if (part == "." || part == "..") {
      why = "a path through " + part;
      return false;
    }
  }
  if (parts.empty()) {
    why = "no file name";
    return false;
  }
  if (ignoreFolders) parts.erase(parts.begin(), parts.end() - 1);
  for (const std::string& part : parts) {
    // The length is tested first because the cast to uint8_t would turn 256 into 0.
    if (part.size() > 255 || !IsSafeMemberName(part.data(), static_cast<uint8_t>(part.size()))) {
      why = "not a plain DOS file name";
      return false;
    }
  }
  return true;
}

std::string FolderMaker::PathOf(const std::vector<std::string>& parts, size_t count) const {
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

bool FolderMaker::Make(const std::vector<std::string>& parts, size_t count, std::string& error) {
  // Goes down one folder at a time, so each parent stands before its child is made. The root
  // itself is neither checked nor made here.
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) {
    path += "/" + parts[i];
    if (ready_.count(path)) continue;
    struct stat info {};
    // lstat looks at the link itself, where stat would report the folder it leads to.
    if (lstat(path.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        error = "cannot make folder " + path + ": " +
                (S_ISLNK(info.st_mode) ? "a symbolic link stands there" : "a file stands there");
        return false;
      }
    } else if (errno != ENOENT || (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)) {
      error = SystemError("make folder", path, errno);
      return false;
    }
    ready_.insert(path);
  }
  return true;
}
