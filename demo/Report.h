// What the demo shows of an installation: the DOS screen, and afterwards the master
// directory as DIR lists it, the colour set in the installed KEL.EXE and the build figures.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "demo/DirListing.h"
#include "kelbuild/Distribution.h"
#include "rig/RunResult.h"

void ShowScreen(const std::string& title, const DosScreen& screen);
// The final screen; when the installer's output scrolled its top away after the last key
// wait, those rows (from that wait's snapshot) come first, above a dotted line.
void ShowFinalScreen(const RunResult& result);

// The folder holding the installed KEL.EXE, as a DOS path and a host path.
struct MasterDir {
  std::string DosPath;
  std::filesystem::path Host;
};
// The first folder on the drive that holds a KEL.EXE.
std::optional<MasterDir> FindMasterDir(const std::filesystem::path& drive);

// A host file's modification time (0 when there is none).
std::time_t HostTime(const std::filesystem::path& file);

// The master directory, the colour set written into its KEL.EXE and the build figures of
// the distribution file 'distPath' (with the bytes 'dist' and its verify report).
// 'source' is the stamp of C:\DOWNLOAD\KELSW.EXE before the run.
void ShowInstallation(const MasterDir& master, const Bytes& dist, const DistributionReport& report,
                      const std::filesystem::path& distPath, DosStamp source);
