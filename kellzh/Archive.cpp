#include "kellzh/Archive.h"

#include <fnmatch.h>

#include <algorithm>

#include "kellzh/Tool.h"

namespace {

std::string Shown(const std::string& path) { return path == "-" ? "standard input" : path; }

// What the failure at the end of the listing means to a reader.
std::string FailureText(const LzhListing& listing, uint64_t size) {
  if (listing.Status == LzhStatus::DataTruncated && !listing.FailName.empty())
    return "cut short at offset " + std::to_string(size) + " in " + listing.FailName;
  if (listing.Status == LzhStatus::HeaderTruncated)
    return "cut short at offset " + std::to_string(size) + " in the header at offset " +
           std::to_string(listing.FailOffset);
  return std::string(LzhStatusText(listing.Status)) + " at offset " + std::to_string(listing.FailOffset);
}

// The members read through a window of the file that moves along with them.
LzhMemberReader::Fetch WindowOf(OpenedArchive& archive) {
  OpenedArchive* at = &archive;
  return [at](uint64_t offset) {
    const uint64_t size = at->File.Size();
    std::vector<uint8_t>& window = at->Window;
    const size_t wanted = size_t(std::min<uint64_t>(size - offset, LzhWindowBytes));
    if (offset < at->WindowAt || offset + wanted > at->WindowAt + window.size()) {
      window.resize(2 * LzhWindowBytes);
      window.resize(at->File.ReadAt(offset, window.data(), window.size()));
      at->WindowAt = offset;
    }
    return std::span<const uint8_t>(window).subspan(size_t(offset - at->WindowAt));
  };
}

// The first bytes of the file for the search behind a program, read only when it runs.
LzhMemberReader::Fetch SearchWindowOf(OpenedArchive& archive) {
  OpenedArchive* at = &archive;
  return [at](uint64_t) {
    at->SearchWindow.resize(size_t(std::min<uint64_t>(at->File.Size(), LzhSearchBytes + LzhWindowBytes)));
    at->SearchWindow.resize(at->File.ReadAt(0, at->SearchWindow.data(), at->SearchWindow.size()));
    return std::span<const uint8_t>(at->SearchWindow);
  };
}

// Whether the file starts as a member header does (the method's dashes in place): bytes
// before the first member are then damage, where otherwise they are a program.
bool BeginsLikeAnArchive(const OpenedArchive& archive) {
  uint8_t start[7] = {};
  return archive.File.ReadAt(0, start, sizeof start) == sizeof start && start[2] == '-' && start[6] == '-';
}

}  // namespace

std::unique_ptr<OpenedArchive> OpenArchive(const std::string& path) {
  auto opened = std::make_unique<OpenedArchive>();
  OpenedArchive& archive = *opened;
  archive.Path = Shown(path);
  if (Status open = archive.File.Open(path); !open) {
    Fail(open.Message());
    return nullptr;
  }
  archive.Members.emplace(archive.File.Size(), WindowOf(archive), SearchWindowOf(archive));
  archive.SearchWindow = {};  // not needed again
  if (!archive.Members->Listing().Found) {
    // What is wrong at the start tells most: the first Next() reads it.
    LzhMemberReader start(archive.File.Size(), WindowOf(archive));
    LzhEntry first;
    if (!start.Next(first)) {
      const LzhListing& listing = start.Listing();
      const bool headerLike = BeginsLikeAnArchive(archive);
      Fail(archive.Path + ": not an LZH archive (" +
           (headerLike && listing.Status != LzhStatus::Ok ? FailureText(listing, archive.File.Size())
                                                          : std::string("no valid member header found")) +
           ")");
      if (!archive.File.Failure().Ok()) Fail(archive.File.Failure().Message());
      return nullptr;
    }
  }
  // Before the archive may stand a program (the self-extracting kind); when the file
  // begins like a member header, what stands there is damage, most often to that header.
  if (archive.Start() > 0 && BeginsLikeAnArchive(archive)) {
    archive.Damaged = true;
    Fail(archive.Path + ": damage before the first member header: " + std::to_string(archive.Start()) +
         " bytes at offset 0 that are no member header");
  }
  return opened;
}

Result<bool> HoldsLzhArchive(const std::string& path) {
  OpenedArchive archive;
  archive.Path = path;
  TRY(archive.File.Open(path));
  if (archive.File.Size() == 0) return true;
  const LzhMemberReader reader(archive.File.Size(), WindowOf(archive), SearchWindowOf(archive));
  return reader.Listing().Found;
}

bool ForEachMember(OpenedArchive& archive, const std::vector<std::string>& patterns,
                   const std::function<void(const LzhEntry&)>& each, bool withCut) {
  std::vector<bool> used(patterns.size(), false);
  for (LzhEntry entry; archive.Members->Next(entry);) {
    bool take = patterns.empty();
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (fnmatch(patterns[i].c_str(), entry.Name.c_str(), FNM_CASEFOLD) == 0) {
        take = true;
        used[i] = true;
      }
    }
    if (take && (withCut || !entry.Cut)) each(entry);
  }
  const LzhListing& listing = archive.Members->Listing();
  if (!archive.File.Failure().Ok()) {
    // A read that failed, or a file that shrank: what the reader saw then says little.
    archive.Damaged = true;
    Fail(archive.File.Failure().Message());
  } else if (listing.Status != LzhStatus::Ok) {
    archive.Damaged = true;
    Fail(archive.Path + ": " + FailureText(listing, archive.File.Size()));
  } else if (!listing.EndByte) {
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
