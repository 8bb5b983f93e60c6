// libFuzzer target: the host's archive reader (headers of levels 0 to 3, found behind a
// program or at the start) listing arbitrary bytes and unpacking every member, as kellzh
// and kelbuild do. Checks what every caller relies on besides the sanitizers' findings.

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "lzh/LzhArchive.h"
#include "lzh/LzhMemberHeader.h"

namespace {

// The quick check used by the search refuses nothing the full parse takes, and agrees with
// it on the sizes.
void CheckAgreesWithParse(std::span<const uint8_t> file) {
  LzhExtensionEnds ends(file);
  const size_t tries = file.size() < 512 ? file.size() : 512;
  for (size_t i = 0; i < tries; ++i) {
    LzhMemberHeader full, quick;
    const LzhStatus parsed = ParseLzhMemberHeader(file.subspan(i), full);
    const LzhStatus checked = CheckLzhMemberHeader(file, i, ends, quick);
    if (parsed == LzhStatus::Ok && checked != LzhStatus::Ok) __builtin_trap();
    // Sizes from extension 42h are the full parse's alone.
    if (parsed == LzhStatus::Ok &&
        (full.HeaderBytes != quick.HeaderBytes || (!full.WideSizes && full.PackedSize != quick.PackedSize)))
      __builtin_trap();
  }
}

// A reader that sees only a window of the file at a time (as kellzh reads) finds the same
// members and ends the same way, but for a header longer than any it takes, which it may
// call a bad size instead of cut short.
void WindowAgreesWithWhole(std::span<const uint8_t> file, const LzhListing& whole) {
  // The search asks for its own larger window at offset 0, as kellzh gives it.
  LzhMemberReader windowed(file.size(), [file](uint64_t offset) {
    const size_t reach = offset == 0 ? LzhSearchBytes + LzhWindowBytes : LzhWindowBytes;
    return file.subspan(offset, std::min<size_t>(file.size() - offset, reach));
  });
  size_t k = 0;
  for (LzhEntry entry; windowed.Next(entry);) {
    if (entry.Cut) break;  // the last member read: whole listings leave it out
    if (k >= whole.Entries.size() || entry.Offset != whole.Entries[k].Offset || entry.Name != whole.Entries[k].Name)
      __builtin_trap();
    ++k;
  }
  const LzhListing& seen = windowed.Listing();
  if (k != whole.Entries.size() || seen.EndByte != whole.EndByte) __builtin_trap();
  if (seen.Status != whole.Status &&
      !(seen.Status == LzhStatus::BadHeaderSize && whole.Status == LzhStatus::HeaderTruncated))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::span<const uint8_t> file(data, size);
  CheckAgreesWithParse(file);
  const LzhListing listing = ListLzhArchive(file);
  WindowAgreesWithWhole(file, listing);
  size_t previous = 0;
  std::vector<uint8_t> unpacked;
  for (size_t k = 0; k < listing.Entries.size(); ++k) {
    const LzhEntry& entry = listing.Entries[k];
    // Members lie one after another, each whole inside the file.
    if (k > 0 && entry.Offset <= previous) __builtin_trap();
    if (entry.Cut || entry.DataOffset + entry.PackedSize > size) __builtin_trap();
    if (entry.Header.NameLength > LzhMaxNameLength || entry.Header.Name[entry.Header.NameLength] != 0) __builtin_trap();
    previous = entry.Offset;
    // Cap the output so one input cannot run for long.
    if (entry.UnpackedSize > (1u << 22)) continue;
    const LzhStatus status = ExtractLzhEntry(file, entry, unpacked);
    if (status == LzhStatus::Ok && unpacked.size() != entry.UnpackedSize) __builtin_trap();
    if (unpacked.size() > entry.UnpackedSize) __builtin_trap();
  }
  if (listing.Found && listing.Start + 22 > size) __builtin_trap();
  return 0;
}
