#pragma once
// A damaged distribution file run as the user would run it, and what it gave: the two
// damaged lines, DOS refusing it, or, for anything else, what it did. Shared by the damaged
// file tables of every DOS.

#include <string>

#include "tests/e2e/E2eSupport.h"

namespace e2e {

inline const std::string Damaged = "KELSW.EXE is damaged or incomplete; copy it again";

// What a damaged file may give.
enum class Answer {
  StartUpCheck,  // the damaged line through DOS, exit code 1, no key read
  FileCheck,     // the damaged line as the bottom message before the banner, a key, exit code 0
  DosRefuses,    // DOS does not start the program (4B00h fails)
  Anything,      // what nothing can check before it acts: recorded, not judged
};
const char* AnswerName(Answer a);

// The answer a run gave, or, for anything else, what it did.
std::string Gave(const RunResult& r);

// Runs 'file' as C:\DOWNLOAD\KELSW.EXE (or, from elsewhere, by its path from C:\WORK, which
// holds 'file'), with a key for the file check's message: the answer it gave, and whether
// drive C: is as it was.
struct Ran {
  std::string Gave;
  bool NothingWritten;
  std::string Describe;
};
Ran RunDamaged(DosRun& run, const std::string& file, bool fromElsewhere, int timeLimit);

}  // namespace e2e
