#pragma once
// What the kellzh commands share: the parsed options, messages, and the commands.

#include <string>
#include <vector>

struct ToolOptions {
  std::string Archive;
  std::vector<std::string> Names;  // c: the files; l, v, t, x, p: members or wildcards
  std::string Directory = ".";     // x: where to write
  bool Force = false;              // x: replace existing files without asking
  std::string Time, Date, Attribute;  // c: hex values, empty when not given
};

// "kellzh: message" on stderr; returns 1.
int Fail(const std::string& message);
void Warn(const std::string& message);

int CreateArchive(const ToolOptions& options);
int ListArchive(const ToolOptions& options, bool verbose);
int TestArchive(const ToolOptions& options);
int ExtractArchive(const ToolOptions& options);
int PrintArchive(const ToolOptions& options);
