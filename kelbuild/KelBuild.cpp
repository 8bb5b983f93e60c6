// kelbuild: assembles and checks the distribution file.
//
//   kelbuild build [INSTALLER.EXE EXTRACTOR.EXE] PRODUCT-DIR OUTPUT [REPORT]
//   kelbuild copy --product-data TEXT [--serials FIRST-LAST] FILE OUTPUT   other block content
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
#include "host/Sha256.h"
#include "kelbuild/BlockContent.h"
#include "kelbuild/DataFolder.h"
#include "kelbuild/Distribution.h"
#include "kelbuild/DistributionCopy.h"
#include "kelbuild/InstallerFrame.h"
#include "kelbuild/Listing.h"
#include "kelbuild/MemberDates.h"
#include "kelbuild/ProductFolder.h"
#include "kelbuild/WebPage.h"

namespace {

namespace fs = std::filesystem;
using Operands = std::vector<std::string>;

// The members' names in archive order, as the help lists them.
std::string MemberList() {
  std::string list;
  for (const char* name : ProductMembers) list += std::string(list.empty() ? "" : " ") + name;
  return list;
}

const std::string About =
    "build   puts together the distribution file OUTPUT (KELSW.EXE) from\n"
    "          INSTALLER.EXE  the installer's image, first in the file: what DOS runs;\n"
    "          EXTRACTOR.EXE  the extractor's image, behind it: the installer writes it\n"
    "                         out to unpack the archive (without the two images:\n"
    "                         INSTALL.EXE and EXTRACT.EXE of kelbuild's data folder,\n"
    "                         share/kelvane beside the folder of this program);\n"
    "          PRODUCT-DIR    a folder holding the seven files that become the archive\n"
    "                         behind the extractor, in this order:\n"
    "                         " +
    MemberList() +
    "\n"
    "                         (names in any case; KEL.EXE must hold its configuration\n"
    "                         block).\n"
    "        It prints the report (into REPORT as well, when given): sizes, offsets and\n"
    "        memory beside their limits, the product data and colour set, each member\n"
    "        with its date, the SHA-256 to publish beside the file, and every warning\n"
    "        with what to do about it. It refuses inputs that would make a broken file.\n"
    "        Each member carries its file's own modification time (UTC, in two-second\n"
    "        steps; 1980 to 2107), capped by SOURCE_DATE_EPOCH when that is set, or the\n"
    "        one date of --date.\n"
    "copy    writes a copy of the distribution file FILE with other product data or\n"
    "        colours: the configuration block and the self-check values anew, the\n"
    "        archive as it is. With --serials, numbered copies OUTPUT/N/KELSW.EXE, N in\n"
    "        the product data's run of #, and OUTPUT/SHA256SUMS.\n"
    "verify  checks a distribution file from its bytes alone, prints its report and\n"
    "        \"FILE: sound\", or each problem it found.\n"
    "info    prints the report of an existing distribution file (into REPORT as well,\n"
    "        when given), as the build printed it, less what only the build knew.\n"
    "list    lists the members of a distribution file (size, packed size, method,\n"
    "        date, CRC) and the self-check values stored in its installer.\n"
    "web     writes into OUTDIR a web page that runs FILE in DOSBox in a browser, for any\n"
    "        static web server, from the page's files in kelbuild's data folder. It\n"
    "        refuses an OUTDIR holding files it did not write, unless --force, and\n"
    "        never replaces the current folder, what the page is made from or a\n"
    "        product folder, nor a folder holding one.\n"
    "\n"
    "The configuration block: every installation writes the installer's block into the\n"
    "installed KEL.EXE behind its marker: 37 bytes of product data (--product-data:\n"
    "1 to 37 printable ASCII characters, padded with spaces), KEL.EXE's marker offset,\n"
    "and the 16 attributes of the colour set (--colours), or 16 times 0Fh when the user\n"
    "cannot see the four X's. Not given: the stand-in's values, \"Kelvane file manager\n"
    "1.0  Serial 0001\" and 2F,07,02,2F,4F,07,4F,2F,4F,2F,2F,07,2F,02,07,0F.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (verify, info: not sound), 2 bad usage.\n";

const ToolDescription Tool = {
    "kelbuild",
    "build [--quiet] [--date DATE] [--product-data TEXT] [--colours LIST] [INSTALLER.EXE EXTRACTOR.EXE] "
    "PRODUCT-DIR OUTPUT [REPORT]\n"
    "copy [--quiet] [--product-data TEXT] [--colours LIST] [--serials FIRST-LAST] FILE OUTPUT\n"
    "verify FILE\n"
    "info FILE [REPORT]\n"
    "list FILE\n"
    "web [--force] FILE OUTDIR",
    About.c_str(),
    {{"quiet", 'q', nullptr, "build, copy: print errors and warnings only, not the report"},
     {"date", 0, "DATE", "build: give every member this date: YYYY-MM-DD[ HH:MM[:SS]] in UTC, or @SECONDS"},
     {"product-data", 0, "TEXT",
      "build, copy: the block's 37 bytes of product data (printable ASCII, padded with spaces)"},
     {"colours", 0, "LIST", "build, copy: the block's colour set, 16 hexadecimal attributes apart by commas"},
     {"serials", 0, "FIRST-LAST", "copy: one copy for each number, put into the product data's run of #"},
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
Status WriteOutputs(const fs::path& output, const Bytes& file, const fs::path& reportPath, const std::string& report) {
  OutputFile distribution, reportFile;
  std::vector<OutputFile*> outputs = {&distribution};
  TRY(MakeFolderFor(output));
  TRY(distribution.Open(output));
  TRY(distribution.Write(file.data(), file.size()));
  if (!reportPath.empty()) {
    TRY(MakeFolderFor(reportPath));
    TRY(reportFile.Open(reportPath));
    TRY(reportFile.Write(report.data(), report.size()));
    outputs.push_back(&reportFile);
  }
  return CommitTogether(outputs);
}

// The build's files: the two images (named, or from the data folder), the product
// folder, the output and the report.
struct BuildFiles {
  fs::path Installer, Extractor, Product, Output, Report;
};

Result<BuildFiles> BuildFilesOf(const Operands& args) {
  BuildFiles files;
  size_t next = 0;
  if (args.size() >= 4) {
    files.Installer = args[next++];
    files.Extractor = args[next++];
  } else {
    Result<fs::path> data = KelvaneDataFolder();
    if (!data) return data.AsStatus().Prefixed("no images named, and ");
    files.Installer = *data / "INSTALL.EXE";
    files.Extractor = *data / "EXTRACT.EXE";
  }
  files.Product = args[next++];
  files.Output = args[next++];
  if (next < args.size()) files.Report = args[next];
  return files;
}

// Every input and output is a file of its own: a report written over the distribution
// file, or an output over one of the inputs, would destroy what the build reads; and no
// output takes a member's name in another case in the product folder.
Status CheckFilesApart(const BuildFiles& given, const ProductFolder& product) {
  std::vector<NamedFile> files = {{"the installer image", given.Installer}, {"the extractor image", given.Extractor}};
  for (size_t i = 0; i < product.Sources.size(); ++i)
    files.push_back({"the product's " + product.Files[i].Name, product.Sources[i].Path});
  files.push_back({"the output", given.Output});
  if (!given.Report.empty()) files.push_back({"the report", given.Report});
  TRY(CheckDistinctFiles(files));
  for (size_t i = files.size() - (given.Report.empty() ? 1 : 2); i < files.size(); ++i)
    TRY(CheckNotBesideMember(product, files[i].Role, files[i].Path));
  return Status::Done();
}

// Each member's date under the rule of --date and SOURCE_DATE_EPOCH.
Status GiveDates(const DateRule& rule, const ProductFolder& product, std::vector<ProductFile>& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    members[i].Stamp = TRY(StampOfMember(rule, product.Sources[i].Modified, product.Sources[i].Path.string()));
  }
  return Status::Done();
}

// What --product-data and --colours give for the installer's block.
Result<BlockContent> BlockOptions(const CommandLine& line) {
  BlockContent content;
  if (const std::optional<std::string> text = line.Value("product-data")) {
    Result<ProductDataBytes> data = ParseProductData(*text);
    if (!data) return data.AsStatus().Prefixed("--product-data: ");
    content.ProductData = *data;
  }
  if (const std::optional<std::string> text = line.Value("colours")) {
    Result<ColourSet> colours = ParseColours(*text);
    if (!colours) return colours.AsStatus().Prefixed("--colours: ");
    content.Colours = *colours;
  }
  return content;
}

int Build(const CommandLine& line, const Operands& args) {
  // Option values first: a bad one is bad usage, whatever the files hold.
  const Result<BlockContent> block = BlockOptions(line);
  if (!block) return UsageError(Tool, block.Message());
  const std::optional<std::string> dateOption = line.Value("date");
  if (dateOption)
    if (Result<DateRule> date = MakeDateRule(dateOption, nullptr); !date) return UsageError(Tool, date.Message());
  const Result<BuildFiles> files = BuildFilesOf(args);
  if (!files) return Fail(files.Message());

  const std::string refusing = "refusing to build " + files->Output.string() + ": ";
  // Outputs that can never be written are refused before anything is read.
  for (const fs::path& path : {files->Output, files->Report})
    if (Status usable = path.empty() ? Status::Done() : CheckOutputPath(path); !usable) return Fail(usable.Message());
  Result<FileBytes> installer = ReadFile(files->Installer, DistributionSizeLimit);
  if (!installer) return Fail(installer.Message());
  Result<FileBytes> extractor = ReadFile(files->Extractor, DistributionSizeLimit);
  if (!extractor) return Fail(extractor.Message());

  const ProductFolder product = ReadProductFolder(files->Product, DistributionSizeLimit);
  for (const std::string& warning : product.Warnings) Warn(warning);
  if (!product.Errors.empty()) {
    for (const std::string& why : product.Errors) Fail(refusing + why);
    return 1;
  }
  if (Status apart = CheckFilesApart(*files, product); !apart) return Fail(refusing + apart.Message());

  const Result<DateRule> rule = MakeDateRule(dateOption, std::getenv("SOURCE_DATE_EPOCH"));
  if (!rule) return Fail(refusing + rule.Message());
  std::vector<ProductFile> members = product.Files;
  if (Status dated = GiveDates(*rule, product, members); !dated) return Fail(refusing + dated.Message());
  const Result<BuiltDistribution> built = BuildDistribution(*installer, *extractor, members, *block);
  if (!built) return Fail(refusing + built.Message());
  for (const std::string& warning : built->Warnings) Warn(warning);

  const std::string report = FormatReport(built->Report, product.Warnings);
  if (Status written = WriteOutputs(files->Output, built->File, files->Report, report); !written)
    return Fail(written.Message());
  if (!line.Has("quiet")) std::fputs(report.c_str(), stdout);
  return 0;
}

// A distribution file read and checked: its bytes and what verify found; or the exit
// status when it is none (the reason already on stderr).
struct Checked {
  int ExitStatus = 0;
  Bytes File;
  Verified Found;
};

Checked Check(const std::string& path) {
  Checked checked;
  Result<FileBytes> read = ReadFile(path, DistributionSizeLimit);
  if (!read) {
    checked.ExitStatus = Fail(read.Message());
    return checked;
  }
  checked.File = std::move(*read);
  if (const Status shape = CheckDistributionShape(checked.File); !shape) {
    checked.ExitStatus = Fail(path + ": " + shape.Message());
    return checked;
  }
  checked.Found = VerifyDistribution(checked.File);
  return checked;
}

// The problems on stderr; 1 when there are any.
int ShowProblems(const std::string& path, const std::vector<Status>& problems) {
  for (const Status& p : problems) std::fprintf(stderr, "kelbuild: %s: %s\n", path.c_str(), p.Message().c_str());
  return problems.empty() ? 0 : 1;
}

int Verify(const CommandLine&, const Operands& args) {
  const Checked checked = Check(args[0]);
  if (checked.ExitStatus) return checked.ExitStatus;
  std::fputs(FormatReport(checked.Found.Report).c_str(), stdout);
  if (ShowProblems(args[0], checked.Found.Problems)) return 1;
  std::printf("%s: sound\n", args[0].c_str());
  return 0;
}

int Info(const CommandLine&, const Operands& args) {
  const Checked checked = Check(args[0]);
  if (checked.ExitStatus) return checked.ExitStatus;
  const std::string report = FormatReport(checked.Found.Report);
  // A report of a damaged file would be published as if it were sound.
  if (ShowProblems(args[0], checked.Found.Problems)) return 1;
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
  if (checked.ExitStatus) return checked.ExitStatus;
  std::fputs(FormatListing(checked.File, checked.Found.Report).c_str(), stdout);
  return ShowProblems(args[0], checked.Found.Problems);
}

// The numbers of --serials FIRST-LAST, or why they are none.
struct Serials {
  uint32_t First = 0, Last = 0;
};
Result<Serials> ParseSerials(const std::string& text) {
  const Status bad = Status::Failed("--serials: " + text + " is not FIRST-LAST, two numbers with FIRST <= LAST");
  const size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == text.size() || dash > 9 || text.size() - dash - 1 > 9 ||
      text.find_first_not_of("0123456789-") != std::string::npos || text.find('-', dash + 1) != std::string::npos)
    return bad;
  const Serials serials = {uint32_t(std::stoul(text.substr(0, dash))), uint32_t(std::stoul(text.substr(dash + 1)))};
  if (serials.First > serials.Last) return bad;
  return serials;
}

// The copies of a run of --serials: OUTPUT/N/KELSW.EXE each, then OUTPUT/SHA256SUMS.
int NumberedCopies(const CommandLine& line, const std::string& source, const Bytes& file, const InstallerFrame& frame,
                   BlockContent content, const Serials& serials, const fs::path& outDir) {
  const std::string text = *line.Value("product-data");
  std::string sums;
  for (uint32_t number = serials.First; number <= serials.Last; ++number) {
    const Result<std::string> numbered = NumberedProductData(text, number);
    if (!numbered) return Fail(numbered.Message());
    content.ProductData = *ParseProductData(*numbered);
    const Result<Bytes> copy = CopyDistribution(file, frame, content, number == serials.First);
    if (!copy) return Fail("refusing to copy " + source + ": " + copy.Message());
    const size_t run = text.find('#');
    const std::string folder = numbered->substr(run, text.find_first_not_of('#', run) - run);
    const fs::path path = outDir / folder / "KELSW.EXE";
    if (Status made = MakeFolderFor(path); !made) return Fail(made.Message());
    if (Status written = WriteFile(path, copy->data(), copy->size()); !written) return Fail(written.Message());
    sums += Sha256Hex(copy->data(), copy->size()) + "  " + folder + "/KELSW.EXE\n";
  }
  if (Status written = WriteFile(outDir / "SHA256SUMS", sums); !written) return Fail(written.Message());
  if (!line.Has("quiet"))
    std::printf("%s: %u numbered copies in %s (SHA256SUMS lists them)\n", source.c_str(),
                serials.Last - serials.First + 1, outDir.string().c_str());
  return 0;
}

int Copy(const CommandLine& line, const Operands& args) {
  const Result<BlockContent> content = BlockOptions(line);
  if (!content) return UsageError(Tool, content.Message());
  if (!content->ProductData && !content->Colours) return UsageError(Tool, "copy: give --product-data or --colours");
  std::optional<Serials> serials;
  if (const std::optional<std::string> text = line.Value("serials")) {
    const Result<Serials> parsed = ParseSerials(*text);
    if (!parsed) return UsageError(Tool, parsed.Message());
    if (!line.Value("product-data")) return UsageError(Tool, "--serials: give --product-data with a run of #");
    if (Result<std::string> first = NumberedProductData(*line.Value("product-data"), parsed->Last); !first)
      return UsageError(Tool, "--product-data: " + first.Message());
    serials = *parsed;
  }
  const Checked checked = Check(args[0]);
  if (checked.ExitStatus) return checked.ExitStatus;
  if (ShowProblems(args[0], checked.Found.Problems)) return 1;
  const Result<InstallerFrame> frame = ReadInstallerFrame(checked.File);
  if (!frame) return Fail(args[0] + ": " + frame.Message());
  if (serials) return NumberedCopies(line, args[0], checked.File, *frame, *content, *serials, args[1]);

  if (Status apart = CheckDistinctFiles({{"the file", args[0]}, {"the copy", args[1]}}); !apart)
    return Fail(apart.Message());
  const Result<Bytes> copy = CopyDistribution(checked.File, *frame, *content, true);
  if (!copy) return Fail("refusing to copy " + args[0] + ": " + copy.Message());
  const Verified verified = VerifyDistribution(*copy);
  if (ShowProblems(args[1], verified.Problems)) return 1;
  if (Status made = MakeFolderFor(args[1]); !made) return Fail(made.Message());
  if (Status written = WriteFile(args[1], copy->data(), copy->size()); !written) return Fail(written.Message());
  for (const std::string& warning : DistributionWarnings(verified.Report)) Warn(warning);
  if (!line.Has("quiet")) std::fputs(FormatReport(verified.Report).c_str(), stdout);
  return 0;
}

int Web(const CommandLine& line, const Operands& args) {
  const Result<fs::path> data = KelvaneDataFolder();
  if (!data) return Fail(Printable(data.Message()));
  const fs::path page = *data / "web";
  const Status written =
      WriteWebPage(args[0], args[1], {page, page / "emulators", page / "CTRLBRK.COM"}, line.Has("force"));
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
    {"build", 2, 5, Build}, {"copy", 2, 2, Copy}, {"verify", 1, 1, Verify},
    {"info", 1, 2, Info},   {"list", 1, 1, List}, {"web", 2, 2, Web},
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
    // Every failure above comes back as a Status; only running out of memory (a string or
    // a buffer that cannot grow) arrives here, and still ends with a message.
    return Fail(std::string("stopped: ") + e.what());
  }
}
