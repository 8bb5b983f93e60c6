// kelbuild: assembles and checks the distribution file.
//
//   kelbuild build INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]
//   kelbuild verify FILE
//   kelbuild info FILE [REPORT]   the report of an existing file
//   kelbuild list FILE            its members and self-check values
//   kelbuild web [--force] FILE OUTDIR   the page that runs FILE in DOSBox in a browser (WebPage.h)
//
// Each subcommand is one function in the table below. Every failure ends with a message
// naming the file and the reason, and exit status 1; bad usage gives 2. Outputs appear
// under their final names only when complete.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/Printable.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/Listing.h"
#include "kelbuild/MemberDates.h"
#include "kelbuild/ProductFolder.h"
#include "kelbuild/WebPage.h"

namespace {

namespace fs = std::filesystem;
using Operands = std::vector<std::string>;

const ToolDescription Tool = {
    "kelbuild",
    "build [--quiet] [--date DATE] INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]\n"
    "verify FILE\n"
    "info FILE [REPORT]\n"
    "list FILE\n"
    "web [--force] FILE OUTDIR",
    "build   puts together the distribution file OUTPUT (KELSW.EXE) from\n"
    "          INSTALLER.EXE  the installer's image, first in the file: what DOS runs\n"
    "                         (a build makes it as installer/INSTALL.EXE);\n"
    "          EXTRACTOR.EXE  the extractor's image, behind it: the installer writes it\n"
    "                         out to unpack the archive (extractor/EXTRACT.EXE);\n"
    "          PRODUCT-DIR    a folder holding the seven files that become the archive\n"
    "                         behind the extractor, in this order: DORVENAL.EXE\n"
    "                         README.KEL KEL.EXE KEL.HLP KEL.MNU KEL.PCK KEL.XQT (names\n"
    "                         in any case; KEL.EXE must hold its configuration block).\n"
    "        It prints the report (into REPORT as well, when given): sizes, offsets and\n"
    "        memory beside their limits, each member with its date, the SHA-256 to\n"
    "        publish beside the file, and every warning with what to do about it. It\n"
    "        refuses inputs that would make a broken file. Each member carries its file's\n"
    "        own modification time (UTC, in two-second steps; 1980 to 2107), capped by\n"
    "        SOURCE_DATE_EPOCH when that is set, or the one date of --date.\n"
    "verify  checks a distribution file from its bytes alone, prints its report and\n"
    "        \"FILE: sound\", or each problem it found.\n"
    "info    prints the report of an existing distribution file (into REPORT as well,\n"
    "        when given), as the build printed it, less what only the build knew.\n"
    "list    lists the members of a distribution file (size, packed size, method,\n"
    "        date, CRC) and the self-check values stored in its installer.\n"
    "web     writes into OUTDIR a web page that runs FILE in DOSBox in a browser, for any\n"
    "        static web server (needs the npm packages of scripts/setup demo). It\n"
    "        refuses an OUTDIR holding files it did not write, unless --force, and\n"
    "        never replaces the current folder, what the page is made from or a\n"
    "        product folder, nor a folder holding one.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (verify, info: not sound), 2 bad usage.\n",
    {{"quiet", 'q', nullptr, "build: print errors and warnings only, not the report"},
     {"date", 0, "DATE", "build: give every member this date: YYYY-MM-DD[ HH:MM[:SS]] in UTC, or @SECONDS"},
     {"force", 0, nullptr, "web: replace OUTDIR whatever it holds"}}};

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
// file, or an output over one of the inputs, would destroy what the build reads; and no
// output takes a member's name in another case in the product folder.
Status CheckFilesApart(const Operands& args, const ProductFolder& product) {
  std::vector<NamedFile> files = {{"the installer image", args[0]}, {"the extractor image", args[1]}};
  for (size_t i = 0; i < product.Sources.size(); ++i)
    files.push_back({"the product's " + product.Files[i].Name, product.Sources[i].Path});
  files.push_back({"the output", args[3]});
  if (args.size() > 4) files.push_back({"the report", args[4]});
  if (Status distinct = CheckDistinctFiles(files); !distinct) return distinct;
  for (size_t i = files.size() - (args.size() > 4 ? 2 : 1); i < files.size(); ++i)
    if (Status apart = CheckNotBesideMember(product, files[i].Role, files[i].Path); !apart) return apart;
  return Status::Done();
}

// Each member's date under the rule of --date and SOURCE_DATE_EPOCH.
Status GiveDates(const CommandLine& line, const ProductFolder& product, std::vector<ProductFile>& members) {
  Result<DateRule> rule = MakeDateRule(line.Value("date"), std::getenv("SOURCE_DATE_EPOCH"));
  if (!rule) return rule.AsStatus();
  for (size_t i = 0; i < members.size(); ++i) {
    Result<DosDateTime> stamp = StampOfMember(*rule, product.Sources[i].Modified, product.Sources[i].Path.string());
    if (!stamp) return stamp.AsStatus();
    members[i].Stamp = *stamp;
  }
  return Status::Done();
}

int Build(const CommandLine& line, const Operands& args) {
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

  std::vector<ProductFile> members = product.Files;
  if (Status dated = GiveDates(line, product, members); !dated) return Fail(refusing + dated.Message());
  const Result<BuiltDistribution> built = BuildDistribution(*installer, *extractor, members);
  if (!built) return Fail(refusing + built.Message());
  for (const std::string& warning : built->Warnings) Warn(warning);

  const std::string report = FormatReport(built->Report, product.Warnings);
  if (Status written = WriteOutputs(output, built->File, reportPath, report); !written) return Fail(written.Message());
  if (!line.Has("quiet")) std::fputs(report.c_str(), stdout);
  return 0;
}

// A distribution file read and checked: its bytes, report and problems; or the exit
// status when it is none (the reason already on stderr).
struct Checked {
  int Status = 0;
  Bytes File;
  DistributionReport Report;
  std::vector<std::string> Problems;
};

Checked Check(const std::string& path) {
  Checked checked;
  Result<FileBytes> read = ReadFile(path, DistributionSizeLimit);
  if (!read) {
    checked.Status = Fail(read.Message());
    return checked;
  }
  checked.File = std::move(*read);
  if (const Status shape = CheckDistributionShape(checked.File); !shape) {
    checked.Status = Fail(path + ": " + shape.Message());
    return checked;
  }
  checked.Problems = VerifyDistribution(checked.File, checked.Report);
  return checked;
}

// The problems on stderr; 1 when there are any.
int ShowProblems(const std::string& path, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) std::fprintf(stderr, "kelbuild: %s: %s\n", path.c_str(), p.c_str());
  return problems.empty() ? 0 : 1;
}

