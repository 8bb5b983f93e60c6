/*
 * Turns a tool's argv into options and operands, and prints the usage, help and version text that
 * go with them. ParseCommandLine builds getopt_long's tables from the ToolDescription, then files
 * each option under its long name in CommandLine::Given, where Value later looks it up. UsageText
 * supplies the synopsis both to the help on stdout and to UsageError on stderr, so the two agree.
 * Parsing uses getopt's global state and may reorder argv.
 */
#include "host/CommandLine.h"

#include <getopt.h>

#include <cstdio>

#ifndef KELVANE_VERSION
#define KELVANE_VERSION "unknown"
#endif

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  // A flag that was given yields an empty string here, not nullopt, since the parser stores "" for
  // it.
  auto found = Given.find(option);
  if (found == Given.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

std::string UsageText(const ToolDescription& tool) {
  std::string text;
  const std::string synopsis = tool.Synopsis;
  size_t start = 0;
  bool first = true;
  while (start < synopsis.size()) {
    // With the synopsis "A\nB", the first line gets "usage: " and the second seven spaces, so the
    // tool names line up. A trailing newline adds no empty line.
    size_t end = synopsis.find('\n', start);
    if (end == std::string::npos) end = synopsis.size();
    text += first ? "usage: " : "       ";
    text += tool.Name;
    text += ' ';
    text += synopsis.substr(start, end - start);
    text += '\n';
    first = false;
    start = end + 1;
  }
  return text;
}

int UsageError(const ToolDescription& tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s(%s --help explains)\n", tool.Name, message.c_str(), UsageText(tool).c_str(),
               tool.Name);
  return 2;
}

namespace {

std::string HelpText(const ToolDescription& tool) {
  std::string text = UsageText(tool);
  if (tool.About && *tool.About) text += std::string("\n") + tool.About;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "\noptions:\n";
  auto add = [&](const std::string& names, const std::string& help) {
    std::string line = "  " + names;
    // Help starts at column 24: "  -h, --help" is 12 characters and gets 12 spaces. Names that
    // fill the column get two spaces instead.
    if (line.size() < 24)
      line.resize(24, ' ');
    else
      line += "  ";
    text += line + help + "\n";
  };
  for (const ToolOption& option : tool.Options) {
    std::string names = option.Short ? std::string("-") + option.Short + ", " : std::string();
    names += std::string("--") + option.Long;
    if (option.Value) names += std::string(" ") + option.Value;
    add(names, option.Help);
  }
  add("-h, --help", "print this help and exit");
  add("--version", "print the version and exit");
  return text;
}

}  // namespace

int ParseCommandLine(const ToolDescription& tool, int argc, char** argv, CommandLine& line) {
  std::vector<option> longs;
  std::string shorts = ":h";  // leading ':' tells a missing value from an unknown option
  for (const ToolOption& o : tool.Options) {
    // Entries keep the order of tool.Options, because the index getopt_long reports is used to
    // subscript that vector. The final 0 makes every long option return 0, so only the index tells
    // them apart.
    longs.push_back({o.Long, o.Value ? required_argument : no_argument, nullptr, 0});
    if (o.Short) {
      shorts += o.Short;
      if (o.Value) shorts += ':';
    }
  }
  const int helpIndex = int(longs.size());
  longs.push_back({"help", no_argument, nullptr, 0});
  const int versionIndex = int(longs.size());
  longs.push_back({"version", no_argument, nullptr, 0});
  longs.push_back({nullptr, 0, nullptr, 0});

  line = {};
  optind = 0;  // glibc: start afresh, so a program may parse more than once
  opterr = 0;
  for (;;) {
    // Stays -1 for a short option, which is then looked up by its letter.
    int index = -1;
    const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), &index);
    if (c == -1) break;
    if (c == 'h' || index == helpIndex) {
      std::fputs(HelpText(tool).c_str(), stdout);
      return 0;
    }
    if (index == versionIndex) {
      std::printf(
          "%s (Kelvane installer tools) %s\nreleased %s\n%s\nMIT licence; the DOSBox files that kelbuild web "
          "serves are GPL-2.0 (NOTICES)\n",
          tool.Name, KELVANE_VERSION, KELVANE_RELEASE_DATE,
          "Copyright (c) " KELVANE_COPYRIGHT_YEARS " the Kelvane installer developers");
      return 0;
    }
    const char* given = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
    if (c == '?') {
      // optopt is 0 for a bad long option, so the whole word is shown instead.
      return UsageError(
          tool, optopt ? std::string("unknown option -") + char(optopt) : std::string("unknown option ") + given);
    }
    if (c == ':') {
      return UsageError(tool, std::string("option ") + given + " needs a value");
    }
    const ToolOption* found = nullptr;
    if (index >= 0) {
      found = &tool.Options[size_t(index)];
    } else {
      for (const ToolOption& o : tool.Options)
        if (o.Short == c) found = &o;
    }
    if (!found) return UsageError(tool, std::string("unknown option ") + given);
    line.Given[found->Long].push_back(found->Value && optarg ? optarg : "");
  }
  // getopt_long has by now moved the operands behind the options, so the rest of argv is operands
  // alone.
  for (int i = optind; i < argc; ++i) line.Operands.push_back(argv[i]);
  return -1;
}

const char* ToolsVersion() { return KELVANE_VERSION; }
