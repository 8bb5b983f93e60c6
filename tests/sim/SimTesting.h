#pragma once
// What the simulated PC's own tests share.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/sim/SimPc.h"

class SimFixture : public testing::Test {
 protected:
  void SetUp() override { SimReset(); }
};

// Runs a body as a program that installed its hooks; it ends with exit code 0 unless the
// body ends it first.
inline SimRun RunHooked(std::function<void()> body) {
  return SimRunProgram([body] {
    MachineInstallHooks();
    body();
    MachineRestoreHooks();
    DosTerminate(0);
  });
}

inline DosResult Write(uint16_t handle, const std::string& bytes) {
  return DosWrite(handle, bytes.data(), uint16_t(bytes.size()));
}

inline bool operator==(DosResult a, DosResult b) { return a.Failed == b.Failed && a.Value == b.Value; }
inline std::ostream& operator<<(std::ostream& out, DosResult r) {
  return out << (r.Failed ? "CF=1 AX=" : "CF=0 AX=") << std::hex << r.Value << std::dec;
}
constexpr DosResult Fails(uint16_t code) { return {true, code}; }
