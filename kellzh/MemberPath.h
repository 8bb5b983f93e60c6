#pragma once
// Where x writes a member: its name split into folders and a file name, each a plain DOS
// name, all inside the target folder. Absolute names, drives, "." and ".." are refused,
// and so is a folder on the way that is a symbolic link (it could lead outside).
// The whole path must be shorter than PATH_MAX: every file written can be named by it.

#include <string>
#include <vector>

#include "host/Result.h"

// The parts of the member's name ('/' between folders; empty parts dropped). With
// ignoreFolders only the last part. A failure's message is the reason it is refused.
Result<std::vector<std::string>> SplitMemberName(const std::string& name, bool ignoreFolders);

// The folders of member paths inside the target folder, made as needed. The target is
// opened once; every folder below it is opened relative to the one above it without
// following a link (and made there when missing), so a folder swapped for a symbolic
// link during the run is refused, never followed, and no write can be led outside.
class FolderMaker {
 public:
  explicit FolderMaker(std::string root) : root_(std::move(root)) {}
  FolderMaker(const FolderMaker&) = delete;
  FolderMaker& operator=(const FolderMaker&) = delete;
  ~FolderMaker();

  // Makes the target folder when missing and opens it. The target itself may be reached
  // through a link: it is the user's choice.
  Status OpenRoot();
  // Refuses a member path too long for the system, before anything is made for it.
  Status CheckLength(const std::vector<std::string>& parts) const;
  // The folder root/parts[0]/.../parts[count-1], made where missing: a descriptor that
  // stays open until the next call (the FolderMaker closes it).
  Result<int> Make(const std::vector<std::string>& parts, size_t count);
  // The target folder, once open.
  int Root() const { return rootFd_; }
  // The path of the parts inside root, for messages.
  std::string PathOf(const std::vector<std::string>& parts, size_t count) const;

 private:
  std::string root_;
  int rootFd_ = -1;
  // The folder Make() gave last, kept for the members that follow in it.
  std::vector<std::string> lastParts_;
  int lastFd_ = -1;
};
