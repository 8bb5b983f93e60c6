// kelvane-demo: installs the distribution file KELSW.EXE on a scratch drive in DOSBox, as a user would from
// C:\DOWNLOAD, and shows the final DOS screen, the master directory and the build figures.
// scripts/demo builds this program and runs it.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "demo/DemoText.h"
#include "demo/DirListing.h"
#include "demo/InstallerScreen.h"
#include "demo/Interruption.h"
#include "demo/PlayMode.h"
#include "demo/Report.h"
#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/Printable.h"
#include "host/TerminalColour.h"
#include "kelbuild/Distribution.h"
#include "rig/DosBox.h"

namespace fs = std::filesystem;

namespace {

// The option names here must match those main asks for with Value and Has. DEMO_DIST_FILE must be
// a string literal, since it is joined to its neighbours in the help text.
const ToolDescription Tool = {
    "kelvane-demo",
    "[--dir ANSWER] [--colour ANSWER] [--keep] [--play] [--plain] [--dist FILE]",
    "Installs the distribution file in headless DOSBox from C:\\DOWNLOAD, as a user would, and\n"
    "shows the final DOS screen, the master directory as DIR lists it, the color set written\n"
    "into KEL.EXE and the build figures. Exit status: 0 when the installation completed, 1 when\n"
    "it did not (the demo says why), 2 for a wrong option, 128+N after signal N (Ctrl-C: 130).\n",
    {
        {"dir", 0, "ANSWER", "typed at the directory prompt (default: nothing, so Enter takes C:\\KEL)"},
        {"colour", 0, "ANSWER", "typed at the color question (default Y; N gives the all-white set)"},
        {"color", 0, "ANSWER", "the same as --colour (when both are given, --colour counts)"},
        {"keep", 0, nullptr, "keep the scratch drive and say where it is (also KEEP_DOS_RUNS=1)"},
        {"play", 0, nullptr, "open DOSBox in a window and type the answers yourself (needs an X display)"},
        {"plain", 0, nullptr, "no colors (also when NO_COLOR is set, TERM=dumb or not a terminal)"},
        {"dist", 0, "FILE", "the distribution file (default " DEMO_DIST_FILE ")"},
        {"check-display", 0, nullptr, "only check the X display that --play needs, and end (0: it answers)"},
    },
};

// The command line's choices, with the defaults for what was not given. Keep holds only the --keep
// option; the decision that counts, with the environment included, is keepRun.
struct Options {
  std::string Dir;
  std::string Colour = "Y";
  bool Keep = false;
  bool Play = false;
  bool Plain = false;
  fs::path Dist = DEMO_DIST_FILE;
};

// Set once in main before Demo runs. It is global because both SayWhereTheRunIs, called from a
// destructor, and main's interruption message need it.
bool keepRun = false;

// An answer as typed keys, Enter last. Empty when it cannot be typed.
std::optional<Burst> Answer(const std::string& text) {
  // Enter is added below, so a burst holds at most 127 keys. An empty text is valid and gives
  // Enter alone; nullopt means that the answer cannot be typed.
  if (text.size() > 126) return std::nullopt;
  Burst keys;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    keys.push_back(Key::Char(c));
  }
  keys.push_back(Key::Enter);
  return keys;
}

std::string Described(const std::string& answer) { return answer.empty() ? "Enter" : "\"" + answer + "\", Enter"; }

// Compares the resolved paths, so a relative and an absolute spelling of one file match.
// weakly_canonical accepts parts that do not exist; if either path cannot be resolved, the answer
// is false.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  return fs::weakly_canonical(a, ec1) == fs::weakly_canonical(b, ec2) && !ec1 && !ec2;
}

// What is wrong with a file that is not a sound distribution file, as one message.
std::string WhatIsWrong(const fs::path& file, const Bytes& bytes, const std::vector<Status>& problems) {
  // Without the MZ signature the verify problems would say little, so the message shows the first
  // bytes instead: a file starting with 50 4B 03 04 is reported as "50 4B 03 04". The size test
  // comes first because a file of one byte has no second one to look at.
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
    std::string start;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
      // Room for a blank, two hex digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
      start += hex;
    }
    return Shown(file) + " is not a DOS program: it starts with " + start + ", not with \"MZ\" (4D 5A)";
  }
  std::string all = Shown(file) + " is a DOS program but not a sound Kelvane distribution file:";
  for (const auto& p : problems) all += "\n      " + Printable(p.Message());
  return all;
}

// The closing words when the demo is interrupted or ends with --keep.
void SayWhereTheRunIs() {
  if (keepRun)
    std::cout << "\nKept: the scratch drive above, and beside it rig/RIG.OUT (the rig's result; dosscreen\n"
                 "prints its screen, --snapshot N the screen at each key wait) and dosbox.log (what\n"
                 "DOSBox printed).\n";
}

// The distribution file with its verify report.
struct Distribution {
  Bytes File;
  DistributionReport Report;
};

