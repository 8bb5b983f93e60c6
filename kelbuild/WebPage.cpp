#include "kelbuild/WebPage.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <vector>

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

std::string List(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(bytes[i]);
  return "[" + text + "]";
}

// The files of the page: its path in the folder -> content.
using PageContent = std::map<std::string, Bytes>;

// The manifest's lines, "HASH  PATH", as sha256sum prints them.
std::string Manifest(const PageContent& content) {
  std::string text;
  for (const auto& [path, bytes] : content) text += Sha256Hex(bytes.data(), bytes.size()) + "  " + path + "\n";
  return text;
}

// Why outDir may not be replaced, or an empty text: it is not a folder, or it holds a file
// that the manifest there does not list with that content.
Status Foreign(const fs::path& outDir) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(outDir, ec);
  if (!fs::exists(status)) return Status::Done();
  if (!fs::is_directory(status)) return Status::Failed(outDir.string() + " exists and is not a folder");
  std::map<std::string, std::string> listed;  // path -> hash
  if (const Result<FileBytes> manifest = ReadFile(outDir / WebPageManifest, size_t(1) << 20)) {
    const std::string text(manifest->begin(), manifest->end());
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      if (end - at > 66 && text.compare(at + 64, 2, "  ") == 0) listed[text.substr(at + 66, end - at - 66)] = text.substr(at, 64);
  }
  std::vector<std::string> strangers;
  for (fs::recursive_directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().lexically_relative(outDir).generic_string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    const auto entry = listed.find(path);
    bool ours = path == WebPageManifest;
    if (!ours && entry != listed.end() && it->is_regular_file(ec) && !it->is_symlink(ec))
      if (const Result<FileBytes> bytes = ReadFile(it->path(), CopyLimit))
        ours = Sha256Hex(bytes->data(), bytes->size()) == entry->second;
    if (!ours) strangers.push_back(path);
  }
  if (ec) return Status::Failed("cannot look into " + outDir.string() + ": " + ec.message());
  if (strangers.empty()) return Status::Done();
  std::string names;
  for (size_t i = 0; i < strangers.size() && i < 3; ++i) names += (i ? ", " : "") + strangers[i];
  if (strangers.size() > 3) names += " and " + std::to_string(strangers.size() - 3) + " more";
  return Status::Failed(outDir.string() + " holds files kelbuild web did not write (" + names +
                        "); --force replaces the folder");
}

// Writes the files into a new folder `stage`; on failure removes it again.
Status WriteStage(const fs::path& stage, const PageContent& content) {
  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::create_directories(stage / "emulators", ec);
  Status status = ec ? SystemFailure("make", stage / "emulators", ec.value()) : Status::Done();
  for (const auto& [path, bytes] : content)
    if (status) status = WriteFile(stage / path, bytes);
  if (status) status = WriteFile(stage / WebPageManifest, Manifest(content));
  if (!status) fs::remove_all(stage, ec);
  return status;
}

// Puts the folder `stage` where outDir is: swapped with the old page in one step where the
// file system can (the old one is then removed), else the old page moved aside first.
Status Swap(const fs::path& stage, const fs::path& outDir, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(outDir, ec))) {
    if (::rename(stage.c_str(), outDir.c_str()) == 0) return Status::Done();
  } else if (::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, outDir.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(stage, ec);
    return Status::Done();
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    if (::rename(outDir.c_str(), aside.c_str()) == 0) {
      if (::rename(stage.c_str(), outDir.c_str()) == 0) {
        fs::remove_all(aside, ec);
        return Status::Done();
      }
      const int error = errno;
      (void)::rename(aside.c_str(), outDir.c_str());
      errno = error;
    }
  }
  const Status failed = SystemFailure("put the page in place at", outDir, errno);
  fs::remove_all(stage, ec);
  return failed;
}

}  // namespace

