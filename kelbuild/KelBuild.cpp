// kelbuild: assembles and checks the distribution file.
//
//   kelbuild build INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]
//   kelbuild verify FILE
//   kelbuild web [--force] FILE OUTDIR    the page that runs FILE in DOSBox in a browser (WebPage.h)
//
// Each subcommand is one function in the table below. Every failure ends with a message
// naming the file and the reason, and exit status 1; bad usage gives 2. Outputs appear
// under their final names only when complete.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/ProductFolder.h"
#include "kelbuild/WebPage.h"

namespace {

namespace fs = std::filesystem;
using Operands = std::vector<std::string>;

// No input of a DOS distribution comes near this; a stream like /dev/zero stops here.
constexpr size_t ReadLimit = size_t(16) << 20;

const ToolDescription Tool = {
    "kelbuild",
    "build INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]\n"
    "verify FILE\n"
    "web [--force] FILE OUTDIR",
    "build   puts the installer's image, the extractor and the seven files of PRODUCT-DIR\n"
    "        (names in any case) together into the distribution file OUTPUT, and prints\n"
    "        its report (into REPORT as well, when given). It refuses inputs that would\n"
    "        make a broken file, and warns about what the file's users should know.\n"
    "verify  checks a distribution file from its bytes alone, prints its report and\n"
    "        \"FILE: sound\", or each problem it found.\n"
    "web     writes into OUTDIR a web page that runs FILE in DOSBox in a browser, for any\n"
    "        static web server (needs the npm packages of scripts/setup demo). It\n"
    "        refuses an OUTDIR holding files it did not write, unless --force.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 bad usage.\n",
    {{"force", 0, nullptr, "web: replace OUTDIR whatever it holds"}}};

bool Force = false;  // --force

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelbuild: %s\n", message.c_str());
  return 1;
}

void Warn(const std::string& message) { std::fprintf(stderr, "kelbuild: warning: %s\n", message.c_str()); }

// The folder that is to hold `path`, made when missing.
bool MakeFolderFor(const fs::path& path, std::string& error) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return true;
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) {
    error = SystemError("make the folder", folder, code.value());
    return false;
  }
  return true;
}

// The distribution file and its report, each complete or not there at all.
bool WriteOutputs(const fs::path& output, const Bytes& file, const fs::path& reportPath, const std::string& report,
                  std::string& error) {
  if (!MakeFolderFor(output, error)) return false;
  if (!reportPath.empty() && (!MakeFolderFor(reportPath, error) || !WriteWholeFile(reportPath, report, error)))
    return false;
  if (!WriteWholeFile(output, file, error)) {
    // A report of a file that was not written would mislead.
    std::error_code ignored;
    if (!reportPath.empty()) fs::remove(reportPath, ignored);
    return false;
  }
  return true;
}

int Build(const Operands& args) {
  const fs::path output = args[3];
  const fs::path reportPath = args.size() > 4 ? fs::path(args[4]) : fs::path();
  Bytes installer, extractor;
  std::string error;
  if (!ReadWholeFile(args[0], installer, error, ReadLimit) || !ReadWholeFile(args[1], extractor, error, ReadLimit))
    return Fail(error);

  const ProductFolder product = ReadProductFolder(args[2], ReadLimit);
  for (const std::string& warning : product.Warnings) Warn(warning);
  if (!product.Errors.empty()) {
    for (const std::string& why : product.Errors) Fail("refusing to build " + output.string() + ": " + why);
    return 1;
  }

  const BuildResult result = BuildDistribution(installer, extractor, product.Files);
  if (!result.Error.empty()) return Fail("refusing to build " + output.string() + ": " + result.Error);
  for (const std::string& warning : result.Warnings) Warn(warning);

  const std::string report = FormatReport(result.Report);
  if (!WriteOutputs(output, result.File, reportPath, report, error)) return Fail(error);
  std::fputs(report.c_str(), stdout);
  return 0;
}

int Verify(const Operands& args) {
  const std::string& path = args[0];
  Bytes file;
  std::string error;
  if (!ReadWholeFile(path, file, error, ReadLimit)) return Fail(error);
  if (const std::string why = NotADistribution(file); !why.empty()) return Fail(path + ": " + why);

  DistributionReport report;
  const std::vector<std::string> problems = VerifyDistribution(file, report);
  std::fputs(FormatReport(report).c_str(), stdout);
  for (const std::string& p : problems) std::fprintf(stderr, "kelbuild: %s: %s\n", path.c_str(), p.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: sound\n", path.c_str());
  return 0;
}

int Web(const Operands& args) {
  const std::string error =
      WriteWebPage(args[0], args[1], {KELVANE_WEB_PAGE_DIR, KELVANE_EMULATORS_DIR, KELVANE_WEB_HELPER}, Force);
  if (!error.empty()) return Fail(error);
  std::printf("%s: the page is in %s (serve the folder; open index.html)\n", args[0].c_str(), args[1].c_str());
  return 0;
}

struct Subcommand {
  const char* Name;
  size_t MinOperands, MaxOperands;  // after the subcommand's name
  int (*Run)(const Operands&);
};

const Subcommand Subcommands[] = {
    {"build", 4, 5, Build},
    {"verify", 1, 1, Verify},
    {"web", 2, 2, Web},
};

int Dispatch(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.empty()) return UsageError(Tool, "no subcommand given");
  const std::string& name = line.Operands[0];
  const Operands args(line.Operands.begin() + 1, line.Operands.end());
  Force = line.Has("force");
  for (const Subcommand& command : Subcommands) {
    if (name != command.Name) continue;
    if (args.size() < command.MinOperands || args.size() > command.MaxOperands)
      return UsageError(Tool, name + ": wrong number of operands");
    return command.Run(args);
  }
  return UsageError(Tool, "unknown subcommand " + name);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Dispatch(argc, argv);
  } catch (const std::exception& e) {
    // Nothing above throws by design; running out of memory still ends with a message.
    return Fail(std::string("stopped: ") + e.what());
  }
}
