// kelvane-demo: installs the distribution file KELSW.EXE on a scratch drive in DOSBox, as a user would from
// C:\DOWNLOAD, and shows the final DOS screen, the master directory and the build figures.
// scripts/demo builds this program and runs it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "demo/ColourSet.h"
#include "demo/DirListing.h"
#include "demo/Interruption.h"
#include "demo/XDisplay.h"
#include "host/CommandLine.h"
#include "host/FileIo.h"
#include "host/TerminalColour.h"
#include "lzh/LzhArchive.h"
#include "layout/BuildValues.h"
#include "kelbuild/Distribution.h"
#include "rig/DosBoxRig.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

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
        {"keep", 0, nullptr, "keep the scratch drive and say where it is (also KEEP_DOSBOX_RUNS=1)"},
        {"play", 0, nullptr, "open DOSBox in a window and type the answers yourself (needs an X display)"},
        {"plain", 0, nullptr, "no colors (also when NO_COLOR is set, TERM=dumb or not a terminal)"},
        {"dist", 0, "FILE", "the distribution file (default " DEMO_DIST_FILE ")"},
        {"check-display", 0, nullptr, "only check the X display that --play needs, and end (0: it answers)"},
    },
};

constexpr const char* ClosingLines[] = {"Installation complete, You are back in DOS...",
                                        "Type KEL to execute the Kelvane system"};
constexpr const char* KeyWait = "Hit any key to continue...";

struct Options {
  std::string Dir;
  std::string Colour = "Y";
  bool Keep = false;
  bool Play = false;
  bool Plain = false;
  fs::path Dist = DEMO_DIST_FILE;
};

bool colourOutput = false;  // on stdout
bool colourErrors = false;  // on stderr
bool keepRun = false;

std::string Sgr(const char* code, const std::string& text) {
  return colourOutput ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
}
std::string Red(const std::string& text) {
  return colourErrors ? "\x1b[1;31m" + text + "\x1b[0m" : text;
}
std::string Bold(const std::string& text) { return Sgr("1", text); }
std::string Green(const std::string& text) { return Sgr("1;32", text); }

int Fail(const std::string& what, const std::string& todo = {}) {
  std::cerr << Red("demo: " + what) << "\n";
  if (!todo.empty()) std::cerr << "      " << todo << "\n";
  return 1;
}

Bytes ReadBytes(const fs::path& file) {
  Bytes bytes;
  std::string error;
  return ReadWholeFile(file, bytes, error) ? bytes : Bytes{};
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text;
}

// An answer as typed keys, Enter last. Empty when it cannot be typed.
std::optional<Burst> Answer(const std::string& text) {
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

// A path below the current directory as a relative one.
std::string Shown(const fs::path& path) {
  std::error_code ec;
  const fs::path relative = fs::relative(path, fs::current_path(ec), ec);
  return !ec && !relative.empty() && *relative.begin() != ".." ? relative.string() : path.string();
}

std::string Rule() { return std::string(80, '-') + "\n"; }

void ShowScreen(const std::string& title, const DosScreen& screen) {
  std::cout << "\n" << Bold(title) << "\n" << Rule() << RenderScreen(screen, {.Colour = colourOutput}) << Rule();
}

// The final screen; when the installer's output scrolled its top away after the last key
// wait, those rows (from that wait's snapshot) come first, above a dotted line.
void ShowFinalScreen(const RunResult& result) {
  const int away = result.Snapshots.empty() ? -1 : RowsScrolledAway(result.Snapshots.back(), result.Screen);
  if (away <= 0) return ShowScreen("The DOS screen at the end:", result.Screen);
  std::string dots;
  for (int i = 0; i < DosColumns / 2; ++i) dots += i ? " ." : ".";
  std::cout << "\n"
            << Bold("The DOS screen at the end (the " + Plural(size_t(away), "row", "rows") +
                    " above the dotted line scrolled off its top):")
            << "\n" << Rule()
            << RenderScreen(result.Snapshots.back(), {.Colour = colourOutput, .FirstRow = 0, .Rows = away})
            << dots << "\n" << RenderScreen(result.Screen, {.Colour = colourOutput}) << Rule();
}

// The folder holding the installed KEL.EXE, as a DOS path and a host path.
struct MasterDir {
  std::string DosPath;
  fs::path Host;
};

std::optional<MasterDir> FindMasterDir(const fs::path& drive) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(drive, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && Upper(it->path().filename().string()) == "KEL.EXE") found.push_back(it->path().parent_path());
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());
  std::string dos = "C:\\";
  for (const auto& part : fs::relative(found[0], drive)) {
    if (part == ".") continue;
    if (dos.back() != '\\') dos += '\\';
    dos += Upper(part.string());
  }
  return MasterDir{dos, found[0]};
}

