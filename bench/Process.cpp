/*
 * Spawns a program through posix_spawnp, waits for it with wait4 and turns exit status, wall time
 * and CPU time into a ProcessRun. The other two functions build on that run: one wraps the command
 * in GNU time to learn the peak memory, the other repeats it and keeps the shortest time. When the
 * spawn or the wait fails, the struct's defaults go back, so Status stays -1.
 */
#include "Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& output) {
  ProcessRun run;
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn. It needs at least one element, as
  // args[0] names the program.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.CpuSeconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return run;
}

ProcessRun RunMeasured(const std::vector<std::string>& argv) {
  if (access("/usr/bin/time", X_OK) != 0) return RunProcess(argv);
  char name[] = "/tmp/lzh_bench_time.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return RunProcess(argv);
  close(fd);
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", name};
  timed.insert(timed.end(), argv.begin(), argv.end());
  ProcessRun run = RunProcess(timed);
  if (FILE* f = std::fopen(name, "r")) {
    // GNU time puts a message line first when the program fails, so the scan finds no number and
    // PeakKiB stays -1.
    long kib = -1;
    if (std::fscanf(f, "%ld", &kib) == 1) run.PeakKiB = kib;
    std::fclose(f);
  }
  unlink(name);
  return run;
}

double BestSeconds(const std::vector<std::string>& argv, int runs) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    const ProcessRun run = RunProcess(argv);
    if (run.Status != 0) return -1;
    if (best < 0 || run.Seconds < best) best = run.Seconds;
  }
  return best;
}
