#pragma once
// GoogleTest base for DOSBox tests: skips when DOSBox cannot run here, and names each run's
// folder after the test. Seen runs a DOS program and shows its screen with every failure.

#include <gtest/gtest.h>

#include "rig/DosBoxRig.h"

inline void PrintTo(RunOutcome outcome, std::ostream* os) { *os << OutcomeName(outcome); }

class DosBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosBoxMissing(); !why.empty()) GTEST_SKIP() << why;
  }
  static DosBoxRun NewRun(Dos dos = Dos::DosBox) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return DosBoxRun(std::string(info->test_suite_name()) + "-" + info->name(), dos);
  }
};

// One run of a DOS program as a test saw it: the run's result; while this lives, every
// failure also shows how the run ended and the DOS screen (RunResult::Describe), and
// names the line that ran it.
class Seen : public RunResult {
 public:
  explicit Seen(DosBoxRun& run, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : RunResult(run.Run()), trace_(file, line, Describe()) {}
  // How the run ended, to compare with ExitedWith(code): ASSERT_EQ(result.Ending(), ExitedWith(0)).
  std::string Ending() const {
    return Outcome == RunOutcome::Exited ? ExitedWith(ExitCode()) : OutcomeName(Outcome);
  }
  static std::string ExitedWith(int code) { return "exited with code " + std::to_string(code); }

 private:
  ::testing::ScopedTrace trace_;
};

inline std::string ExitedWith(int code) { return Seen::ExitedWith(code); }