std::time_t HostTime(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The master directory in DOS's order (what was there before, the installer's copy, then the
// members as the extractor wrote them), with the dates the installer gives the files on DOS;
// 'source' is the stamp of C:\DOWNLOAD\KELSW.EXE before the run.
void ShowListing(const MasterDir& master, const Bytes& dist, DosStamp source) {
  const LzhListing archive = ListLzhArchive(dist);
  std::vector<std::string> order = {"KELSW.EXE"};
  for (const LzhEntry& entry : archive.Entries) order.push_back(entry.Header.Name);

  std::vector<DirEntry> entries;
  std::error_code ec;
  for (const auto& file : fs::directory_iterator(master.Host, ec)) {
    DirEntry entry;
    entry.Name = Upper(file.path().filename().string());
    entry.Directory = file.is_directory();
    entry.Size = entry.Directory ? 0 : uint32_t(file.file_size());
    DosStamp stamp = ToDosStamp(HostTime(file.path()));
    if (entry.Name == "KELSW.EXE") stamp = source;
    for (const LzhEntry& member : archive.Entries)
      if (entry.Name == member.Header.Name) stamp = {member.Header.Date, member.Header.Time};
    entry.Date = stamp.Date;
    entry.Time = stamp.Time;
    entries.push_back(entry);
  }
  auto rank = [&](const DirEntry& e) {
    const auto at = std::find(order.begin(), order.end(), e.Name);
    return at == order.end() ? 0 : size_t(at - order.begin()) + 1;
  };
  std::sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    return rank(a) != rank(b) ? rank(a) < rank(b) : a.Name < b.Name;
  });

  std::cout << "\n" << Bold("The master directory, as DIR lists it on DOS:") << "\n\n"
            << DirListing(master.DosPath, entries) << "\n"
            << "Dates: the seven members carry the date stored in the archive, KELSW.EXE that of\n"
               "C:\\DOWNLOAD\\KELSW.EXE (here: when the distribution file was built, in UTC), as the\n"
               "installer sets them on DOS. DOSBox ignores setting a file's date (21h/5701h), so the\n"
               "files on the scratch drive itself carry the time of this run.\n";
}

// The colour set that the patch stage wrote into the installed KEL.EXE.
void ShowColourSet(const MasterDir& master, const Bytes& dist, const DistributionReport& report) {
  constexpr size_t ColoursInBlock = ProductDataSize + 4;
  const size_t at = report.MainMarkerOffset + BlockMarkerSize - 1 + ColoursInBlock;
  const size_t own = report.SelfMarkerOffset + BlockMarkerSize - 1 + ColoursInBlock;
  const Bytes kel = ReadBytes(master.Host / "KEL.EXE");
  if (kel.size() < at + ColourCount || dist.size() < own + ColourCount) return;
  const uint8_t* colours = kel.data() + at;
  const bool white = std::all_of(colours, colours + ColourCount, [](uint8_t b) { return b == 0x0F; });
  const bool shipped = std::equal(colours, colours + ColourCount, dist.begin() + long(own));
  std::cout << "\n" << Bold("Color set in " + master.DosPath + "\\KEL.EXE:") << " "
            << (white ? "all white" : shipped ? "the shipped color set" : "not one the installer writes") << "\n"
            << ColourSetView(colours, ColourCount, colourOutput);
}

