#pragma once
// Whole processes, timed: wall time and peak memory of a program run, its output sent
// to a file or /dev/null.

#include <string>
#include <vector>

struct ProcessRun {
  int Status = -1;       // exit status, -1 when it could not run or was killed
  double Seconds = 0;    // wall time
  long PeakKiB = 0;      // largest resident set
};

// Runs argv[0] (searched in PATH) with stdout to `output` (default /dev/null), stderr
// to /dev/null.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& output = "/dev/null");

// The mean wall time of `runs` runs; negative when one fails.
double MeanSeconds(const std::vector<std::string>& argv, int runs);

// Whether a program of that name is found in PATH.
bool HaveProgram(const std::string& name);
