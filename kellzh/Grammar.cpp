/*
 * Turns a command word such as xiw=out into a command letter and flags in ToolOptions, and words
 * the refusal of one it cannot take. ReadCommandWord walks the letters, asking IsCommand about the
 * first and Takes about the rest. For a word that does not start with a command letter,
 * LackingCommand is tried first, for commands other archivers have; otherwise the refusal names
 * the command Closest finds. Both compare names by Distance.
 */
#include "kellzh/Grammar.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr const char* Commands = "calvtxep";

// strchr also finds the terminating zero, so without the first test the end of a string would
// count as a command.
bool IsCommand(char c) { return c != 0 && std::strchr(Commands, c) != nullptr; }

// Which option letters each command takes.
bool Takes(char command, char option) {
  switch (option) {
    case 'q':
    case 'v':
      return true;
    case 'f':
      return command == 'x' || command == 'e' || command == 'c';
    case 'i':
      return command == 'x' || command == 'e' || command == 'c' || command == 'a';
    case 'n':
    case 'w':
      return command == 'x' || command == 'e';
    case 'o':  // other archivers: pack with -lh1-, which c and a always do
      return command == 'c' || command == 'a';
    default:
      return false;
  }
}

const char* What(char command) {
  switch (command) {
    case 'c':
      return "create an archive";
    case 'a':
      return "add files to an archive";
    case 'l':
      return "list";
    case 'v':
      return "list in full";
    case 't':
      return "test";
    case 'x':
      return "extract";
    case 'e':
      return "extract without folders";
    default:
      return "print to standard output";
  }
}

// Commands other LZH archivers have and kellzh has not, with what to do instead.
const struct {
  char Letter;
  const char* Name;
  const char* Instead;
} Lacking[] = {
    {'d', "delete",
     "kellzh has no d (delete members): extract the archive with x, then make a new one of the "
     "members to keep with c"},
    {'u', "update", "kellzh has no u (update): a adds the files and replaces members of the same name, newer or not"},
    {'m', "move",
     "kellzh has no m (move into the archive): a adds the files; delete them yourself once t has "
     "tested the archive"},
    {'f', "freshen",
     "kellzh has no f (freshen): a replaces members of the same name; name only the files "
     "already in the archive"},
};

// Edit distance: the fewest single-character insertions, deletions and substitutions that turn a
// into b, so "lst" to "list" is 1. One row is enough: after round i, row[j] holds the distance
// from the first i characters of a to the first j of b.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The next column needs this old value as its diagonal, and the line below overwrites it.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The right command closest to a wrong word: the command a name (or a near spelling of
// one) means, else the word's valid part when it starts with a command letter, else the
// command of the nearest name.
std::string Closest(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!word.empty() && word[0] == '-') word.erase(0, 1);
  static const struct {
    const char* Name;
    char Command;
  } names[] = {{"create", 'c'},  {"new", 'c'},    {"add", 'a'},     {"append", 'a'}, {"list", 'l'},
               {"ls", 'l'},      {"view", 'v'},   {"verbose", 'v'}, {"test", 't'},   {"check", 't'},
               {"extract", 'x'}, {"unpack", 'x'}, {"print", 'p'},   {"cat", 'p'},    {"show", 'p'}};
  char nearest = 'l';
  size_t distance = SIZE_MAX;
  for (const auto& n : names) {
    const size_t d = Distance(word, n.Name);
    // The strict comparison keeps the earlier name on a tie.
    if (d < distance) distance = d, nearest = n.Command;
  }
  // Words of one or two letters are left out because they lie near a short name by chance: "ts" is
  // one change from "ls" but starts with the command t.
  if (distance <= 1 && word.size() > 2) return std::string(1, nearest);
  if (!word.empty() && IsCommand(word[0])) {
    // Keeps the letters the command takes, each once: "xzq" becomes "xq". w is left out because it
    // needs a folder after it, and the scan ends at "=", where a folder name would start.
    std::string kept(1, word[0]);
    for (size_t i = 1; i < word.size() && word[i] != '='; ++i)
      if (Takes(word[0], word[i]) && word[i] != 'w' && kept.find(word[i]) == std::string::npos) kept += word[i];
    return kept;
  }
  return std::string(1, nearest);
}

}  // namespace

bool IsDashedCommandWord(const char* argument) {
  // "-d", "-u", "-m": commands kellzh lacks, said as such ("-f" is the option).
  const bool lacking = argument[1] != 0 && std::strchr("dum", argument[1]) != nullptr;
  return argument[0] == '-' && (IsCommand(argument[1]) || lacking);
}

// The command kellzh lacks that the word asks for (its letter with option letters, or
// its name), or nullptr.
const char* LackingCommand(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!word.empty() && word[0] == '-') word.erase(0, 1);
  for (const auto& l : Lacking) {
    // "delte" is one letter short of "delete" and gets its advice; shorter words are left to the
    // letter rule below, where "uv" counts as u with an option.
    if (word.size() > 2 && Distance(word, l.Name) <= 1) return l.Instead;
    if (!word.empty() && word[0] == l.Letter &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos && word.size() <= 4)
      return l.Instead;
  }
  return nullptr;
}

Status ReadCommandWord(const std::string& word, ToolOptions& options) {
  const std::string closest = Closest(word);
  const Status wrong = Status::Failed("unknown command " + word + ": the closest is " + closest + " (" +
                                      What(closest[0]) + "); kellzh --help lists the commands");
  const std::string letters = !word.empty() && word[0] == '-' ? word.substr(1) : word;
  if (letters.empty() || !IsCommand(letters[0])) {
    if (const char* instead = LackingCommand(word)) return Status::Failed(instead);
    return wrong;
  }
  char command = letters[0];
  // Flags are gathered in a copy, so a word refused halfway leaves options as they were.
  ToolOptions read = options;
  for (size_t i = 1; i < letters.size(); ++i) {
    const char c = letters[i];
    if (!Takes(command, c)) return wrong;
    if (c == 'w') {
      // Everything after "w=" is the folder, so w must come last: "xw=out" sets out, while "xw="
      // is refused because it names none.
      if (i + 1 >= letters.size() || letters[i + 1] != '=' || i + 2 >= letters.size()) return wrong;
      read.Directory = letters.substr(i + 2);
      break;
    }
    if (c == 'o' && i + 1 < letters.size() && std::isdigit(static_cast<unsigned char>(letters[i + 1]))) {
      return Status::Failed("kellzh packs with -lh1- alone: " + letters.substr(i, 2) +
                            " asks for a method it does not write");
    }
    if (c == 'f') read.Force = true;
    if (c == 'i') read.IgnorePaths = true;
    if (c == 'n') read.DryRun = true;
    if (c == 'q') {
      // Digits after q are skipped here, as Takes would refuse them: "tq2" reads the same as "tq".
      read.Quiet = true;
      while (i + 1 < letters.size() && std::isdigit(static_cast<unsigned char>(letters[i + 1]))) ++i;
    }
    if (c == 'v' && command == 'l') command = 'v';
  }
  // e is x without folders, so the Command stored is x and code that reads it needs no case for e
  // from here.
  if (command == 'e') {
    command = 'x';
    read.IgnorePaths = true;
  }
  read.Command = command;
  options = read;
  return Status::Done();
}
