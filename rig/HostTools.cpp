/*
 * Reads and writes whole files and runs host programs for the rig. Spawn builds a filtered
 * environment and forks; the child sends its output to the log and becomes the program, while the
 * parent waits for it and can end it by force some time after the caller's test has come true. The
 * child leads a process group of its own, so that helpers it starts in that group are ended with
 * it.
 */
#include "rig/HostTools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

extern char** environ;

namespace rig {

namespace {

// The environment for DOSBox and the tools: no DOSBOX_* overrides, our HOME, and no display
// unless DOSBox is to open a window there.
std::vector<std::string> ChildEnvironment(const fs::path& home, bool window) {
  std::vector<std::string> env;
  bool authority = false;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (entry.starts_with("DOSBOX_") || entry.starts_with("HOME=") || (!window && entry.starts_with("DISPLAY=")) ||
        entry.starts_with("SDL_") || entry.starts_with("TZ=") || entry.starts_with("MTOOLS"))
      continue;
    authority |= entry.starts_with("XAUTHORITY=");
    env.emplace_back(entry);
  }
  // The X server's cookie stays reachable with our HOME.
  if (const char* userHome = std::getenv("HOME"); window && !authority && userHome)
    env.push_back("XAUTHORITY=" + (fs::path(userHome) / ".Xauthority").string());
  env.push_back("HOME=" + home.string());
  // A window on X or nothing (SDL would else fall back to drawing in the terminal).
  env.push_back(window ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("TZ=UTC0");
  env.push_back("MTOOLS_SKIP_CHECK=1");
  return env;
}

}  // namespace

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  return upper;
}

int Spawn(const std::vector<std::string>& args, const SpawnOptions& options) {
  const fs::path& directory = options.Directory;
  const fs::path& log = options.Log;
  const std::function<bool()>& finished = options.Finished;
  std::vector<std::string> env = ChildEnvironment(options.Home, options.Window);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Parent and child both set the group, since either may run first and kill(-pid) below needs
    // the group to exist.
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = open("/dev/null", O_RDONLY);
    // _exit leaves without flushing stdio buffers copied from the parent. 126 says that the set-up
    // failed, 127 that the program couldn't be started.
    if (fd < 0 || null < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  int status = 0;
  std::optional<std::chrono::steady_clock::time_point> finishedAt;
  while (true) {
    // With no test this blocks until the child ends; with one it returns 0 at once while the child
    // runs, which makes the 20 ms polling round.
    const pid_t done = waitpid(pid, &status, finished ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (done == 0) {
      // The first true fixes the time, and the test isn't asked again. After the kill the loop
      // goes on until waitpid has collected the child, so no zombie stays.
      if (!finishedAt && finished()) finishedAt = std::chrono::steady_clock::now();
      if (finishedAt && std::chrono::steady_clock::now() - *finishedAt > std::chrono::seconds(2)) kill(-pid, SIGKILL);
      usleep(20000);
    }
  }
  // A program ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace rig
