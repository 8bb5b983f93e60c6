#pragma once
// What the installer tests share: a fresh simulated PC with KELSW.EXE in C:\DOWNLOAD, the
// shipped colour set back in place, and runs of the whole installer or of a dialogue body.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "installer/Dialogue.h"
#include "installer/Installation.h"
#include "installer/Built.h"
#include "layout/SelfCheck.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "tests/platform/PlatformTesting.h"
#include "tests/sim/SimPc.h"

// Stands in for the distribution file: the stages after the colour check stop on it.
inline const std::string InstallerBytes = "MZ installer stand-in";

// The self-check values that fit the stand-in (or another file), as the build stores them
// for the real file.
inline void FitSelfCheckToStandIn(const std::string& file = InstallerBytes) {
  std::string copy = file;
  SelfSum sum = {0, 0};
  AddToSelfSum(sum, reinterpret_cast<uint8_t*>(copy.data()), uint16_t(copy.size()), 0,
               Built.PatchTable.SelfMarkerOffset);
  Built.SelfCheck.FileSize = uint32_t(copy.size());
  Built.SelfCheck.FileSum = SelfSumValue(sum);
}

class InstallFixture : public testing::Test {
 protected:
  void SetUp() override {
    SimReset();
    std::memcpy(Built.ConfigBlock.ColourTable, ShippedColourTable, ColourCount);
    FitSelfCheckToStandIn();
    SimMakeDir("C:\\DOWNLOAD");
    SimSetCurrentDir("C:\\DOWNLOAD");
  }
  void TearDown() override { std::memcpy(Built.ConfigBlock.ColourTable, ShippedColourTable, ColourCount); }

  static void PutInstaller(const char* path = "C:\\DOWNLOAD\\KELSW.EXE", uint8_t attributes = 0x20) {
    SimWriteFile(path, InstallerBytes, attributes);
  }
};

// The installer as DOS starts it from C:\DOWNLOAD.
inline SimRun RunInstaller() {
  return SimRunProgram("C:\\DOWNLOAD\\KELSW.EXE", {[] { RunInstallation(); }, 49216, 34000});
}

// A dialogue body on the screen as the installer sets it up: attribute 15, cleared.
inline SimRun RunDialogue(std::function<void()> body) {
  return SimRunProgram("C:\\DOWNLOAD\\KELSW.EXE", {OnClearedScreen(std::move(body)), 49216, 34000});
}

inline bool ColoursAreShipped() {
  return std::memcmp(Built.ConfigBlock.ColourTable, ShippedColourTable, ColourCount) == 0;
}

inline bool ColoursAreAllWhite() {
  for (uint8_t c : Built.ConfigBlock.ColourTable)
    if (c != 0x0F) return false;
  return true;
}

// Rows 1 to 25 of a screen, for failure messages.
inline std::string Shown(const SimScreen& s) { return "\n" + s.Dump(); }
