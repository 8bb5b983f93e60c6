#pragma once
// Opening an archive for l, v, t, x, p and a, and choosing its members by name.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kellzh/ArchiveFile.h"
#include "lzh/LzhArchive.h"

struct OpenedArchive {
  std::string Path;  // as given, for messages ("-" is standard input)
  ArchiveFile File;
  std::optional<LzhMemberReader> Members;  // read one at a time by ForEachMember
  std::vector<uint8_t> Window;             // the file's bytes from WindowAt: the headers being read
  uint64_t WindowAt = 0;
  std::vector<uint8_t> SearchWindow;  // the file's first bytes while the search for the archive reads them
  bool Damaged =
      false;  // bytes that are no archive before it, a bad header after its members, or a cut (said on stderr)
  uint64_t Start() const { return Members->Listing().Start; }
};

// Opens the archive and finds it; says on stderr what is wrong. Nothing when it cannot be
// read or holds no archive at all. The members are then read through a window of the
// file, so memory does not grow with the archive or the number of its members.
std::unique_ptr<OpenedArchive> OpenArchive(const std::string& path);

// Whether the file at path holds an LZH archive (or nothing at all); fails when it cannot
// be read.
Result<bool> HoldsLzhArchive(const std::string& path);

// Calls `each` for every member the patterns name (all for none; names or wildcards, in
// any case), in archive order, one at a time; a member whose data the file cuts short only
// with `withCut` (a listing shows it, nothing unpacks it). Then says on stderr which
// pattern matched nothing and what is wrong after the last member (setting Damaged).
// False when a pattern matched nothing.
bool ForEachMember(OpenedArchive& archive, const std::vector<std::string>& patterns,
                   const std::function<void(const LzhEntry&)>& each, bool withCut = false);
