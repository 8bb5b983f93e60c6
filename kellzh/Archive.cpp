#include "kellzh/Archive.h"

#include <fnmatch.h>

#include "kellzh/Tool.h"

namespace {

std::string Shown(const std::string& path) { return path == "-" ? "standard input" : path; }

// What the failure at the end of the listing means to a reader.
std::string FailureText(const LzhListing& listing, size_t size) {
  if (listing.Status == LzhStatus::DataTruncated && !listing.FailName.empty())
    return "cut short at offset " + std::to_string(size) + " in " + listing.FailName;
  if (listing.Status == LzhStatus::HeaderTruncated)
    return "cut short at offset " + std::to_string(size) + " in the header at offset " +
           std::to_string(listing.FailOffset);
  return std::string(LzhStatusText(listing.Status)) + " at offset " + std::to_string(listing.FailOffset);
}

}  // namespace

std::optional<OpenedArchive> OpenArchive(const std::string& path) {
  OpenedArchive archive;
  archive.Path = Shown(path);
  std::string error;
  if (!archive.File.Open(path, error)) {
    Fail(error);
    return std::nullopt;
  }
  const std::span<const uint8_t> file = archive.File.Bytes();
  archive.Listing = ListLzhArchive(file);
  const LzhListing& listing = archive.Listing;
  if (!listing.Found) {
    // A first header whose data the file cuts short: an archive, cut.
    if (listing.Status == LzhStatus::DataTruncated && !listing.FailName.empty()) {
      archive.Damaged = true;
      Fail(archive.Path + ": " + FailureText(listing, file.size()));
      return archive;
    }
    // What is wrong at the start tells most, when the file starts like an archive.
    const bool headerLike = file.size() >= 7 && file[2] == '-' && file[6] == '-';
    Fail(archive.Path + ": not an LZH archive (" +
         (headerLike && listing.Status != LzhStatus::Ok ? FailureText(listing, file.size())
                                                        : std::string("no valid member header found")) +
         ")");
    return std::nullopt;
  }
  // Before the archive may stand a program (the self-extracting kind); anything else
  // there is damage, most often to the first header.
  const bool program = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
  if (listing.Start > 0 && !program) {
    archive.Damaged = true;
    Fail(archive.Path + ": damage before the first member header: " + std::to_string(listing.Start) +
         " bytes at offset 0 that are no member header and no program");
  }
  if (listing.Status != LzhStatus::Ok) {
    archive.Damaged = true;
    Fail(archive.Path + ": " + FailureText(listing, file.size()));
  } else if (!listing.EndByte) {
    Warn(archive.Path + ": no end-of-archive byte after the last member");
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
