#include "rig/FreeDos.h"

#include "host/ProgramOnPath.h"

namespace fs = std::filesystem;

namespace {

std::string Autoexec(const std::vector<std::string>& lines) {
  std::string text = "@ECHO OFF\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

QemuGuest FreeDosGuest() {
  const fs::path image = fs::path(FREEDOS_DIR) / "FDBOOT144.IMG";
  QemuGuest guest{.Diskette = fs::is_regular_file(image) ? image : fs::path(), .Missing = {}, .Autoexec = Autoexec};
  if (guest.Diskette.empty()) guest.Missing = "no FreeDOS diskette: " + image.string() + " is missing";
  return guest;
}
