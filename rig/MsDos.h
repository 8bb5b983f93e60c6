#pragma once
// MS-DOS 4.00 (built from its published source) as a DOS booted on QEMU (rig/Qemu.h): its
// boot diskette, read where it stands (../shared/dos/msdos4), with the run's AUTOEXEC.BAT
// and a CONFIG.SYS of FILES=20. The diskette has no CONFIG.SYS, which leaves FILES=8 (five
// handles for a program); FreeDOS's diskette sets FILES=20, and so the runs of both DOSes
// give a program the same fifteen.

#include "rig/Qemu.h"

QemuGuest MsDosGuest();
