// kellzh: create, list, test, extract and print LZH archives.

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>

#include "host/CommandLine.h"
#include "host/Printable.h"
#include "kellzh/Tool.h"

namespace {

const ToolDescription Description = {
    "kellzh",
    "c [--time HHHH] [--date HHHH] [--attr HH] ARCHIVE FILE...\n"
    "l|v ARCHIVE [MEMBER...]\n"
    "t ARCHIVE [MEMBER...]\n"
    "x [-f] [-C DIR] ARCHIVE [MEMBER...]\n"
    "p ARCHIVE [MEMBER...]",
    "c creates a level-0 archive: each file a member named after it in upper case, packed\n"
    "  with -lh1-, or stored as -lh0- when packing would not make it smaller. Time and date\n"
    "  in DOS format as hex (default the file's), attribute default 20.\n"
    "l lists, v lists in full (packed, size, ratio, method, CRC, stamp), t tests, x extracts\n"
    "  (into DIR, default the current directory), p writes members to standard output.\n"
    "  MEMBER is a name or a wildcard (* ? [..]), in any case; without one, every member.\n"
    "  Archives with level 0, 1 and 2 headers are read, also behind a self-extracting program.\n"
    "x asks before it replaces a file (Yes/No/All/Skip); without a terminal it keeps the file\n"
    "  and ends with status 1. It writes plain DOS names only, each inside DIR, and replaces\n"
    "  a symbolic link standing there instead of writing through it. Files get their stamps.\n",
    {
        {"force", 'f', nullptr, "x: replace existing files without asking"},
        {"directory", 'C', "DIR", "x: extract into DIR"},
        {"time", 0, "HHHH", "c: DOS time of every member, hex"},
        {"date", 0, "HHHH", "c: DOS date of every member, hex"},
        {"attr", 0, "HH", "c: attribute of every member, hex (default 20)"},
    }};

}  // namespace

// Messages carry names from archives and command lines: escaped for the terminal.
int Fail(const std::string& message) {
  std::fprintf(stderr, "kellzh: %s\n", Printable(message).c_str());
  return 1;
}

void Warn(const std::string& message) { std::fprintf(stderr, "kellzh: warning: %s\n", Printable(message).c_str()); }

namespace {

int Run(int argc, char** argv) {
  CommandLine line;
  const int parsed = ParseCommandLine(Description, argc, argv, line);
  if (parsed >= 0) return parsed;
  if (line.Operands.empty()) return UsageError(Description, "no command");
  const std::string command = line.Operands[0];
  if (line.Operands.size() < 2) return UsageError(Description, "no archive name");
  ToolOptions options;
  options.Archive = line.Operands[1];
  options.Names.assign(line.Operands.begin() + 2, line.Operands.end());
  options.Force = line.Has("force");
  options.Directory = line.Value("directory").value_or(".");
  options.Time = line.Value("time").value_or("");
  options.Date = line.Value("date").value_or("");
  options.Attribute = line.Value("attr").value_or("");
  const bool creating = command == "c";
  if (!creating && (line.Has("time") || line.Has("date") || line.Has("attr")))
    return UsageError(Description, "--time, --date and --attr belong to c");
  if (command != "x" && (options.Force || line.Has("directory")))
    return UsageError(Description, "-f and -C belong to x");
  if (creating) {
    if (options.Names.empty()) return UsageError(Description, "no files to add");
    return CreateArchive(options);
  }
  if (command == "l") return ListArchive(options, false);
  if (command == "v") return ListArchive(options, true);
  if (command == "t") return TestArchive(options);
  if (command == "x") return ExtractArchive(options);
  if (command == "p") return PrintArchive(options);
  return UsageError(Description, "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Large blocks straight from the system and back to it when freed: the encoder's
  // threads would otherwise keep what each block freed, and memory would grow with the
  // input.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