void ShowFigures(const DistributionReport& r, const fs::path& dist) {
  uint32_t packed = 0, unpacked = 0;
  for (const MemberFigures& m : r.Members) {
    packed += m.Packed;
    unpacked += m.Unpacked;
  }
  const fs::path report = dist.parent_path() / "BUILD-REPORT.txt";
  char text[1024];
  std::snprintf(text, sizeof text,
                "  KELSW.EXE        %6u bytes, checked by kelbuild verify\n"
                "  installer        %6u bytes: MZ header %u + image %u; memory %u to %u\n"
                "  extractor        %6u bytes: MZ header %u + image %u; memory %u\n"
                "  archive          %6u bytes: %s, %u -> %u bytes (%.1f%%)\n"
                "  peak disk need   %6u bytes (the installer checks for %u)\n",
                r.TotalSize, r.PayloadOffset, r.Installer.HeaderSize, r.PayloadOffset - r.Installer.HeaderSize,
                r.Installer.MinMemory(), r.Installer.MaxMemory(), r.ExtractorSize, r.Extractor.HeaderSize,
                r.ExtractorSize - r.Extractor.HeaderSize, r.Extractor.MinMemory(), r.ArchiveSize,
                Plural(r.Members.size(), "member", "members").c_str(), unpacked, packed,
                unpacked ? 100.0 * packed / unpacked : 0.0, r.PeakDisk, PeakDiskMax);
  std::cout << "\n" << Bold("Build figures") << (fs::exists(report) ? " (all of them: " + Shown(report) + ")" : "")
            << ":\n" << text;
}

// What a stop message means for the demo's user.
std::string Advice(const std::string& message) {
  static const std::pair<const char*, const char*> Table[] = {
      {"400k free disk space required", "the demo mounts only drive C: (about 250 MB free): name a directory on C:"},
      {"Can`t create", "only the last part of the directory is made: its parent must exist and no file may have its name"},
      {"Copy NOT successful", "the installer could not copy itself into the master directory"},
      {"Unable to", "the payload could not be written out or run: check the file with kelbuild verify, rebuild"},
      {"Incompatible", "a configuration block marker is not where the build says: rebuild the distribution file"},
      {"must be in the current directory", "the installer did not find its own file: see the scratch drive with --keep"},
  };
  for (const auto& [start, advice] : Table)
    if (message.find(start) != std::string::npos) return advice;
  return "see the screen above";
}

