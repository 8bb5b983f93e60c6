// kellzh: create, add to, list, test, extract and print LZH archives.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "host/CommandLine.h"
#include "host/Printable.h"
#include "kellzh/Grammar.h"
#include "kellzh/Tool.h"

namespace {

// Each option row gives the long name, the letter (0 for none), the name of its value (nullptr for
// a plain switch) and the help text. The long names are also the keys that Run looks up and that
// OptionCommands repeats, so a renamed option has to change in all three places.
const ToolDescription Description = {
    "kellzh",
    "c|a [-i] [--paths] [--time HHHH] [--date HHHH] [--attr HH] ARCHIVE FILE...\n"
    "l|v ARCHIVE [MEMBER...]\n"
    "t ARCHIVE [MEMBER...]\n"
    "x|e [-f] [-i] [-n] [-q] [-C DIR] ARCHIVE [MEMBER...]\n"
    "p ARCHIVE [MEMBER...]\n"
    "COMMAND[f][q][i][n][v][w=DIR] ARCHIVE [NAME...]   (letters run together, '-' optional)",
    "c creates an archive, a adds files to one (replacing members of the same name). Each\n"
    "  file is a member named after it in upper case, at level 0 (no folders: i stores the\n"
    "  file name alone), packed with -lh1-, or stored as -lh0- when packing would not make\n"
    "  it smaller; --paths keeps each FILE's relative path, in a level-2 header. Names must\n"
    "  be DOS 8.3 names in ASCII. c replaces a file that is no LZH archive only with -f.\n"
    "  Time and date in DOS format as hex (default the file's), attribute default 20.\n"
    "l lists (lq: the member lines alone), v in full (method, CRC, attribute, comment),\n"
    "  t tests, x extracts (into DIR, made when missing; folders of the archive inside it),\n"
    "  e extracts without the folders, p writes members to standard output. MEMBER is a\n"
    "  name or a wildcard (* ? [..]), in any case; without one, every member. Archives\n"
    "  with header levels 0 to 3 are read, also behind a self-extracting program of any\n"
    "  kind. ARCHIVE '-' is standard input (output for c).\n"
    "x asks before it replaces a file (Yes/No/All/Skip); without a terminal it keeps the file\n"
    "  and ends with status 1. It writes plain DOS names only, each inside DIR, and replaces\n"
    "  a symbolic link standing there instead of writing through it. Files get their stamps;\n"
    "  they reach the disk together at the end (--sync: each as it is written). Each file\n"
    "  takes its name only when whole and checked; Ctrl-C and SIGTERM remove the one being\n"
    "  written and end with status 130 and 143.\n"
    "Letters: f force, q quiet, i ignore folders, n dry run, v verbose, w=DIR extract into DIR,\n"
    "  o (c, a) -lh1-, as always. There is no d, u, m or f: a adds and replaces members.\n",
    {
        {"force", 'f', nullptr, "x: replace existing files without asking; c: replace a file that is no archive"},
        {"directory", 'C', "DIR", "x: extract into DIR (made when missing)"},
        {"quiet", 'q', nullptr, "no line for each member"},
        {"ignore-paths", 'i', nullptr, "x: every member into DIR itself; c, a: store file names alone"},
        {"dry-run", 'n', nullptr, "x: say what would be written, write nothing"},
        {"paths", 0, nullptr, "c, a: keep each FILE's relative path (a level-2 header)"},
        {"sync", 0, nullptr, "x: flush each file to disk as it is written"},
        {"time", 0, "HHHH", "c: DOS time of every member, hex"},
        {"date", 0, "HHHH", "c: DOS date of every member, hex"},
        {"attr", 0, "HH", "c: attribute of every member, hex (default 20)"},
    }};

// Options that only some commands take.
const struct {
  // The long name, spelled as in Description.
  const char* Option;
  // The letters of the commands that take the option, searched with strchr. An option without a
  // row here, as "quiet", is accepted with every command.
  const char* Commands;
  const char* Said;
} OptionCommands[] = {
    {"force", "xc", "-f belongs to x and c"},
    {"directory", "x", "-C belongs to x"},
    {"ignore-paths", "xca", "-i belongs to x, c and a"},
    {"dry-run", "x", "-n belongs to x"},
    {"paths", "ca", "--paths belongs to c and a"},
    {"sync", "x", "--sync belongs to x"},
    {"time", "ca", "--time belongs to c and a"},
    {"date", "ca", "--date belongs to c and a"},
    {"attr", "ca", "--attr belongs to c and a"},
};

}  // namespace

// Messages carry names from archives and command lines: escaped for the terminal.
int Fail(const std::string& message) {
  // The status comes back as the result, so that a caller can report and end in one step: return
  // Fail(...).
  std::fprintf(stderr, "kellzh: %s\n", Printable(message).c_str());
  return 1;
}

