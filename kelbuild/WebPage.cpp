/*
 * Gathers the files of the browser page in memory and describes the distribution file in JSON for
 * it. WriteWebPage reads each source into one map keyed by the path in the page, then has
 * WebPageFacts work from the bytes in that map, so the facts fit exactly what is shipped. PutPage
 * gets the map only after every step has succeeded; a failure before that leaves the output folder
 * untouched.
 */
#include "kelbuild/WebPage.h"

#include <algorithm>
#include <cstddef>

#include "host/FileIo.h"
#include "host/Sha256.h"
#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"
#include "layout/DistributionLayout.h"

namespace fs = std::filesystem;

namespace {

// What the page copies from the emulators package: the loader, the DOSBox worker and its module.
constexpr const char* EmulatorFiles[] = {"emulators.js", "wdosbox.js", "wdosbox.wasm"};
constexpr const char* PageFiles[] = {"index.html", "kelvane.js"};
constexpr size_t CopyLimit = size_t(64) << 20;

// std::to_string widens each byte to int, so values come out as numbers, not characters: the bytes
// 7 and 15 give [7, 15], and a count of 0 gives [].
std::string List(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(bytes[i]);
  return "[" + text + "]";
}

}  // namespace

std::string WebPageFacts(const Bytes& dist, const std::string& name, uintmax_t helperSize, uintmax_t emulatorBytes) {
  const Verified verified = VerifyDistribution(dist);
  // The empty string is the failure signal that WriteWebPage tests for; the offsets used below
  // come from the report of a file found sound.
  if (!verified.Sound()) return {};
  const DistributionReport& report = verified.Report;
  // The marker offsets name the marker's first text character; the configuration block follows it.
  const size_t block = BlockMarkerSize - 1;
  // Both are distances from a marker offset, not file positions. Added to MainMarkerOffset they
  // give places in KEL.EXE, added to SelfMarkerOffset places in the distribution file itself.
  const size_t marker = block + offsetof(ConfigBlockData, MarkerOffset),
               colours = block + offsetof(ConfigBlockData, ColourTable);
  std::string members;
  bool standIn = false;
  for (const LzhEntry& entry : ListLzhArchive(dist).Entries) {
    Bytes kel;
    // The name is tested first, so no other member is unpacked. Without a KEL.EXE, or when it does
    // not unpack, standIn stays false.
    if (std::string(entry.Header.Name) == "KEL.EXE" && ExtractLzhEntry(dist, entry, kel) == LzhStatus::Ok)
      standIn = std::equal(StandInKelProductData, StandInKelProductData + ProductDataSize,
                           kel.begin() + layout::ConfigBlockAt(layout::MarkerAt(report.MainMarkerOffset)));
    members += std::string(members.empty() ? "" : ",\n") + "    {\"name\": \"" + entry.Header.Name +
               "\", \"date\": " + std::to_string(entry.Header.Date) +
               ", \"time\": " + std::to_string(entry.Header.Time) + "}";
  }
  // The product data is printable ASCII as the build takes it; a foreign file's other
  // bytes are shown as dots, as the report shows them.
  std::string productData;
  for (const uint8_t c : report.ProductData)
    productData +=
        c == '"' || c == '\\' ? std::string("\\") + char(c) : std::string(1, c >= 0x20 && c <= 0x7E ? char(c) : '.');
  // Each field brings its own leading comma, so it can only follow an earlier value: field("size",
  // 10) gives a comma, a new line and "size": 10.
  const auto field = [](const char* key, uintmax_t value) {
    return std::string(",\n  \"") + key + "\": " + std::to_string(value);
  };
  // The name goes in as it stands, without escaping, so it must hold no quote or backslash.
  return "{\n  \"file\": \"" + name + "\"" + field("size", dist.size()) + ",\n  \"sha256\": \"" +
         Sha256Hex(dist.data(), dist.size()) + "\",\n  \"members\": [\n" + members + "\n  ]" +
         field("mainMarkerOffset", report.MainMarkerOffset) +
         field("kelMarkerOffsetAt", report.MainMarkerOffset + marker) +
         field("selfMarkerOffsetAt", report.SelfMarkerOffset + marker) +
         field("colourOffset", report.MainMarkerOffset + colours) +
         ",\n  \"shippedColours\": " + List(dist.data() + report.SelfMarkerOffset + colours, ColourCount) +
         ",\n  \"productData\": \"" + productData + "\",\n  \"standIn\": " + (standIn ? "true" : "false") +
         field("helperSize", helperSize) + field("emulatorBytes", emulatorBytes) + "\n}\n";
}

Status WriteWebPage(const fs::path& dist, const fs::path& outDir, const WebPageSources& from, bool force) {
  PageContent content;
  // An entry appears in the map only when its file was read; the status carries any failure to the
  // caller.
  const auto copy = [&content](const fs::path& source, const std::string& path, size_t limit = CopyLimit) {
    Result<FileBytes> bytes = ReadFile(source, limit);
    if (bytes) content[path] = std::move(*bytes);
    return bytes.AsStatus();
  };
  TRY(copy(dist, "KELSW.EXE", size_t(16) << 20));
  // Looked for before copying, so that a missing package is reported with the way to get it.
  for (const char* file : EmulatorFiles)
    if (!fs::exists(from.EmulatorsDir / file))
      return Status::Failed("no " + (from.EmulatorsDir / file).string() +
                            " (the npm packages: run scripts/setup demo)");
  if (!fs::exists(from.Helper))
    return Status::Failed("no " + from.Helper.string() + " (it is built from web/CtrlBreak.asm with nasm)");
  // From here on a failed status makes the later copies skip themselves, so the first failure is
  // the one returned.
  Status status = copy(from.Helper, "CTRLBRK.COM");
  for (const char* file : PageFiles)
    if (status) status = copy(from.PageDir / file, file);
  for (const char* file : EmulatorFiles)
    if (status) status = copy(from.EmulatorsDir / file, std::string("emulators/") + file);
  // The emulators package's licence travels with its files (the data folder keeps it beside them).
  if (status && fs::exists(from.EmulatorsDir / "LICENSE"))
    status = copy(from.EmulatorsDir / "LICENSE", "emulators/LICENSE");
  // What the page ships from others, and where its source is (NOTICES).
  if (status && fs::exists(from.PageDir / "NOTICES.txt")) status = copy(from.PageDir / "NOTICES.txt", "NOTICES.txt");
  if (!status) return status;
  // Every key read here was filled by a copy that succeeded, so none is newly made by the lookup.
  // The last sum counts the worker and its module, without emulators.js.
  const std::string facts =
      WebPageFacts(content["KELSW.EXE"], "KELSW.EXE", content["CTRLBRK.COM"].size(),
                   content["emulators/wdosbox.js"].size() + content["emulators/wdosbox.wasm"].size());
  if (facts.empty())
    return Status::Failed(dist.string() + " is not a sound distribution file (kelbuild verify says why)");
  content["kelsw.json"] = Bytes(facts.begin(), facts.end());

  // The sources go along so that PutPage can refuse an output folder that is or holds one of them.
  return PutPage(content, outDir, {dist, from.PageDir, from.EmulatorsDir, from.Helper}, force);
}
