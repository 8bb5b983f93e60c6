#pragma once
// FreeDOS (kernel 2040, FreeCOM 0.82) as a DOS booted on QEMU (rig/Qemu.h): its boot
// diskette, read where it stands (../shared/dos/freedos), and the AUTOEXEC.BAT a run
// puts on it in place of the diskette's own.

#include "rig/Qemu.h"

QemuGuest FreeDosGuest();
