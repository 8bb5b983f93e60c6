// kelbuild: assembles and checks the distribution file.
//
//   kelbuild build INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]
//   kelbuild verify FILE
//   kelbuild web FILE OUTDIR    the page that runs FILE in DOSBox in a browser (WebPage.h)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "payload/Distribution.h"
#include "payload/tool/WebPage.h"

namespace {

// Replaces whatever 'bytes' held. An empty file counts as read.
bool Read(const std::filesystem::path& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool Write(const std::filesystem::path& path, const std::string& text) {
  // Binary mode matters because the distribution file passes through here as well as text;
  // line-end translation would alter its bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

int Usage() {
  std::fprintf(stderr,
               "usage: kelbuild build INSTALLER.EXE EXTRACTOR.EXE PRODUCT-DIR OUTPUT [REPORT]\n"
               "       kelbuild verify FILE\n"
               "       kelbuild web FILE OUTDIR\n");
  return 2;
}

int Build(char** argv, int argc) {
  Bytes installer, extractor;
  // The comma expression prints the message and then yields 1, the exit code.
  if (!Read(argv[2], installer)) return std::fprintf(stderr, "kelbuild: cannot read %s\n", argv[2]), 1;
  if (!Read(argv[3], extractor)) return std::fprintf(stderr, "kelbuild: cannot read %s\n", argv[3]), 1;
  std::vector<ProductFile> product;
  for (const char* name : ProductMembers) {
    ProductFile file{name, {}};
    // A member that cannot be read is left out without a message, and the rest keep the order of
    // ProductMembers. BuildDistribution sees only those found.
    if (Read(std::filesystem::path(argv[4]) / name, file.Data)) product.push_back(std::move(file));
  }
  const BuildResult result = BuildDistribution(installer, extractor, product);
  // Nothing has been written yet, so a refused build leaves an earlier output file as it was.
  if (!result.Error.empty()) {
    std::fprintf(stderr, "kelbuild: refusing to build %s: %s\n", argv[5], result.Error.c_str());
    return 1;
  }
  const std::filesystem::path output = argv[5];
  // A bare file name has no parent path, and then there is no directory to create.
  if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
  // The string is built from a range, not from a C string, so zero bytes in the file are kept.
  if (!Write(output, std::string(result.File.begin(), result.File.end())))
    return std::fprintf(stderr, "kelbuild: cannot write %s\n", argv[5]), 1;
  const std::string report = FormatReport(result.Report);
  // The report file is optional. It is written before the report is printed, so standard output
  // stays empty if that write fails.
  if (argc > 6 && !Write(argv[6], report)) return std::fprintf(stderr, "kelbuild: cannot write %s\n", argv[6]), 1;
  std::fputs(report.c_str(), stdout);
  return 0;
}

int Verify(const char* path) {
  Bytes file;
  if (!Read(path, file)) return std::fprintf(stderr, "kelbuild: cannot read %s\n", path), 1;
  DistributionReport report;
  const std::vector<std::string> problems = VerifyDistribution(file, report);
  // The report goes to standard output even when problems were found; the problems go to standard
  // error, one line each.
  std::fputs(FormatReport(report).c_str(), stdout);
  for (const std::string& p : problems) std::fprintf(stderr, "kelbuild: %s: %s\n", path, p.c_str());
  if (problems.empty()) std::printf("%s: sound\n", path);
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Six arguments are the program, the command and four paths; a seventh names the report.
  if (argc >= 6 && std::string(argv[1]) == "build") return Build(argv, argc);
  if (argc == 3 && std::string(argv[1]) == "verify") return Verify(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "web") {
    const std::string error = WriteWebPage(argv[2], argv[3], KELVANE_WEB_PAGE_DIR, KELVANE_EMULATORS_DIR);
    // An empty string from WriteWebPage means success.
    if (!error.empty()) return std::fprintf(stderr, "kelbuild: %s\n", error.c_str()), 1;
    return std::printf("%s: the page is in %s (serve the folder; open index.html)\n", argv[2], argv[3]), 0;
  }
  return Usage();
}