// The distribution file read and checked as kelbuild verify does, or what is wrong with it.
Result<Distribution> ReadDistribution(const fs::path& file) {
  // Decides only the advice: the build's own file should be rebuilt, while for another one the
  // user should name a better file.
  const bool buildsOwn = SamePath(file, DEMO_DIST_FILE);
  Result<FileBytes> bytes = ReadFile(file, DistributionSizeLimit);
  if (!bytes)
    return Problem(Printable(bytes.Message()),
                   buildsOwn ? "build it: scripts/demo without --no-build, or cmake --build on the build folder"
                             : "name an existing distribution file with --dist");
  if (bytes->empty())
    return Problem(Shown(file) + " is empty", buildsOwn ? "rebuild it: scripts/demo without --no-build"
                                                        : "name a distribution file (KELSW.EXE) with --dist");
  // The bytes move into dist before the check, so everything from here on, the error text
  // included, must read dist.File and not bytes.
  Distribution dist{std::move(*bytes), {}};
  Verified verified = VerifyDistribution(dist.File);
  dist.Report = verified.Report;
  if (!verified.Sound())
    return Problem(WhatIsWrong(file, dist.File, verified.Problems),
                   buildsOwn ? "the build made a broken file: rebuild it (scripts/demo without --no-build)"
                             : "the demo installs a Kelvane distribution file (KELSW.EXE) as the build makes it; "
                               "kelbuild verify FILE checks one");
  return dist;
}

// Why a headless run did not install, with the screens that show it.
Status WhyNotInstalled(const RunResult& result, const fs::path& dist) {
  switch (result.Outcome) {
    case RunOutcome::TimedOut:
    case RunOutcome::RigFailed: {
      // Only the end of a long log is quoted: of 4000 bytes, those from 2500 on.
      const std::string log = result.Log.size() > 1500 ? result.Log.substr(result.Log.size() - 1500) : result.Log;
      return Problem(std::string("the DOSBox run ") +
                         (result.Outcome == RunOutcome::TimedOut ? "timed out" : "left no result") +
                         "; DOSBox said:\n" + log,
                     "run again with --keep and look at dosbox.log in the scratch folder");
    }
    case RunOutcome::ExecFailed:
      return Problem("DOS could not start KELSW.EXE (error " + std::to_string(result.ExecError) + ")",
                     "check the file: kelbuild verify " + Shown(dist));
    case RunOutcome::Exited:
    case RunOutcome::OutOfKeys:
      break;
  }
  // Empty when no screen shows the key wait; each use of message below must test for that.
  const auto message = LastMessage(result);
  const std::string said = message ? Printable(message->second) : std::string();
  if (result.Outcome == RunOutcome::OutOfKeys) {
    // The installer is still waiting: it asked again, and the demo has typed all it had.
    const std::string question = QuestionAsked(result.Screen);
    if (message) ShowScreen("The DOS screen with the installer's message:", message->first);
    ShowScreen(message ? "The DOS screen at the end, the installer waiting for keys:" : "The DOS screen at the end:",
               result.Screen);
    if (question.empty())
      return Problem("the installer waited for more keys than the demo types (two answers)",
                     "see the screen above; try other --dir and --colour answers, or --play");
    // A stop message before the repeated question explains why it was asked again, so its advice
    // is preferred to the general one.
    return Problem("the installer asked " + question + " again" +
                       (message ? " after: \"" + said + "\"" : std::string()) + "; the demo had no more answers",
                   message ? Advice(message->second) : "try other --dir and --colour answers, or --play");
  }
  if (message) {
    ShowScreen("The DOS screen when the installer stopped:", message->first);
    return Problem("the installer stopped with \"" + said + "\"", Advice(message->second));
  }
  ShowScreen("The DOS screen at the end:", result.Screen);
  return Problem("the installer ended without its closing lines (exit code " + std::to_string(result.ExitCode()) + ")",
                 "see the screen above");
}

