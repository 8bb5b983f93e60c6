/*
 * Settles each clash between a member and an existing file by one rule, set from -f or the
 * terminal check and kept across calls. An answer of All or Skip changes that rule, so one object
 * must serve the whole run.
 */
#include "kellzh/Replace.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "host/Printable.h"
#include "kellzh/Tool.h"

ReplaceQuestion::ReplaceQuestion(bool force)
    : rule_(force                  ? Rule::All
            : isatty(STDIN_FILENO) ? Rule::Ask
                                   : Rule::NoTerminal) {}

bool ReplaceQuestion::MayReplace(const std::string& path) {
  switch (rule_) {
    case Rule::All:
      return true;
    case Rule::None:
      return false;
    case Rule::NoTerminal:
      Fail(path + " exists: kept (no terminal to ask; -f replaces)");
      ++keptUnasked_;
      return false;
    case Rule::Ask:
      break;
  }
  for (;;) {
    std::fprintf(stderr, "%s exists. Replace? (Yes/[No]/All/Skip) ", Printable(path).c_str());
    std::fflush(stderr);
    char line[64];
    // End of input counts as Skip, so later calls keep their files without prompting.
    if (!std::fgets(line, sizeof line, stdin)) {
      std::fputc('\n', stderr);
      rule_ = Rule::None;
      return false;
    }
    const char answer = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    if (answer == 'y') return true;
    // A bare Enter takes the bracketed default, No; an unknown letter asks again.
    if (answer == 'n' || answer == '\n' || answer == '\r') return false;
    if (answer == 'a') {
      rule_ = Rule::All;
      return true;
    }
    if (answer == 's') {
      rule_ = Rule::None;
      return false;
    }
  }
}
