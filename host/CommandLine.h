// The command line of every host program: getopt_long underneath, --help and --version
// for free, and one way to say "bad usage" (stderr, exit status 2).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ToolOption {
  const char* Long;             // "force" for --force
  char Short = 0;               // 'f' for -f, or 0
  const char* Value = nullptr;  // name of its value ("DIR"), or nullptr for a flag
  const char* Help = "";
};

struct ToolDescription {
  const char* Name;      // "kelbuild"
  const char* Synopsis;  // lines after "usage: ", each a way to call the program
  const char* About;     // a few lines printed by --help after the synopsis
  std::vector<ToolOption> Options;
};

struct CommandLine {
  std::vector<std::string> Operands;
  std::map<std::string, std::vector<std::string>> Given;  // long name -> values (flags: "")

  bool Has(const std::string& option) const { return Given.count(option) != 0; }
  // The last value given for the option, if any.
  std::optional<std::string> Value(const std::string& option) const;
};

// Parses argv. On --help or --version it prints to stdout and returns exit status 0;
// on bad usage it prints the reason and the synopsis to stderr and returns 2; otherwise
// it fills `line` and returns -1. Options and operands may be mixed; "--" ends options.
int ParseCommandLine(const ToolDescription& tool, int argc, char** argv, CommandLine& line);

// "NAME: message" and the synopsis on stderr; returns 2, the status for bad usage.
int UsageError(const ToolDescription& tool, const std::string& message);

// The synopsis as --help prints it ("usage: ..." lines).
std::string UsageText(const ToolDescription& tool);

// The version of the host tools, as --version prints it ("1.0.0").
const char* ToolsVersion();
