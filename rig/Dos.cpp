/*
 * Maps each Dos value to its display name and to the check that its emulator can run here; FreeDos
 * and MsDos share QEMU's check, which receives the value itself.
 */
#include "rig/Dos.h"

#include "rig/DosBox.h"
#include "rig/DosBoxX.h"
#include "rig/Qemu.h"

const char* DosName(Dos dos) {
  switch (dos) {
    case Dos::DosBox:
      return "DOSBox";
    case Dos::DosBoxX:
      return "DOSBox-X";
    case Dos::FreeDos:
      return "FreeDOS";
    case Dos::MsDos:
      return "MS-DOS 4.00";
  }
  return "?";
}

std::string DosMissing(Dos dos) {
  switch (dos) {
    case Dos::DosBox:
      return DosBoxMissing();
    case Dos::DosBoxX:
      return DosBoxXMissing();
    case Dos::FreeDos:
    case Dos::MsDos:
      return QemuMissing(dos);
  }
  return "unknown DOS";
}
