#pragma once
// Whether x may replace a file that already stands where a member goes: -f says yes to
// all; on a terminal the user answers Yes, No, All (yes to the rest) or Skip (no to the
// rest); without a terminal the file is kept.

#include <string>

class ReplaceQuestion {
 public:
  explicit ReplaceQuestion(bool force);
  // Asks (or decides) for the file at path, which exists.
  bool MayReplace(const std::string& path);
  // Files kept because nobody could be asked.
  int KeptUnasked() const { return keptUnasked_; }

 private:
  enum class Rule { Ask, All, None, NoTerminal } rule_;
  int keptUnasked_ = 0;
};