std::string Trimmed(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// The last screen on which the installer waited after a message, and the message.
std::optional<std::pair<DosScreen, std::string>> LastMessage(const RunResult& result) {
  std::vector<const DosScreen*> screens;
  for (size_t i = 1; i < result.Snapshots.size(); ++i) screens.push_back(&result.Snapshots[i]);
  screens.push_back(&result.Screen);
  std::optional<std::pair<DosScreen, std::string>> last;
  for (const DosScreen* screen : screens)
    if (screen->Row(DosRows - 1).find(KeyWait) != std::string::npos)
      last = std::make_pair(*screen, Trimmed(screen->Row(DosRows - 2)));
  return last;
}

// The question on the cursor's row of a screen where the installer waited: "for the
// directory", "the colour question", or empty.
std::string QuestionAsked(const DosScreen& screen) {
  const std::string row = screen.Row(screen.CursorRow < DosRows ? screen.CursorRow : DosRows - 1);
  if (row.find("master directory name?") != std::string::npos) return "for the directory";
  if (row.find("Can you see 4 X`s?") != std::string::npos) return "the color question";
  return {};
}

std::vector<std::string> PlayEnvironment(const fs::path& home) {
  std::vector<std::string> env;
  bool authority = false;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("DOSBOX_") || entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("SDL_AUDIODRIVER=") ||
        entry.starts_with("HOME="))
      continue;
    authority |= entry.starts_with("XAUTHORITY=");
    env.push_back(entry);
  }
  // The X server's cookie stays reachable with a private HOME.
  if (const char* userHome = std::getenv("HOME"); !authority && userHome)
    env.push_back("XAUTHORITY=" + (fs::path(userHome) / ".Xauthority").string());
  env.push_back("HOME=" + home.string());
  // A window on X or nothing (SDL would else fall back to drawing in the terminal), and no
  // sound device opened at all.
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// DOSBox in a window on the scratch drive, KELSW.EXE started; returns DOSBox's status.
int RunWindowed(DosBoxRun& run) {
  const fs::path conf = run.Directory() / "dosbox-play.conf";
  std::ofstream(conf) << "[sdl]\noutput=surface\nfullscreen=false\nautolock=false\n"
                         "[dosbox]\nmachine=svga_s3\nmemsize=16\n[cpu]\ncycles=auto\n"
                         "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
                         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[speaker]\npcspeaker=false\ntandy=off\n"
                         "disney=false\n[joystick]\njoysticktype=none\n"
                         "[dos]\nkeyboardlayout=none\n[autoexec]\n";
  const std::vector<std::string> args = {"dosbox", "-conf", conf.string(), "-c",
                                         "mount c \"" + run.Folder('C').string() + "\"", "-c", "C:", "-c",
                                         "cd \\DOWNLOAD", "-c", "KELSW.EXE"};
  std::vector<std::string> env = PlayEnvironment(run.Directory() / "home");
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const fs::path log = run.Directory() / "dosbox-play.log";
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (!out || dup2(fileno(stdout), 2) < 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0) return -1;
  while (waitpid(pid, &status, 0) != pid)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  return fs::weakly_canonical(a, ec1) == fs::weakly_canonical(b, ec2) && !ec1 && !ec2;
}

// What is wrong with a file that is not a sound distribution file, as one message.
std::string WhatIsWrong(const fs::path& file, const Bytes& bytes, const std::vector<std::string>& problems) {
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
    std::string start;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
      start += hex;
    }
    return Shown(file) + " is not a DOS program: it starts with " + start + ", not with \"MZ\" (4D 5A)";
  }
  std::string all = Shown(file) + " is a DOS program but not a sound Kelvane distribution file:";
  for (const auto& p : problems) all += "\n      " + p;
  return all;
}

// The closing words when the demo is interrupted or ends with --keep.
void SayWhereTheRunIs() {
  if (keepRun)
    std::cout << "\nKept: the scratch drive above, and beside it rig/RIG.OUT (the rig's result; dosscreen\n"
                 "prints its screen, --snapshot N the screen at each key wait) and dosbox.log (what\n"
                 "DOSBox printed).\n";
}

