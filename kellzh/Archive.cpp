#include "kellzh/Archive.h"

#include <fnmatch.h>

#include <algorithm>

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

// Reads the members through a window of the file that moves along with them.
void ReadThroughWindow(OpenedArchive& archive) {
  OpenedArchive* at = &archive;
  archive.Members.emplace(*archive.Members, [at](size_t offset) {
    std::vector<uint8_t>& window = at->Window;
    const size_t size = at->File.Bytes().size();
    const size_t wanted = std::min(size - offset, LzhWindowBytes);
    if (offset < at->WindowAt || offset + wanted > at->WindowAt + window.size()) {
      window.resize(2 * LzhWindowBytes);
      window.resize(at->File.ReadAt(offset, window.data(), window.size()));
      at->WindowAt = offset;
    }
    return std::span<const uint8_t>(window).subspan(offset - at->WindowAt);
  });
  // What the search read of the mapping is not needed again.
  archive.File.Release(0, archive.File.Bytes().size());
}

}  // namespace

std::unique_ptr<OpenedArchive> OpenArchive(const std::string& path) {
  auto opened = std::make_unique<OpenedArchive>();
  OpenedArchive& archive = *opened;
  archive.Path = Shown(path);
  std::string error;
  if (!archive.File.Open(path, error)) {
    Fail(error);
    return nullptr;
  }
  const std::span<const uint8_t> file = archive.File.Bytes();
  archive.Members.emplace(file);
  if (!archive.Members->Listing().Found) {
    // What is wrong at the start tells most: the first Next() reads it.
    LzhMemberReader start(file);
    LzhEntry first;
    if (start.Next(first)) {  // a header of a method the search does not look for
      ReadThroughWindow(archive);
      return opened;
    }
    const LzhListing& listing = start.Listing();
    // A first header whose data the file cuts short: an archive, cut.
    if (listing.Status == LzhStatus::DataTruncated && !listing.FailName.empty()) {
      archive.Damaged = archive.FailureSaid = true;
      Fail(archive.Path + ": " + FailureText(listing, file.size()));
      ReadThroughWindow(archive);
      return opened;
    }
    const bool headerLike = file.size() >= 7 && file[2] == '-' && file[6] == '-';
    Fail(archive.Path + ": not an LZH archive (" +
         (headerLike && listing.Status != LzhStatus::Ok ? FailureText(listing, file.size())
                                                        : std::string("no valid member header found")) +
         ")");
    return nullptr;
  }
  // Before the archive may stand a program (the self-extracting kind); anything else
  // there is damage, most often to the first header.
  const bool program = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
  if (archive.Start() > 0 && !program) {
    archive.Damaged = true;
    Fail(archive.Path + ": damage before the first member header: " + std::to_string(archive.Start()) +
         " bytes at offset 0 that are no member header and no program");
  }
  ReadThroughWindow(archive);
  return opened;
}

bool ForEachMember(OpenedArchive& archive, const std::vector<std::string>& patterns,
                   const std::function<void(const LzhEntry&)>& each) {
  std::vector<bool> used(patterns.size(), false);
  for (LzhEntry entry; archive.Members->Next(entry);) {
    bool take = patterns.empty();
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (fnmatch(patterns[i].c_str(), entry.Name.c_str(), FNM_CASEFOLD) == 0) {
        take = true;
        used[i] = true;
      }
    }
    if (take) each(entry);
  }
  const LzhListing& listing = archive.Members->Listing();
  if (listing.Status != LzhStatus::Ok && !archive.FailureSaid) {
    archive.Damaged = true;
    Fail(archive.Path + ": " + FailureText(listing, archive.File.Bytes().size()));
  } else if (listing.Status == LzhStatus::Ok && !listing.EndByte) {
    Warn(archive.Path + ": no end-of-archive byte after the last member");
  }
  bool matched = true;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (!used[i]) {
      Fail(patterns[i] + ": no such member");
      matched = false;
    }
  }
  return matched;
}
