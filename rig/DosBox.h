#pragma once
// Runs on Debian's DOSBox 0.74-3, headless (SDL's dummy drivers), or in a window for a
// person (the demo's play mode).
//
// DOSBox 0.74-3 cannot show read-only files, critical errors (INT 24h is never called),
// file time stamps (5701h is ignored) or a Ctrl-C raised by DOS itself; those behaviours
// belong to the simulated PC's tests, to DOSBox-X (rig/DosBoxX.h) and to QEMU
// (rig/Qemu.h).

#include <string>
#include <string_view>

#include "rig/DosBoxCommon.h"

class DosBoxRun : public DosBoxCommonRun {
 public:
  explicit DosBoxRun(std::string_view label = "run");

  // DOSBox's [cpu] cycles setting ("max" unless changed; "fixed 3000" for a slow PC).
  void Cycles(std::string_view cycles) { cycles_ = cycles; }

  // Instead of Run(), for a person at the screen: DOSBox in a window on $DISPLAY (sound
  // off) with the drives mounted and the program started where StartIn says, without a key
  // script, and the DOS prompt left to the user afterwards (EXIT ends DOSBox). No time
  // limit and no result; what DOSBox printed is dosbox.log in Directory(). Returns
  // DOSBox's exit status (128 + N after signal N).
  int RunInWindow();

 protected:
  void CheckDrive(char letter, Mount kind) const override;
  void Launch() override;
  std::string LogName() const override { return "dosbox.log"; }

 private:
  void WriteConfiguration(const std::string& cycles) const;
  std::string cycles_ = "max";
};

// Empty when DOSBox runs can work here, else why not (for GTEST_SKIP).
std::string DosBoxMissing();
