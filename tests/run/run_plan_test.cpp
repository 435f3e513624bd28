// The text of an error display and the command of one start.
#include <gtest/gtest.h>

#include "run_engine.h"
#include "run_plan.h"

namespace {

TEST(ErrorDisplayText, AppendsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(ErrorDisplayText("boom"), "boom.");
  EXPECT_EQ(ErrorDisplayText("boom."), "boom.");
  EXPECT_EQ(ErrorDisplayText(""), ".");
}

TEST(BuildChildCommand, QuotesTheProgramAndAppendsTheSwitches) {
  const TChildCommand Command = BuildChildCommand("/opt/my bench/", "bench_std.exe", "draw", "256x256@2000");
  EXPECT_EQ(Command.FProgram, "/opt/my bench/bench_std.exe");
  EXPECT_EQ(Command.CommandLine(), "\"/opt/my bench/bench_std.exe\" /mode=draw /size=256x256@2000");
}

}  // namespace
