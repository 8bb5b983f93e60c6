#pragma once
// GoogleTest base for FreeDOS tests: skips, saying why, when the FreeDOS diskette
// (../shared/dos/freedos) or QEMU is missing; runs are named after the test and boot FreeDOS.

#include <gtest/gtest.h>

#include "tests/support/DosBoxTest.h"

class FreeDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosMissing(Dos::FreeDos); !why.empty()) GTEST_SKIP() << why;
  }
  static DosBoxRun NewRun() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return DosBoxRun(std::string(info->test_suite_name()) + "-" + info->name(), Dos::FreeDos);
  }
};
