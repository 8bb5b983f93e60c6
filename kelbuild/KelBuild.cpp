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
Status MakeFolderFor(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return Status::Done();
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return SystemFailure("make the folder", folder, code.value());
  return Status::Done();
}

// The distribution file and its report, replaced together or not at all: both are
// written under temporary names first, so a full disk leaves the earlier pair as it was.
Status WriteOutputs(const fs::path& output, const Bytes& file, const fs::path& reportPath,
                    const std::string& report) {
  OutputFile distribution, reportFile;
  std::vector<OutputFile*> outputs = {&distribution};
  if (Status s = MakeFolderFor(output); !s) return s;
  if (Status s = distribution.Open(output); !s) return s;
  if (Status s = distribution.Write(file.data(), file.size()); !s) return s;
  if (!reportPath.empty()) {
    if (Status s = MakeFolderFor(reportPath); !s) return s;
    if (Status s = reportFile.Open(reportPath); !s) return s;
    if (Status s = reportFile.Write(report.data(), report.size()); !s) return s;
    outputs.push_back(&reportFile);
  }
  return CommitTogether(outputs);
}

// Every input and output is a file of its own: a report written over the distribution
// file, or an output over one of the inputs, would destroy what the build reads.
Status CheckFilesApart(const Operands& args, const ProductFolder& product) {
  std::vector<NamedFile> files = {{"the installer image", args[0]}, {"the extractor image", args[1]}};
  for (size_t i = 0; i < product.Sources.size(); ++i)
    files.push_back({"the product's " + product.Files[i].Name, product.Sources[i].Path});
  files.push_back({"the output", args[3]});
  if (args.size() > 4) files.push_back({"the report", args[4]});
  return CheckDistinctFiles(files);
}

int Build(const Operands& args) {
  const fs::path output = args[3];
  const fs::path reportPath = args.size() > 4 ? fs::path(args[4]) : fs::path();
  const std::string refusing = "refusing to build " + output.string() + ": ";
  // Outputs that can never be written are refused before anything is read.
  for (const fs::path& path : {output, reportPath})
    if (Status usable = path.empty() ? Status::Done() : CheckOutputPath(path); !usable)
      return Fail(usable.Message());
  Result<FileBytes> installer = ReadFile(args[0], DistributionSizeLimit);
  if (!installer) return Fail(installer.Message());
  Result<FileBytes> extractor = ReadFile(args[1], DistributionSizeLimit);
  if (!extractor) return Fail(extractor.Message());

  const ProductFolder product = ReadProductFolder(args[2], DistributionSizeLimit);
  for (const std::string& warning : product.Warnings) Warn(warning);
  if (!product.Errors.empty()) {
    for (const std::string& why : product.Errors) Fail(refusing + why);
    return 1;
  }
  if (Status apart = CheckFilesApart(args, product); !apart) return Fail(refusing + apart.Message());

  const BuildResult result = BuildDistribution(*installer, *extractor, product.Files);
  if (!result.Error.empty()) return Fail(refusing + result.Error);
  for (const std::string& warning : result.Warnings) Warn(warning);

  const std::string report = FormatReport(result.Report);
  if (Status written = WriteOutputs(output, result.File, reportPath, report); !written) return Fail(written.Message());
  std::fputs(report.c_str(), stdout);
  return 0;
}

int Verify(const Operands& args) {
  const std::string& path = args[0];
  Result<FileBytes> read = ReadFile(path, DistributionSizeLimit);
  if (!read) return Fail(read.Message());
  const Bytes& file = *read;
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
  const Status written =
      WriteWebPage(args[0], args[1], {KELVANE_WEB_PAGE_DIR, KELVANE_EMULATORS_DIR, KELVANE_WEB_HELPER}, Force);
  if (!written) return Fail(written.Message());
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
