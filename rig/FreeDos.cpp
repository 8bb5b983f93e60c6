/*
 * Describes the FreeDOS guest around its diskette image; an absent image leaves Diskette empty and
 * puts the reason in Missing, without throwing.
 */
#include "rig/FreeDos.h"

namespace fs = std::filesystem;

QemuGuest FreeDosGuest() {
  const fs::path image = fs::path(FREEDOS_DIR) / "FDBOOT144.IMG";
  QemuGuest guest{.Diskette = fs::is_regular_file(image) ? image : fs::path(),
                  .Missing = {},
                  .Autoexec = QuietAutoexec,
                  .Config = {}};
  if (guest.Diskette.empty()) guest.Missing = "no FreeDOS diskette: " + image.string() + " is missing";
  return guest;
}
