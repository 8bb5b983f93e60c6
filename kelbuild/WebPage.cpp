#include "kelbuild/WebPage.h"

#include <cstddef>

#include "host/FileIo.h"
#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"

namespace fs = std::filesystem;

namespace {

// What the page copies from the emulators package: the loader, the DOSBox worker and its module.
constexpr const char* EmulatorFiles[] = {"emulators.js", "wdosbox.js", "wdosbox.wasm"};
constexpr const char* PageFiles[] = {"index.html", "kelvane.js"};

std::string List(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? ", " : "") + std::to_string(bytes[i]);
  return "[" + text + "]";
}

}  // namespace

std::string WebPageFacts(const Bytes& dist, const std::string& name) {
  DistributionReport report;
  if (!VerifyDistribution(dist, report).empty()) return {};
  // The marker offsets name the marker's first text character; the configuration block follows it.
  const size_t skip = BlockMarkerSize - 1 + offsetof(ConfigBlockData, ColourTable);
  std::string members;
  for (const LzhEntry& entry : ListLzhArchive(dist).Entries)
    members += std::string(members.empty() ? "" : ",\n") + "    {\"name\": \"" + entry.Header.Name +
               "\", \"date\": " + std::to_string(entry.Header.Date) + ", \"time\": " + std::to_string(entry.Header.Time) + "}";
  return "{\n  \"file\": \"" + name + "\",\n  \"size\": " + std::to_string(dist.size()) + ",\n  \"members\": [\n" +
         members + "\n  ],\n  \"colourOffset\": " + std::to_string(report.MainMarkerOffset + skip) +
         ",\n  \"shippedColours\": " + List(dist.data() + report.SelfMarkerOffset + skip, ColourCount) + "\n}\n";
}

std::string WriteWebPage(const fs::path& dist, const fs::path& outDir, const fs::path& pageDir,
                         const fs::path& emulatorsDir) {
  Bytes bytes;
  std::string error;
  if (!ReadWholeFile(dist, bytes, error, size_t(16) << 20)) return error;
  const std::string facts = WebPageFacts(bytes, "KELSW.EXE");
  if (facts.empty()) return dist.string() + " is not a sound distribution file (kelbuild verify says why)";
  for (const char* file : EmulatorFiles)
    if (!fs::exists(emulatorsDir / file))
      return "no " + (emulatorsDir / file).string() + " (the npm packages: run scripts/setup)";
  for (const char* file : PageFiles)
    if (!fs::exists(pageDir / file)) return "no " + (pageDir / file).string();

  std::error_code ec;
  fs::create_directories(outDir / "emulators", ec);
  if (ec) return "cannot make " + (outDir / "emulators").string() + ": " + ec.message();
  // Copies, like every file written here, go in under a temporary name.
  const auto copy = [](const fs::path& from, const fs::path& to) {
    Bytes content;
    std::string why;
    if (ReadWholeFile(from, content, why, size_t(64) << 20)) WriteWholeFile(to, content, why);
    return why;
  };
  for (const char* file : PageFiles)
    if (auto why = copy(pageDir / file, outDir / file); !why.empty()) return why;
  for (const char* file : EmulatorFiles)
    if (auto why = copy(emulatorsDir / file, outDir / "emulators" / file); !why.empty()) return why;
  // The emulators package's licence travels with its files.
  if (fs::exists(emulatorsDir.parent_path() / "LICENSE"))
    if (auto why = copy(emulatorsDir.parent_path() / "LICENSE", outDir / "emulators" / "LICENSE"); !why.empty())
      return why;
  if (WriteWholeFile(outDir / "KELSW.EXE", bytes, error)) WriteWholeFile(outDir / "kelsw.json", facts, error);
  return error;
}
