#pragma once
// DOSBox-X, the WebAssembly build in the npm package "emulators", as a second DOS for the
// rig (rig/DosBoxRig.h): its configuration and the command line of one run of
// dosboxx-run.js under node. DosBoxRun calls these when a run names Dos::DosBoxX.
//
// What DOSBox-X shows that DOSBox 0.74-3 does not: 5701h sets stamps on FAT images;
// files without write permission on its own (in-memory) drives refuse writes with 5;
// Ctrl-C in a DOS console read raises INT 23h. It never calls INT 24h either.

#include <filesystem>
#include <string>
#include <vector>

struct DosBoxXJob {
  std::filesystem::path RunDirectory;   // holds the entries and gets dosboxx.conf
  std::vector<std::string> Entries;     // folders and image files, relative to RunDirectory
  std::vector<std::string> Commands;    // [autoexec], paths relative to RunDirectory
  std::string Cpu = "auto";             // cputype: auto, 8086, 286, 386, ...
  std::string DoneFile;                 // the rig's result file, relative to RunDirectory
  int Seconds = 30;
};

// The settings of every run, on DOSBox and on DOSBox-X alike, from [mixer] on: sound and
// every other device off, XMS, EMS and UMBs on, the US keyboard; ends with "[autoexec]".
extern const char* const DeviceSettings;

// Empty when DOSBox-X runs can work here, else why not (for GTEST_SKIP).
std::string DosBoxXMissing();
// True for processors RIG.COM (386 code) cannot run on.
bool DosBoxXBefore386(const std::string& cpu);
// Writes RunDirectory/dosboxx.conf and returns the command line: timeout, node, the runner.
std::vector<std::string> DosBoxXPrepare(const DosBoxXJob& job);
