#pragma once
// The file x writes a member to: a new file under a temporary name in the member's
// folder, reached through the folder's descriptor (never by a path that a link could
// lead elsewhere). It takes the member's name only when whole and checked, stamped
// before: renamed over what stands there when that may be replaced, else only into a
// place where nothing stands. Dropped without Commit() (a failed member) it is removed,
// and so it is when a signal ends the run (kellzh/Interruption.h): nothing cut short
// ever stands under a member's name.

#include <ctime>
#include <optional>
#include <string>

#include "host/Result.h"

class MemberFile {
 public:
  MemberFile() = default;
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile();

  // Creates the temporary file for `name` in the folder open as `folder`; `path` names
  // the member's file in messages.
  Status Open(int folder, const std::string& name, const std::string& path);
  Status Write(const void* data, size_t size);
  // Stamps (when there is a stamp), flushes to disk when asked, and puts the file in
  // place: over what stands there with `replace`, else only where nothing stands.
  Status Commit(std::optional<std::time_t> stamp, bool flush, bool replace);

 private:
  // Removes the temporary file.
  void Remove();

  int folder_ = -1;
  std::string name_, path_, temporary_;
  int fd_ = -1;  // the temporary file, while being written
};
