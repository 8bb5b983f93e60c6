/*
 * Describes the MS-DOS guest like the FreeDOS one, with Missing set when the image is absent, but
 * adds a CONFIG.SYS text.
 */
#include "rig/MsDos.h"

namespace fs = std::filesystem;

QemuGuest MsDosGuest() {
  const fs::path image = fs::path(MSDOS_DIR) / "MSDOS400.IMG";
  QemuGuest guest{.Diskette = fs::is_regular_file(image) ? image : fs::path(),
                  .Missing = {},
                  .Autoexec = QuietAutoexec,
                  .Config = "FILES=20\r\n"};
  if (guest.Diskette.empty()) guest.Missing = "no MS-DOS 4.00 diskette: " + image.string() + " is missing";
  return guest;
}
