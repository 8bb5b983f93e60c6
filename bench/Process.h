#pragma once
// Whole processes, timed: wall time and peak memory of a program run, its output sent
// to a file or /dev/null.

#include <string>
#include <vector>

struct ProcessRun {
  int Status = -1;        // exit status, -1 when it could not run or was killed
  double Seconds = 0;     // wall time
  double CpuSeconds = 0;  // user and system time of the process and the children it waited for
  long PeakKiB = -1;      // largest resident set, -1 when not measured
};

// Runs argv[0] (searched in PATH) with stdout to `output` (default /dev/null), stderr
// to /dev/null.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& output = "/dev/null");

// As RunProcess, and the peak memory through GNU time (/usr/bin/time) when it is there:
// a child started from this process inherits its high-water mark.
ProcessRun RunMeasured(const std::vector<std::string>& argv);

// The best wall time of `runs` runs; negative when one fails.
double BestSeconds(const std::vector<std::string>& argv, int runs);
