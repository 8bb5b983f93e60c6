#include "rig/DosBoxX.h"

#include <stdexcept>

#include "host/ProgramOnPath.h"
#include "rig/HostTools.h"

namespace fs = std::filesystem;

DosBoxXRun::DosBoxXRun(std::string_view label) : DosBoxCommonRun(label, Dos::DosBoxX, 30) {}

// True for processors RIG.COM (386 code) cannot run on.
bool DosBoxXRun::Before386() const {
  for (const char* older : {"8086", "80186", "286"})
    if (cpu_.starts_with(older)) return true;  // also the _prefetch kinds
  return false;
}

void DosBoxXRun::Prepare(RigControl&) {
  if (!Before386()) return;
  if (!bursts_.empty()) throw std::logic_error("RIG86.COM (before the 386) has no key script");
  fs::copy_file(DOSBOXX_RIG86_COM, RigFolder() / "RIG86.COM", fs::copy_options::overwrite_existing);
}

void DosBoxXRun::Launch() {
  // cycles=auto: cycles=max crashes some parallel runs ("RuntimeError: unreachable"), and so
  // does startbanner=false now and then.
  std::string conf =
      "[sdl]\nautolock=false\n"
      "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
      "[cpu]\ncycles=auto\ncputype=" +
      cpu_ + "\n" + DosBoxDeviceSettings;
  // DOSBox-X sees the run's folder as its own current directory: relative names.
  for (const std::string& command : Commands(true, Before386() ? "RIG86.COM" : "RIG.COM")) conf += command + "\n";
  rig::WriteAll(directory_ / "dosboxx.conf", conf);

  // The runner ends itself after the time limit; timeout kills node if even that fails.
  std::vector<std::string> args = {"timeout",
                                   "-k",
                                   "3",
                                   std::to_string(timeout_ + 5),
                                   "node",
                                   DOSBOXX_RUNNER,
                                   DOSBOXX_DIST,
                                   directory_.string(),
                                   std::to_string(timeout_),
                                   "--read-only",
                                   "--done",
                                   fs::relative(ResultFile(), directory_).string()};
  for (const auto& [letter, drive] : drives_)
    args.push_back(fs::relative(drive.IsImage() ? ImageFile(letter) : drive.Folder, directory_).string());
  args.push_back(fs::relative(RigFolder(), directory_).string());

  const fs::path resultFile = ResultFile();
  auto complete = [&] { return ResultComplete(resultFile); };
  result_.EmulatorStatus = SpawnHere(args, complete);
  // DOSBox-X (WebAssembly) crashes now and then at start-up; the runner then leaves the
  // drives untouched and says so with status 3.
  for (int again = 0; result_.EmulatorStatus == 3 && again < 2; ++again)
    result_.EmulatorStatus = SpawnHere(args, complete);
}

std::string DosBoxXMissing() {
  if (!fs::exists(DOS_RIG_COM)) return "RIG.COM was not built (nasm missing?)";
  if (!ProgramOnPath("node")) return "node (Node.js) is not installed";
  if (!ProgramOnPath("timeout")) return "timeout is not installed";
  const fs::path dist = DOSBOXX_DIST;
  if (!fs::exists(dist / "emulators.js") || !fs::exists(dist / "wdosbox-x.wasm"))
    return "the npm package emulators is not in " + dist.string() + " (bash scripts/setup installs it)";
  if (!fs::exists(DOSBOXX_RUNNER)) return std::string("no runner ") + DOSBOXX_RUNNER;
  return {};
}
