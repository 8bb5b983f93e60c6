#pragma once
// GoogleTest base for DOSBox tests: skips when DOSBox cannot run here, and names each run's
// folder after the test. On a failure, SCOPED_TRACE(result.Describe()) shows the DOS screen.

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
