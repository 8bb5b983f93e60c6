/*
 * Checks whether DOSBox-X can run here, writes the configuration of one run and builds the command
 * line for it. The job's cputype and DOS commands go into dosboxx.conf, while its entries, time
 * limit and result file become arguments of the runner. Nothing is started here: the caller gets
 * the argument list and has to run it.
 */
#include "rig/DosBoxX.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "host/ProgramOnPath.h"

namespace fs = std::filesystem;

std::string DosBoxXMissing() {
  if (!ProgramOnPath("node")) return "node (Node.js) is not installed";
  if (!ProgramOnPath("timeout")) return "timeout is not installed";
  const fs::path dist = DOSBOXX_DIST;
  if (!fs::exists(dist / "emulators.js") || !fs::exists(dist / "wdosbox-x.wasm"))
    return "the npm package emulators is not in " + dist.string() + " (bash scripts/setup installs it)";
  if (!fs::exists(DOSBOXX_RUNNER)) return std::string("no runner ") + DOSBOXX_RUNNER;
  return {};
}

// Compares by prefix, so "auto", "386" and unknown names all give false.
bool DosBoxXBefore386(const std::string& cpu) {
  for (const char* older : {"8086", "80186", "286"})
    if (cpu.starts_with(older)) return true;  // also the _prefetch kinds
  return false;
}

const char* const DeviceSettings =
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[joystick]\njoysticktype=none\n"
    "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n"
    "[autoexec]\n";

std::vector<std::string> DosBoxXPrepare(const DosBoxXJob& job) {
  // cycles=auto: cycles=max crashes some parallel runs ("RuntimeError: unreachable"), and so
  // does startbanner=false now and then.
  std::string conf =
      "[sdl]\nautolock=false\n"
      "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
      "[cpu]\ncycles=auto\ncputype=" + job.Cpu + "\n" + DeviceSettings;
  // DeviceSettings ends with the [autoexec] header, so it has to come last before these lines; a
  // section added after it would swallow the commands.
  for (const std::string& command : job.Commands) conf += command + "\n";
  std::ofstream out(job.RunDirectory / "dosboxx.conf", std::ios::trunc);
  out << conf;
  // RunDirectory must exist already, since opening the stream creates no folder; a failed open
  // ends here.
  if (!out) throw std::runtime_error("cannot write dosboxx.conf");

  // The runner ends itself after Seconds; timeout kills node if even that fails.
  std::vector<std::string> args = {"timeout", "-k", "3", std::to_string(job.Seconds + 5), "node",
                                   DOSBOXX_RUNNER, DOSBOXX_DIST, job.RunDirectory.string(),
                                   std::to_string(job.Seconds), "--read-only"};
  if (!job.DoneFile.empty()) {
    args.push_back("--done");
    args.push_back(job.DoneFile);
  }
  for (const std::string& entry : job.Entries) args.push_back(entry);
  // With Seconds at 30 the runner gets 30, timeout sends its signal at 35, and -k 3 kills node at
  // 38.
  return args;
}
