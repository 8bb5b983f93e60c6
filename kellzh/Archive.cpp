#include "kellzh/Archive.h"

#include <fnmatch.h>

#include "kellzh/Tool.h"

std::optional<OpenedArchive> OpenArchive(const std::string& path) {
  OpenedArchive archive;
  archive.Path = path;
  std::string error;
  if (!ReadWholeFile(path, archive.File, error)) {
    Fail(error);
    return std::nullopt;
  }
  archive.Listing = ListLzhArchive(archive.File);
  const LzhListing& listing = archive.Listing;
  if (!listing.Found) {
    // What is wrong at the start tells most, when the file starts like an archive.
    const bool headerLike = archive.File.size() >= 7 && archive.File[2] == '-' && archive.File[6] == '-';
    Fail(path + ": not an LZH archive (" +
         (headerLike && listing.Status != LzhStatus::Ok ? std::string(LzhStatusText(listing.Status)) + " at offset 0"
                                                        : std::string("no valid member header found")) +
         ")");
    return std::nullopt;
  }
  if (listing.Status != LzhStatus::Ok) {
    archive.Damaged = true;
    Fail(path + ": " + LzhStatusText(listing.Status) + " at offset " + std::to_string(listing.FailOffset));
  } else if (!listing.EndByte) {
    Warn(path + ": no end-of-archive byte after the last member");
  }
  return archive;
}

std::vector<const LzhEntry*> SelectMembers(const LzhListing& listing, const std::vector<std::string>& patterns,
                                           int& unmatched) {
  std::vector<const LzhEntry*> chosen;
  std::vector<bool> used(patterns.size(), false);
  for (const LzhEntry& entry : listing.Entries) {
    bool take = patterns.empty();
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (fnmatch(patterns[i].c_str(), entry.Name.c_str(), FNM_CASEFOLD) == 0) {
        take = true;
        used[i] = true;
      }
    }
    if (take) chosen.push_back(&entry);
  }
  unmatched = 0;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (!used[i]) {
      Fail(patterns[i] + ": no such member");
      ++unmatched;
    }
  }
  return chosen;
}