int Demo(const Options& options) {
  if (const std::string why = DosBoxMissing(); !why.empty())
    return Fail(why, "run scripts/setup demo as root (it installs dosbox and nasm), then scripts/demo again");
  const bool buildsOwn = SamePath(options.Dist, DEMO_DIST_FILE);
  Bytes dist;
  if (std::string error; !ReadWholeFile(options.Dist, dist, error, DistributionSizeLimit))
    return Fail(error, buildsOwn ? "build it: scripts/demo without --no-build, or cmake --build on the build folder"
                                 : "name an existing distribution file with --dist");
  if (dist.empty())
    return Fail(Shown(options.Dist) + " is empty", buildsOwn ? "rebuild it: scripts/demo without --no-build"
                                                             : "name a distribution file (KELSW.EXE) with --dist");
  DistributionReport report;
  if (const auto problems = VerifyDistribution(dist, report); !problems.empty())
    return Fail(WhatIsWrong(options.Dist, dist, problems),
                buildsOwn ? "the build made a broken file: rebuild it (scripts/demo without --no-build)"
                          : "the demo installs a Kelvane distribution file (KELSW.EXE) as the build makes it; "
                            "kelbuild verify FILE checks one");
  const auto dirKeys = Answer(options.Dir), colourKeys = Answer(options.Colour);
  if (!dirKeys || !colourKeys) return Fail("an answer must be printable ASCII, at most 126 characters");

  std::cout << Bold("Kelvane installation in DOSBox") << "\n"
            << "  distribution file  " << Shown(options.Dist) << " (" << dist.size() << " bytes)\n";

  DosBoxRun run("kelvane-demo");
  run.Keep(keepRun);
  run.HardDisk('C');
  run.Put('C', "DOWNLOAD\\KELSW.EXE", options.Dist);
  const fs::path source = run.HostPath('C', "DOWNLOAD\\KELSW.EXE");
  fs::last_write_time(source, fs::last_write_time(options.Dist));
  const DosStamp sourceStamp = ToDosStamp(HostTime(source));
  std::cout << "  scratch drive C:   " << run.Folder('C').string() << (keepRun ? " (kept)" : " (removed at the end)")
            << "\n";
  struct Closing {
    ~Closing() { SayWhereTheRunIs(); }
  } closing;

  if (options.Play) {
    std::cout << "  DOSBox opens in a window with C:\\DOWNLOAD\\KELSW.EXE started. Answer its questions;\n"
                 "  afterwards try DIR and KEL at the DOS prompt, and type EXIT to come back here.\n";
    std::cout.flush();
    const int status = Interruption() ? 0 : RunWindowed(run);
    if (Interruption()) return 1;
    if (status != 0) {
      std::ifstream in(run.Directory() / "dosbox-play.log");
      const std::string log(std::istreambuf_iterator<char>(in), {});
      return Fail("DOSBox ended with status " + std::to_string(status) + ":\n" +
                      (log.size() > 1500 ? log.substr(log.size() - 1500) : log),
                  "play mode needs a working X display ($DISPLAY=" + std::string(std::getenv("DISPLAY") ?: "") + ")");
    }
    const auto master = FindMasterDir(run.Folder('C'));
    if (!master) return Fail("no installation on the scratch drive (KEL.EXE is nowhere on C:)");
    ShowListing(*master, dist, sourceStamp);
    ShowColourSet(*master, dist, report);
    ShowFigures(report, options.Dist);
    return 0;
  }

  run.StartIn('C', "\\DOWNLOAD");
  run.Program("KELSW.EXE");
  run.Type(*dirKeys);
  run.Type(*colourKeys);
  std::cout << "  C:\\DOWNLOAD> KELSW  in headless DOSBox; directory prompt: " << Described(options.Dir)
            << "; color question: " << Described(options.Colour) << "\n";
  std::cout.flush();
  if (Interruption()) return 1;
  const RunResult& result = run.Run();
  if (Interruption()) return 1;

  switch (result.Outcome) {
    case RunOutcome::TimedOut:
    case RunOutcome::RigFailed: {
      const std::string log = result.Log.size() > 1500 ? result.Log.substr(result.Log.size() - 1500) : result.Log;
      return Fail(std::string("the DOSBox run ") + (result.Outcome == RunOutcome::TimedOut ? "timed out" : "left no result") +
                      "; DOSBox said:\n" + log,
                  "run again with --keep and look at dosbox.log in the scratch folder");
    }
    case RunOutcome::ExecFailed:
      return Fail("DOS could not start KELSW.EXE (error " + std::to_string(result.ExecError) + ")",
                  "check the file: kelbuild verify " + Shown(options.Dist));
    case RunOutcome::Exited:
    case RunOutcome::OutOfKeys: break;
  }

  const bool complete = result.Outcome == RunOutcome::Exited && result.ExitCode() == 0 &&
                        result.Screen.Contains(ClosingLines[0]) && result.Screen.Contains(ClosingLines[1]);
  if (!complete) {
    const auto message = LastMessage(result);
    if (result.Outcome == RunOutcome::OutOfKeys) {
      // The installer is still waiting: it asked again, and the demo has typed all it had.
      const std::string question = QuestionAsked(result.Screen);
      if (message) ShowScreen("The DOS screen with the installer's message:", message->first);
      ShowScreen(message ? "The DOS screen at the end, the installer waiting for keys:" : "The DOS screen at the end:",
                 result.Screen);
      if (question.empty())
        return Fail("the installer waited for more keys than the demo types (two answers)",
                    "see the screen above; try other --dir and --colour answers, or --play");
      return Fail("the installer asked " + question + " again" +
                      (message ? " after: \"" + message->second + "\"" : std::string()) +
                      "; the demo had no more answers",
                  message ? Advice(message->second) : "try other --dir and --colour answers, or --play");
    }
    if (message) {
      ShowScreen("The DOS screen when the installer stopped:", message->first);
      return Fail("the installer stopped with \"" + message->second + "\"", Advice(message->second));
    }
    ShowScreen("The DOS screen at the end:", result.Screen);
    return Fail("the installer ended without its closing lines (exit code " + std::to_string(result.ExitCode()) + ")",
                "see the screen above");
  }

  std::printf("  %s in %.1f s, exit code 0\n", Green("installed").c_str(), result.Seconds);
  ShowFinalScreen(result);
  const auto master = FindMasterDir(run.Folder('C'));
  if (!master) return Fail("the installer reported success but KEL.EXE is nowhere on C:");
  ShowListing(*master, dist, sourceStamp);
  ShowColourSet(*master, dist, report);
  ShowFigures(report, options.Dist);
  return 0;
}

