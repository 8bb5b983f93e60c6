#pragma once
// GoogleTest base for tests on a DOS, one for every DOS of the rig: DosTestOn<Dos::FreeDos>
// skips, saying why, when that DOS cannot run here, and NewRun() gives a run of that DOS
// (RunOn<dos>: DosBoxRun, DosBoxXRun or QemuRun, with the options that DOS has) named after
// the test. A file built once per DOS (dos_test in tests/CMakeLists.txt defines RIG_DOS)
// uses DosTest and TheDos. Seen runs a DOS program and shows its screen with every failure.

#include <gtest/gtest.h>

#include <string>

#include "rig/Rigs.h"

inline void PrintTo(RunOutcome outcome, std::ostream* os) { *os << OutcomeName(outcome); }

template <Dos D>
class DosTestOn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosMissing(D); !why.empty()) GTEST_SKIP() << why;
  }
  static RunOn<D> NewRun() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return MakeRun<D>(std::string(info->test_suite_name()) + "-" + info->name());
  }
};

using DosBoxTest = DosTestOn<Dos::DosBox>;
using DosBoxXTest = DosTestOn<Dos::DosBoxX>;
using FreeDosTest = DosTestOn<Dos::FreeDos>;

#ifdef RIG_DOS
// The DOS this binary's tests run on.
inline constexpr Dos TheDos = Dos::RIG_DOS;
using DosTest = DosTestOn<TheDos>;
using TheRun = RunOn<TheDos>;
#endif

// One run of a DOS program as a test saw it: the run's result; while this lives, every
// failure also shows how the run ended and the DOS screen (RunResult::Describe), and
// names the line that ran it.
class Seen : public RunResult {
 public:
  explicit Seen(DosRun& run, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : RunResult(run.Run()), trace_(file, line, Describe()) {}
  // How the run ended, to compare with ExitedWith(code): ASSERT_EQ(result.Ending(), ExitedWith(0)).
  std::string Ending() const { return Outcome == RunOutcome::Exited ? ExitedWith(ExitCode()) : OutcomeName(Outcome); }
  static std::string ExitedWith(int code) { return "exited with code " + std::to_string(code); }

 private:
  ::testing::ScopedTrace trace_;
};

inline std::string ExitedWith(int code) { return Seen::ExitedWith(code); }
