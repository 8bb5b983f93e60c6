#pragma once
// Opening an archive for l, v, t, x, p and a, and choosing its members by name.

#include <optional>
#include <string>
#include <vector>

#include "kellzh/MappedFile.h"
#include "lzh/LzhArchive.h"

struct OpenedArchive {
  std::string Path;  // as given, for messages ("-" is standard input)
  MappedFile File;
  LzhListing Listing;
  bool Damaged = false;  // bytes that are no archive before it, a bad header after the listed members, or a cut (said on stderr)
};

// Maps and lists the archive; says on stderr what is wrong. Nothing when it cannot be
// read or holds no archive at all.
std::optional<OpenedArchive> OpenArchive(const std::string& path);

// The members named by the patterns (all for none), in archive order. A pattern that
// matches nothing is said on stderr and counted in `unmatched`.
std::vector<const LzhEntry*> SelectMembers(const LzhListing& listing, const std::vector<std::string>& patterns,
                                           int& unmatched);
