// The host error shape: TRY passes failures on and values through; misuse stops the program.
#include "host/Result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both returns rely on conversion: a failed Status or a plain int becomes the Result.
Result<int> Number(bool good) {
  if (!good) return Status::Failed("cannot read NUMBER: No such file or directory");
  return 42;
}

Status Check(bool good) { return good ? Status::Done() : Status::Failed("the check failed"); }

// Each step through TRY; `reached` counts the steps after which the function went on.
Result<std::string> Steps(bool first, bool second, int& reached) {
  // On failure TRY returns from Steps with the message, so `reached` stays 0; otherwise it yields
  // the int.
  const int n = TRY(Number(first));
  ++reached;
  // A Status carries no value, so here TRY only decides whether to go on.
  TRY(Check(second));
  ++reached;
  return std::to_string(n);
}

Status StatusSteps(bool first, int& reached) {
  // The failure of a Result<int> leaves here as a Status, so the two return types need not match.
  const int n = TRY(Number(first));
  reached = n;
  return Status::Done();
}

TEST(Result, TryForwardsTheFirstFailureAndGivesValuesThrough) {
  struct Case {
    bool First, Second;
    const char* Message;  // nullptr: done, with the value "42"
    int Reached;
  };
  const Case cases[] = {
      {true, true, nullptr, 2},
      {false, true, "cannot read NUMBER: No such file or directory", 0},
      {true, false, "the check failed", 1},
      {false, false, "cannot read NUMBER: No such file or directory", 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, because Steps only adds to it.
    int reached = 0;
    const Result<std::string> r = Steps(c.First, c.Second, reached);
    EXPECT_EQ(reached, c.Reached);
    if (c.Message) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.Message(), c.Message);
    } else {
      ASSERT_TRUE(r) << r.Message();
      EXPECT_EQ(*r, "42");
      EXPECT_TRUE(r.AsStatus().Ok());
    }
  }
  int reached = 0;
  EXPECT_TRUE(StatusSteps(true, reached));
  // StatusSteps stores the value itself here, not a count of steps.
  EXPECT_EQ(reached, 42);
  const Status failed = StatusSteps(false, reached);
  EXPECT_EQ(failed.Message(), "cannot read NUMBER: No such file or directory");
}

TEST(ResultDeathTest, MisuseStopsTheProgram) {
  // Each death test runs its statement in a child process and matches the text against that
  // child's stderr.
  EXPECT_DEATH((void)*Number(false), "the value of a failed result: cannot read NUMBER");
  // A done status holds no int, so a Result<int> cannot be made from it.
  EXPECT_DEATH((void)Result<int>(Status::Done()), "a result made of a done status");
}

}  // namespace
