#pragma once
// GoogleTest base for DOSBox-X tests: skips when node or the npm package is missing; runs
// are named after the test and use DOSBox-X.

#include <gtest/gtest.h>

#include "tests/support/DosBoxTest.h"

class DosBoxXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosMissing(Dos::DosBoxX); !why.empty()) GTEST_SKIP() << why;
  }
  static DosBoxRun NewRun() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return DosBoxRun(std::string(info->test_suite_name()) + "-" + info->name(), Dos::DosBoxX);
  }
};
