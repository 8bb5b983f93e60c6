// INT 16h over a key script of bursts.

#include <stdexcept>

#include "tests/sim/SimState.h"

using namespace sim;

namespace {

bool BurstLeft() { return M.Burst < M.Bursts.size() && M.Key < M.Bursts[M.Burst].size(); }

}  // namespace

void SimType(SimBurst burst) { M.Bursts.push_back(std::move(burst)); }

void SimType(std::string_view keys) { SimType(SimKeys(keys)); }

size_t SimKeysLeft() {
  size_t left = 0;
  for (size_t b = M.Burst; b < M.Bursts.size(); ++b) left += M.Bursts[b].size() - (b == M.Burst ? M.Key : 0);
  return left;
}

const std::vector<SimScreen>& SimSnapshots() { return M.Snapshots; }

namespace sim {

void ResetKeyboard() {
  M.Bursts.clear();
  M.Burst = 0;
  M.Key = 0;
  M.FrontBreakRaised = false;
  M.Snapshots.clear();
  M.ConsoleLine.clear();
}

uint16_t NextKey() {
  if (!BurstLeft()) {
    // The program waits: the next burst arrives, if there is one.
    M.Snapshots.push_back(M.Screen);
    while (M.Burst < M.Bursts.size() && M.Key >= M.Bursts[M.Burst].size()) {
      ++M.Burst;
      M.Key = 0;
      if (BurstLeft()) break;
    }
    if (!BurstLeft()) throw RunAborted{SimEnd::OutOfKeys, "a key read with the key script used up"};
  }
  const uint16_t key = M.Bursts[M.Burst][M.Key++];
  if (key != SimKey::CtrlBreak) return key;
  if (!M.FrontBreakRaised) DeliverBreak();
  M.FrontBreakRaised = false;
  return 0;
}

}  // namespace sim

uint16_t BiosReadKey() { return NextKey(); }

// A Ctrl-Break is there by the time a program can see it: the first peek at it raises
// INT 1Bh, as the DOSBox rig does, and the read then does not raise it again.
bool BiosKeyWaiting() {
  if (!BurstLeft()) return false;
  if (M.Bursts[M.Burst][M.Key] == SimKey::CtrlBreak && !M.FrontBreakRaised) {
    M.FrontBreakRaised = true;
    DeliverBreak();
  }
  return true;
}