int Verify(const CommandLine&, const Operands& args) {
  const Checked checked = Check(args[0]);
  if (checked.Status) return checked.Status;
  std::fputs(FormatReport(checked.Report).c_str(), stdout);
  if (ShowProblems(args[0], checked.Problems)) return 1;
  std::printf("%s: sound\n", args[0].c_str());
  return 0;
}

int Info(const CommandLine&, const Operands& args) {
  const Checked checked = Check(args[0]);
  if (checked.Status) return checked.Status;
  const std::string report = FormatReport(checked.Report);
  // A report of a damaged file would be published as if it were sound.
  if (ShowProblems(args[0], checked.Problems)) return 1;
  if (args.size() > 1) {
    const fs::path reportPath = args[1];
    if (Status apart = CheckDistinctFiles({{"the file", args[0]}, {"the report", reportPath}}); !apart)
      return Fail(apart.Message());
    if (Status made = MakeFolderFor(reportPath); !made) return Fail(made.Message());
    if (Status written = WriteFile(reportPath, report); !written) return Fail(written.Message());
  }
  std::fputs(report.c_str(), stdout);
  return 0;
}

int List(const CommandLine&, const Operands& args) {
  const Checked checked = Check(args[0]);
  if (checked.Status) return checked.Status;
  std::fputs(FormatListing(checked.File, checked.Report).c_str(), stdout);
  return ShowProblems(args[0], checked.Problems);
}

int Web(const CommandLine& line, const Operands& args) {
  const Status written = WriteWebPage(args[0], args[1], {KELVANE_WEB_PAGE_DIR, KELVANE_EMULATORS_DIR, KELVANE_WEB_HELPER},
                                      line.Has("force"));
  // Names reach the terminal escaped (escaping what is escaped already changes nothing).
  if (!written) return Fail(Printable(written.Message()));
  std::printf("%s: the page is in %s (serve the folder; open index.html)\n", Printable(args[0]).c_str(),
              Printable(args[1]).c_str());
  return 0;
}

struct Subcommand {
  const char* Name;
  size_t MinOperands, MaxOperands;  // after the subcommand's name
  int (*Run)(const CommandLine&, const Operands&);
};

const Subcommand Subcommands[] = {
    {"build", 4, 5, Build},
    {"verify", 1, 1, Verify},
    {"info", 1, 2, Info},
    {"list", 1, 1, List},
    {"web", 2, 2, Web},
};

int Dispatch(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (line.Operands.empty()) return UsageError(Tool, "no subcommand given");
  const std::string& name = line.Operands[0];
  const Operands args(line.Operands.begin() + 1, line.Operands.end());
  for (const Subcommand& command : Subcommands) {
    if (name != command.Name) continue;
    if (args.size() < command.MinOperands || args.size() > command.MaxOperands)
      return UsageError(Tool, name + ": wrong number of operands");
    return command.Run(line, args);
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