bool Truthy(const char* value) { return value && *value && std::strcmp(value, "0") != 0; }

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(Tool, argc, argv, line); status >= 0) return status;
  if (!line.Operands.empty()) return UsageError(Tool, "unexpected operand: " + line.Operands.front());
  Options options;
  options.Dir = line.Value("dir").value_or("");
  options.Colour = line.Value("colour").value_or(line.Value("color").value_or("Y"));
  if (const auto dist = line.Value("dist")) options.Dist = *dist;
  options.Keep = line.Has("keep");
  options.Play = line.Has("play");
  options.Plain = line.Has("plain");
  colourOutput = UseColour(stdout, options.Plain);
  colourErrors = UseColour(stderr, options.Plain);
  keepRun = options.Keep || Truthy(std::getenv("KEEP_DOSBOX_RUNS"));
  if (options.Play || line.Has("check-display")) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      return Fail("play mode needs a display, and $DISPLAY is not set",
                  "run it in a desktop session (or ssh -X); without a display, leave out --play");
    if (const std::string why = XServerProblem(display); !why.empty())
      return Fail("play mode needs a display, and no X server answers at $DISPLAY=" + std::string(display) + ": " + why,
                  "start the X server (or the ssh -X session) that $DISPLAY names, or leave out --play");
    if (line.Has("check-display")) return 0;
  }
  CatchInterruptions();
  int status;
  try {
    status = Demo(options);
  } catch (const std::exception& e) {
    status = Fail(e.what(), "check that $TMPDIR (else /tmp) is writable, then run again; --keep keeps what the run left");
  }
  if (const int signal = Interruption()) {
    std::cout.flush();
    const char* by = signal == SIGINT ? "Ctrl-C (SIGINT)" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::cerr << Red(std::string("demo: interrupted by ") + by + "; the scratch folder is " +
                                 (keepRun ? "kept" : "removed"))
              << "\n";
    return 128 + signal;
  }
  return status;
}
