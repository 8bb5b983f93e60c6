/*
 * Turns a member's name into checked parts, and the folders among them into an open descriptor.
 * SplitMemberName judges the text alone; FolderMaker then walks the disk one part at a time from
 * the root's descriptor. OpenRoot has to succeed before Make, which starts from that descriptor
 * and keeps the last folder open for the next member.
 */
#include "kellzh/MemberPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

#include "host/FileIo.h"
#include "lzh/LzhName.h"

Result<std::vector<std::string>> SplitMemberName(const std::string& name, bool ignoreFolders) {
  if (!name.empty() && name[0] == '/') return Status::Failed("an absolute path");
  if (name.size() >= 2 && name[1] == ':') return Status::Failed("a drive in the path");
  std::vector<std::string> parts;
  // "A//B/" gives A and B: the empty pieces between the slashes and after the last one fail end >
  // at.
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    if (end > at) parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  // Checked before folders are dropped, so "../X" is refused even with ignoreFolders.
  for (const std::string& part : parts)
    if (part == "." || part == "..") return Status::Failed("a path through " + part);
  if (parts.empty()) return Status::Failed("no file name");
  if (ignoreFolders) parts.erase(parts.begin(), parts.end() - 1);
  // The length is tested first because the cast to uint8_t would turn 256 into 0.
  for (const std::string& part : parts)
    if (part.size() > 255 || !IsSafeMemberName(part.data(), static_cast<uint8_t>(part.size())))
      return Status::Failed("not a plain DOS file name");
  return parts;
}

std::string FolderMaker::PathOf(const std::vector<std::string>& parts, size_t count) const {
  std::string path = root_;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

FolderMaker::~FolderMaker() {
  if (lastFd_ >= 0) ::close(lastFd_);
  if (rootFd_ >= 0) ::close(rootFd_);
}

Status FolderMaker::OpenRoot() {
  std::error_code failure;
  std::filesystem::create_directories(root_, failure);
  // The result of create_directories is not looked at: this open decides. O_PATH suffices, as the
  // descriptor only serves as the starting point for the *at calls.
  rootFd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ >= 0) return Status::Done();
  struct stat info {};
  if (errno == ENOTDIR && ::stat(root_.c_str(), &info) == 0)
    return Status::Failed("cannot extract into " + root_ + ": not a directory");
  return SystemFailure("extract into", root_, errno);
}

namespace {

// Opens the folder `name` in the folder open as `parent`, never through a link.
int OpenFolderIn(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

Status FolderMaker::CheckLength(const std::vector<std::string>& parts) const {
  const std::string path = PathOf(parts, parts.size());
  // PATH_MAX counts the closing 0, hence "less than" here and the 1 taken off in the message.
  if (path.size() < PATH_MAX) return Status::Done();
  return Status::Failed("cannot write " + path.substr(0, 60) + "...: the path is " + std::to_string(path.size()) +
                        " bytes long, the system takes at most " + std::to_string(PATH_MAX - 1));
}

Result<int> FolderMaker::Make(const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return rootFd_;
  // Both ranges are given with their ends, so lengths must match too: A does not pass for A/B.
  if (lastFd_ >= 0 && std::equal(parts.begin(), parts.begin() + long(count), lastParts_.begin(), lastParts_.end()))
    return lastFd_;
  if (lastFd_ >= 0) ::close(lastFd_);
  // If the walk below fails, no closed descriptor is left to be handed out or closed again;
  // lastParts_ counts only while lastFd_ is open.
  lastFd_ = -1;
  int at = rootFd_;
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = parts[i];
    int next = OpenFolderIn(at, name);
    if (next < 0 && errno == ENOENT) {
      // EEXIST means that someone else made it meanwhile; the second open still refuses it if it
      // is a link or a file.
      if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
        const int why = errno;
        if (at != rootFd_) ::close(at);
        return SystemFailure("make folder", PathOf(parts, i + 1), why);
      }
      next = OpenFolderIn(at, name);
    }
    if (next < 0) {
      // Kept before fstatat and close can overwrite errno.
      const int why = errno;
      struct stat info {};
      const bool there = ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
      if (at != rootFd_) ::close(at);
      if (there && (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)))
        return Status::Failed("cannot make folder " + PathOf(parts, i + 1) + ": " +
                              (S_ISLNK(info.st_mode) ? "a symbolic link stands there" : "a file stands there"));
      return SystemFailure("open folder", PathOf(parts, i + 1), why);
    }
    // Each folder on the way is closed once the next one is open; the root stays open for later
    // calls.
    if (at != rootFd_) ::close(at);
    at = next;
  }
  lastFd_ = at;
  lastParts_.assign(parts.begin(), parts.begin() + long(count));
  return lastFd_;
}