std::string WebPageFacts(const Bytes& dist, const std::string& name, uintmax_t helperSize, uintmax_t emulatorBytes) {
  const Verified verified = VerifyDistribution(dist);
  if (!verified.Sound()) return {};
  const DistributionReport& report = verified.Report;
  // The marker offsets name the marker's first text character; the configuration block follows it.
  const size_t block = BlockMarkerSize - 1;
  const size_t marker = block + offsetof(ConfigBlockData, MarkerOffset), colours = block + offsetof(ConfigBlockData, ColourTable);
  std::string members;
  bool standIn = false;
  for (const LzhEntry& entry : ListLzhArchive(dist).Entries) {
    Bytes kel;
    if (std::string(entry.Header.Name) == "KEL.EXE" && ExtractLzhEntry(dist, entry, kel) == LzhStatus::Ok)
      standIn = std::equal(StandInKelProductData, StandInKelProductData + ProductDataSize,
                           kel.begin() + layout::ConfigBlockAt(layout::MarkerAt(report.MainMarkerOffset)));
    members += std::string(members.empty() ? "" : ",\n") + "    {\"name\": \"" + entry.Header.Name +
               "\", \"date\": " + std::to_string(entry.Header.Date) + ", \"time\": " + std::to_string(entry.Header.Time) + "}";
  }
  // The product data is printable ASCII as the build takes it; a foreign file's other
  // bytes are shown as dots, as the report shows them.
  std::string productData;
  for (const uint8_t c : report.ProductData)
    productData += c == '"' || c == '\\' ? std::string("\\") + char(c) : std::string(1, c >= 0x20 && c <= 0x7E ? char(c) : '.');
  const auto field = [](const char* key, uintmax_t value) { return std::string(",\n  \"") + key + "\": " + std::to_string(value); };
  return "{\n  \"file\": \"" + name + "\"" + field("size", dist.size()) + ",\n  \"sha256\": \"" +
         Sha256Hex(dist.data(), dist.size()) + "\",\n  \"members\": [\n" + members + "\n  ]" +
         field("mainMarkerOffset", report.MainMarkerOffset) + field("kelMarkerOffsetAt", report.MainMarkerOffset + marker) +
         field("selfMarkerOffsetAt", report.SelfMarkerOffset + marker) + field("colourOffset", report.MainMarkerOffset + colours) +
         ",\n  \"shippedColours\": " + List(dist.data() + report.SelfMarkerOffset + colours, ColourCount) +
         ",\n  \"productData\": \"" + productData + "\",\n  \"standIn\": " + (standIn ? "true" : "false") +
         field("helperSize", helperSize) + field("emulatorBytes", emulatorBytes) + "\n}\n";
}

Status WriteWebPage(const fs::path& dist, const fs::path& outDir, const WebPageSources& from, bool force) {
  PageContent content;
  const auto copy = [&content](const fs::path& source, const std::string& path, size_t limit = CopyLimit) {
    Result<FileBytes> bytes = ReadFile(source, limit);
    if (bytes) content[path] = std::move(*bytes);
    return bytes.AsStatus();
  };
  if (Status s = copy(dist, "KELSW.EXE", size_t(16) << 20); !s) return s;
  for (const char* file : EmulatorFiles)
    if (!fs::exists(from.EmulatorsDir / file))
      return Status::Failed("no " + (from.EmulatorsDir / file).string() + " (the npm packages: run scripts/setup demo)");
  if (!fs::exists(from.Helper))
    return Status::Failed("no " + from.Helper.string() + " (it is built from web/CtrlBreak.asm with nasm)");
  Status status = copy(from.Helper, "CTRLBRK.COM");
  for (const char* file : PageFiles)
    if (status) status = copy(from.PageDir / file, file);
  for (const char* file : EmulatorFiles)
    if (status) status = copy(from.EmulatorsDir / file, std::string("emulators/") + file);
  // The emulators package's licence travels with its files.
  if (status && fs::exists(from.EmulatorsDir.parent_path() / "LICENSE"))
    status = copy(from.EmulatorsDir.parent_path() / "LICENSE", "emulators/LICENSE");
  if (status && fs::exists(from.EmulatorsDir / "LICENSE")) status = copy(from.EmulatorsDir / "LICENSE", "emulators/LICENSE");
  // What the page ships from others, and where its source is (NOTICES).
  if (status && fs::exists(from.PageDir / "NOTICES.txt")) status = copy(from.PageDir / "NOTICES.txt", "NOTICES.txt");
  if (!status) return status;
  const std::string facts = WebPageFacts(content["KELSW.EXE"], "KELSW.EXE", content["CTRLBRK.COM"].size(),
                                         content["emulators/wdosbox.js"].size() + content["emulators/wdosbox.wasm"].size());
  if (facts.empty()) return Status::Failed(dist.string() + " is not a sound distribution file (kelbuild verify says why)");
  content["kelsw.json"] = Bytes(facts.begin(), facts.end());

  if (!force)
    if (Status s = Foreign(outDir); !s) return s.Prefixed("refusing to write the page: ");
  // The new folder, and the old one's place while they are swapped, beside outDir.
  const fs::path absolute = fs::absolute(outDir).lexically_normal();
  const fs::path target = absolute.has_filename() ? absolute : absolute.parent_path();
  const std::string base = "." + target.filename().string() + "." + std::to_string(::getpid());
  const fs::path stage = target.parent_path() / (base + ".new"), aside = target.parent_path() / (base + ".old");
  if (Status s = WriteStage(stage, content); !s) return s;
  return Swap(stage, target, aside);
}
