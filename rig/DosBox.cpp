#include "rig/DosBox.h"

#include <stdexcept>

#include "host/ProgramOnPath.h"
#include "rig/HostTools.h"

namespace fs = std::filesystem;

DosBoxRun::DosBoxRun(std::string_view label) : DosBoxCommonRun(label, Dos::DosBox, 30) {}

void DosBoxRun::CheckDrive(char, Mount kind) const {
  if (kind == Mount::HardDiskImage) throw std::invalid_argument("DOSBox 0.74-3 has no hard-disk images here");
}

// DOSBox's configuration for a run, sound and every other device off.
void DosBoxRun::WriteConfiguration(const std::string& cycles) const {
  rig::WriteAll(directory_ / "dosbox.conf.rig",
                "[sdl]\noutput=surface\nfullscreen=false\nautolock=false\nwaitonerror=false\n"
                "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                "[cpu]\ncycles=" +
                    cycles + "\n" + DosBoxDeviceSettings);
}

int DosBoxRun::RunInWindow() {
  if (ran_) throw std::logic_error("a run runs once");
  if (program_.empty()) throw std::logic_error("no program to run");
  ran_ = true;
  BuildImages();
  // cycles=auto: a person types at it, and the host stays responsive.
  WriteConfiguration("auto");
  std::vector<std::string> args = {"dosbox", "-conf", (directory_ / "dosbox.conf.rig").string()};
  for (const auto& command : Commands(false, "RIG.COM", true)) {
    args.push_back("-c");
    args.push_back(command);
  }
  return SpawnHere(args, {}, true);
}

void DosBoxRun::Launch() {
  WriteConfiguration(cycles_);
  std::vector<std::string> args = {
      "timeout", "-k", "3", std::to_string(timeout_), "dosbox", "-conf", (directory_ / "dosbox.conf.rig").string()};
  for (const auto& command : Commands(false, "RIG.COM")) {
    args.push_back("-c");
    args.push_back(command);
  }
  // DOSBox can hang after the rig is done (a program ended inside a DOS console read):
  // two seconds after RIG.OUT is complete it is killed.
  const fs::path resultFile = ResultFile();
  result_.EmulatorStatus = SpawnHere(args, [&] { return ResultComplete(resultFile); });
}

std::string DosBoxMissing() {
  if (!fs::exists(DOS_RIG_COM)) return "RIG.COM was not built (nasm missing?)";
  if (!ProgramOnPath("dosbox")) return "dosbox is not installed";
  if (!ProgramOnPath("timeout")) return "timeout is not installed";
  return {};
}
