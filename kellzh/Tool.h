#pragma once
// What the kellzh commands share: the parsed options, messages, and the commands.

#include <string>
#include <vector>

struct ToolOptions {
  char Command = 0;                   // c a l v t x p (e is x with IgnorePaths)
  std::string Archive;                // "-": standard input (l v t x p) or output (c)
  std::vector<std::string> Names;     // c, a: the files; l, v, t, x, p: members or wildcards
  std::string Directory = ".";        // x: where to write; made when missing
  bool Force = false;                 // x: replace existing files without asking; c: replace any file
  bool Quiet = false;                 // no line per member
  bool IgnorePaths = false;           // x: every member into Directory itself; c, a: file names only
  bool DryRun = false;                // x: say what would be written, write nothing
  bool KeepPaths = false;             // c, a: store FILE's relative path (a level-2 header)
  bool SyncEach = false;              // x: flush every file to disk, not once at the end
  std::string Time, Date, Attribute;  // c: hex values, empty when not given
};

// "kellzh: message" on stderr, escaped for the terminal; returns 1.
int Fail(const std::string& message);
void Warn(const std::string& message);
// Fail, for a step that returns whether it worked: false.
inline bool Refuse(const std::string& message) {
  Fail(message);
  return false;
}

int CreateArchive(const ToolOptions& options);  // c and a
int ListArchive(const ToolOptions& options, bool verbose);
int TestArchive(const ToolOptions& options);
int ExtractArchive(const ToolOptions& options);
int PrintArchive(const ToolOptions& options);