void Warn(const std::string& message) { std::fprintf(stderr, "kellzh: warning: %s\n", Printable(message).c_str()); }

namespace {

// Gives the exit status. The options are filled in two steps, first from the separate options and
// then from the command word, which is read into the same object; only after both is the command
// known, and the options can be checked against it.
int Run(int argc, char** argv) {
  // "-x" and the like: the command word, not an option.
  std::vector<char*> args(argv, argv + argc);
  // Declared outside the block because args[1] points into its characters: it must live,
  // unchanged, as long as args is read. For "-xq" it holds "xq", which the parser then takes for
  // an operand. Only the copied pointer is replaced, argv stays as it was.
  std::string word;
  if (argc > 1 && IsDashedCommandWord(argv[1])) {
    word = argv[1] + 1;
    args[1] = word.data();
  }
  CommandLine line;
  const int parsed = ParseCommandLine(Description, int(args.size()), args.data(), line);
  // Zero or more is an exit status, and the run is over; a negative result means that there is a
  // command to carry out.
  if (parsed >= 0) return parsed;
  if (line.Operands.empty()) return UsageError(Description, "no command");
  ToolOptions options;
  options.Force = line.Has("force");
  options.Directory.clear();  // w= in the command word, or -C, or the current folder
  options.Quiet = line.Has("quiet");
  options.IgnorePaths = line.Has("ignore-paths");
  options.DryRun = line.Has("dry-run");
  options.KeepPaths = line.Has("paths");
  options.SyncEach = line.Has("sync");
  options.Time = line.Value("time").value_or("");
  options.Date = line.Value("date").value_or("");
  options.Attribute = line.Value("attr").value_or("");
  // A wrong command word ends with status 2 and its one line, without going through UsageError;
  // Fail would give 1.
  if (Status read = ReadCommandWord(line.Operands[0], options); !read) {
    std::fprintf(stderr, "kellzh: %s\n", Printable(read.Message()).c_str());
    return 2;
  }
  const char command = options.Command;
  for (const auto& o : OptionCommands) {
    // Looks only at options given apart: "t -f" is refused here, because "xc" has no t. Letters
    // run together with the command never show up in line, so they are ReadCommandWord's to judge.
    if (line.Has(o.Option) && !std::strchr(o.Commands, command)) return UsageError(Description, o.Said);
  }
  if (line.Has("directory")) {
    // The folder was cleared above and -C is not copied until below, so a folder found here came
    // from the command word. Both "xw=A -C B" and "x -C A -C B" are refused, instead of one folder
    // silently winning.
    if (!options.Directory.empty() || line.Given.at("directory").size() > 1)
      return UsageError(Description, "two folders to extract into: give one, with -C or w=");
    options.Directory = *line.Value("directory");
  } else if (options.Directory.empty()) {
    options.Directory = ".";
  }
  // Operand 0 is the command, 1 the archive, the rest are names. With fewer than two, the index
  // and the begin() + 2 below would run past the end.
  if (line.Operands.size() < 2) return UsageError(Description, "no archive name");
  options.Archive = line.Operands[1];
  options.Names.assign(line.Operands.begin() + 2, line.Operands.end());
  switch (command) {
    case 'c':
    case 'a':
      // Unlike the reading commands, for which no names means every member, c and a have nothing
      // to do without files.
      if (options.Names.empty()) return UsageError(Description, "no files to add");
      return CreateArchive(options);
    case 'l':
      return ListArchive(options, false);
    case 'v':
      return ListArchive(options, true);
    case 't':
      return TestArchive(options);
    case 'x':
      return ExtractArchive(options);
    default:
      // Takes p and whatever letter has no case above, so a new command needs its own case or it
      // would print members.
      return PrintArchive(options);
  }
}

// A closed standard input keeps its number taken by /dev/null opened for writing: reading
// "-" then fails as it should ("cannot read standard input: Bad file descriptor"), where
// the temporary copy of standard input would otherwise get number 0 and be read as an
// empty archive.
void HoldClosedStandardInput() {
  // open gives the lowest free number, which is 0 when standard input is closed. The descriptor is
  // left open on purpose, to keep that number taken for the whole run.
  if (fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_WRONLY);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before anything else opens a file, which would otherwise be given number 0 itself.
  HoldClosedStandardInput();
  // Large blocks straight from the system and back to it when freed: the encoder's
  // threads would otherwise keep what each block freed, and memory would grow with the
  // input.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // bad_alloc is a std::exception too, so its handler has to stand first to be reached. Both turn
  // the exception into a message and status 1.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
