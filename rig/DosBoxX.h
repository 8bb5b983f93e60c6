#pragma once
// Runs on DOSBox-X, the WebAssembly build in the npm package "emulators", under node:
// rig/dosboxx-run.js copies the run's drive folders, images and rig folder into the
// emulator's in-memory file system, runs dosboxx.conf and writes everything back.
//
// What DOSBox-X shows that DOSBox 0.74-3 does not: 5701h sets stamps on FAT images;
// files without write permission on its own (in-memory) drives refuse writes with 5;
// Ctrl-C in a DOS console read raises INT 23h. It never calls INT 24h either.

#include <string>
#include <string_view>

#include "rig/DosBoxCommon.h"

class DosBoxXRun : public DosBoxCommonRun {
 public:
  explicit DosBoxXRun(std::string_view label = "run");

  // A partitioned FAT16 hard-disk image (imgmount -t hdd) of about 'imageMB'.
  using DosRun::HardDiskImage;
  // cputype (auto, 8086, 286, 386, ...). Below the 386 the run uses RIG86.COM, which has
  // no key script.
  void Cpu(std::string_view cputype) { cpu_ = cputype; }

 protected:
  void Prepare(RigControl& control) override;
  void Launch() override;
  std::string LogName() const override { return "dosboxx.log"; }

 private:
  bool Before386() const;
  std::string cpu_ = "auto";
};

// Empty when DOSBox-X runs can work here, else why not (for GTEST_SKIP).
std::string DosBoxXMissing();
