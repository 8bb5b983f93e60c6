#pragma once
// Where x writes a member: its name split into folders and a file name, each a plain DOS
// name, all inside the target folder. Absolute names, drives, "." and ".." are refused,
// and so is a folder on the way that is a symbolic link (it could lead outside).

#include <set>
#include <string>
#include <vector>

// The parts of the member's name ('/' between folders; empty parts dropped). With
// ignoreFolders only the last part. False with the reason in `why`.
bool SplitMemberName(const std::string& name, bool ignoreFolders, std::vector<std::string>& parts, std::string& why);

// Makes the folders of a member path inside `root` as needed, each checked to be a real
// folder; remembers what it made or checked.
class FolderMaker {
 public:
  explicit FolderMaker(std::string root) : root_(std::move(root)) {}
  // Makes root/parts[0]/.../parts[count-1]; false with the reason in `error`.
  bool Make(const std::vector<std::string>& parts, size_t count, std::string& error);
  // The path of the parts inside root.
  std::string PathOf(const std::vector<std::string>& parts, size_t count) const;

 private:
  std::string root_;
  std::set<std::string> ready_;
};