// Runs the whole demonstration and returns the exit status. The checks that need no scratch drive
// come first; then the drive is filled, and DOSBox runs either in a window or headless with typed
// answers. After an interruption it returns 1 without a message, because main replaces that status
// and reports the signal.
int Demo(const Options& options) {
  if (const std::string why = DosBoxMissing(); !why.empty())
    return Fail(why, "run scripts/setup demo as root (it installs dosbox and nasm), then scripts/demo again");
  const Result<Distribution> dist = ReadDistribution(options.Dist);
  if (!dist) return Fail(dist.AsStatus());
  // Both answers are checked before the scratch drive is set up, so one that cannot be typed costs
  // no run.
  const auto dirKeys = Answer(options.Dir), colourKeys = Answer(options.Colour);
  if (!dirKeys || !colourKeys) return Fail("an answer must be printable ASCII, at most 126 characters");

  std::cout << Bold("Kelvane installation in DOSBox") << "\n"
            << "  distribution file  " << Shown(options.Dist) << " (" << dist->File.size() << " bytes)\n";

  DosBoxRun run("kelvane-demo");
  run.Keep(keepRun);
  run.HardDisk('C');
  run.Put('C', "DOWNLOAD\\KELSW.EXE", options.Dist);
  const fs::path source = run.HostPath('C', "DOWNLOAD\\KELSW.EXE");
  // Gives the copy the time of the original file. sourceStamp is read from the copy, so it must be
  // taken after this line.
  fs::last_write_time(source, fs::last_write_time(options.Dist));
  const DosStamp sourceStamp = ToDosStamp(HostTime(source));
  std::cout << "  scratch drive C:   " << Printable(run.Folder('C').string())
            << (keepRun ? " (kept)" : " (removed at the end)") << "\n";
  // Declared after run and so destroyed before it: the closing words come while run still exists,
  // on each return below and also when an exception unwinds Demo.
  struct Closing {
    ~Closing() { SayWhereTheRunIs(); }
  } closing;
  run.StartIn('C', "\\DOWNLOAD");
  run.Program("KELSW.EXE");

  if (options.Play) {
    const Status played = PlayInWindow(run);
    // Asked before played is looked at, because PlayInWindow reports an interrupted session as
    // Done.
    if (Interruption()) return 1;
    if (!played) return Fail(played);
    const auto master = FindMasterDir(run.Folder('C'));
    if (!master) return Fail("no installation on the scratch drive (KEL.EXE is nowhere on C:)");
    ShowInstallation(*master, dist->File, dist->Report, options.Dist, sourceStamp);
    return 0;
  }

  // The order must be that of the installer's questions: directory first, then color.
  // WhyNotInstalled speaks of two answers, so its text must change if more are typed here.
  run.Type(*dirKeys);
  run.Type(*colourKeys);
  std::cout << "  C:\\DOWNLOAD> KELSW  in headless DOSBox; directory prompt: " << Described(options.Dir)
            << "; color question: " << Described(options.Colour) << "\n";
  std::cout.flush();
  // A signal that came before DOSBox was started found no such child to end, so it has to be
  // noticed here or the run would start anyway.
  if (Interruption()) return 1;
  const RunResult& result = run.Run();
  // A run ended by the signal would otherwise be reported as a failed installation.
  if (Interruption()) return 1;
  if (!InstallationCompleted(result)) return Fail(WhyNotInstalled(result, options.Dist));

  std::printf("  %s in %.1f s, exit code 0\n", Green("installed").c_str(), result.Seconds);
  ShowFinalScreen(result);
  // The directory is searched for on the drive and not taken from --dir, as an empty answer leaves
  // the choice to the installer.
  const auto master = FindMasterDir(run.Folder('C'));
  if (!master) return Fail("the installer reported success but KEL.EXE is nowhere on C:");
  ShowInstallation(*master, dist->File, dist->Report, options.Dist, sourceStamp);
  return 0;
}

// Unset, empty and "0" mean no; any other value means yes, even "false" or "no".
bool Truthy(const char* value) { return value && *value && std::strcmp(value, "0") != 0; }

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  // A status of 0 or more ends the program here; a negative one means to go on.
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (!line.Operands.empty()) return UsageError(Tool, "unexpected operand: " + line.Operands.front());
  Options options;
  options.Dir = line.Value("dir").value_or("");
  options.Colour = line.Value("colour").value_or(line.Value("color").value_or("Y"));
  if (const auto dist = line.Value("dist")) options.Dist = *dist;
  options.Keep = line.Has("keep");
  options.Play = line.Has("play");
  options.Plain = line.Has("plain");
  // Must come before the first Fail below, which writes in the colours chosen here.
  UseColours(UseColour(stdout, options.Plain), UseColour(stderr, options.Plain));
  keepRun = options.Keep || Truthy(std::getenv("KEEP_DOS_RUNS")) || Truthy(std::getenv("KEEP_DOSBOX_RUNS"));
  // The display is tested before the scratch drive is made. --check-display ends here with 0 and
  // never reaches Demo.
  if (options.Play || line.Has("check-display")) {
    if (const Status display = CheckDisplay(); !display) return Fail(display);
    if (line.Has("check-display")) return 0;
  }
  // Before Demo, which starts DOSBox, so that a signal during the run ends the child and lets Demo
  // return and clean up.
  CatchInterruptions();
  int status;
  try {
    // By the time this returns or throws, Demo's local objects are gone, so the scratch drive has
    // been dealt with before the lines below report on it.
    status = Demo(options);
  } catch (const std::exception& e) {
    status =
        Fail(e.what(), "check that $TMPDIR (else /tmp) is writable, then run again; --keep keeps what the run left");
  }
  // Takes precedence over whatever Demo returned: SIGINT is 2, so Ctrl-C gives 130.
  if (const int signal = Interruption()) {
    // Brings out the buffered normal output before the message on stderr, so that the two appear
    // in order.
    std::cout.flush();
    const char* by = signal == SIGINT ? "Ctrl-C (SIGINT)" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::cerr << Red(std::string("demo: interrupted by ") + by + "; the scratch folder is " +
                     (keepRun ? "kept" : "removed"))
              << "\n";
    return 128 + signal;
  }
  return status;
}
