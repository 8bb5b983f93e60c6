#pragma once
// What DOSBox and DOSBox-X runs have alike: folder mounts as drives (hard disks with a
// free space of our choice, diskettes that report a free space), the rig's folder on a
// drive of our choice, the [autoexec] commands that mount the drives and start RIG.COM,
// and the settings of every device.

#include <string>
#include <string_view>
#include <vector>

#include "rig/DosRun.h"

class DosBoxCommonRun : public DosRun {
 public:
  // mount X dir: about 250 MB free, or 'freeMB' (in steps of 63.5 KB). Writes never fail.
  using DosRun::HardDisk;
  // mount X dir -t floppy -freesize KB: 36h reports exactly freeKB * 1024; not enforced.
  using DosRun::Floppy;
  // The rig's own folder is mounted here (Y: unless changed).
  using DosRun::RigDrive;

 protected:
  using DosRun::DosRun;
  // mount and imgmount for every drive, then (unless in a window) the rig's folder, the
  // start drive and directory, and 'rigProgram' ("RIG.COM") with the control file, or in
  // a window the program itself. 'relative': paths relative to the run's folder (DOSBox-X
  // sees it as its current directory).
  std::vector<std::string> Commands(bool relative, std::string_view rigProgram, bool windowed = false) const;
};

// The settings of every run, on DOSBox and on DOSBox-X alike, from [mixer] on: sound and
// every other device off, XMS, EMS and UMBs on, the US keyboard; ends with "[autoexec]".
extern const char* const DosBoxDeviceSettings;
