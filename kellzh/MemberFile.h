#pragma once
// The file x writes a member to. A new file is created in its place (never through a
// link: nothing may stand there) and removed again when the member fails; a file that
// stands there is replaced through a temporary file renamed over it, so it is never
// written through either. Either way the member's stamp is set on the file itself.

#include <ctime>
#include <optional>
#include <string>

#include "host/FileIo.h"

class MemberFile {
 public:
  MemberFile() = default;
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile();

  // `replacing`: a file stands at target (and may be replaced).
  Status Open(const std::string& target, bool replacing);
  Status Write(const void* data, size_t size);
  // Stamps (when there is a stamp), flushes to disk when asked, and puts the file in place.
  Status Commit(std::optional<std::time_t> stamp, bool flush);

 private:
  std::string target_;
  OutputFile replacement_;
  bool replacing_ = false;
  int fd_ = -1;  // the new file, while being written
};
