// A run's errors worded from their facts: the console runner's texts name its options,
// the window's the same facts without them.
#include <gtest/gtest.h>

#include <string>

#include "run_error_text.h"

namespace {

// Each row feeds one set of facts to RunErrorText twice, once per audience. The two
// rounds-too-long rows differ in what changes the wording: 1 cell against 2 cells picks the
// singular or the plural, and limits of 0.1 and 40.0 must read "0.1" and "40", without a trailing
// zero.
TEST(RunErrorText, EachCodeForEachAudience) {
  const struct {
    // Rows set just the fields their code's text uses and leave the others at their defaults.
    // Designated initializers must follow the order in which the struct declares its fields.
    TRunErrorFacts FFacts;
    const char* FConsole;
    const char* FWindow;
  } Cases[] = {
      {{.FCode = TRunErrorCode::NoProgramDir},
       "The program's own directory is unknown; no benchmark was started",
       "The program's own directory is unknown; no benchmark was started"},
      {{.FCode = TRunErrorCode::Filter, .FFilterProblem = "'fill*,800x600' selects no cell of the plan"},
       "--filter: 'fill*,800x600' selects no cell of the plan",
       "The cells chosen cannot be run: 'fill*,800x600' selects no cell of the plan"},
      {{.FCode = TRunErrorCode::ProcessorNotAllowed, .FCpu = 7},
       "Processor 7 is not available to this program", "Processor 7 is not available to this program"},
      {{.FCode = TRunErrorCode::ProcessorNotKept, .FCpu = 3},
       "Cannot keep this program on processor 3", "Cannot keep this program on processor 3"},
      {{.FCode = TRunErrorCode::NoSuchTest, .FProgram = "bench_std.exe", .FSize = "1x1@1"},
       "No test of the plan runs bench_std.exe at 1x1@1", "No test of the plan runs bench_std.exe at 1x1@1"},
      {{.FCode = TRunErrorCode::FirstRoundTooLong, .FPairs = 999, .FCells = 1, .FSecondsNeeded = 3996,
        .FLimitSeconds = 0.1},
       "The first round (999 pairs of each of 1 cell) needs about 3996 s, more than --max-time 0.1 gives: allow "
       "that much, or fewer cells with --filter",
       "The first round (999 pairs of each of 1 cell) needs about 3996 s, more than the time limit of 0.1 s gives"},
      {{.FCode = TRunErrorCode::FirstRoundTooLong, .FPairs = 8, .FCells = 2, .FSecondsNeeded = 64,
        .FLimitSeconds = 40.0},
       "The first round (8 pairs of each of 2 cells) needs about 64 s, more than --max-time 40 gives: allow that "
       "much, or fewer cells with --filter",
       "The first round (8 pairs of each of 2 cells) needs about 64 s, more than the time limit of 40 s gives"},
  };
  for (const auto& Case : Cases) {
    // Rows have no name, so the console text tells which one failed.
    SCOPED_TRACE(Case.FConsole);
    EXPECT_EQ(RunErrorText(Case.FFacts, TAudience::ConsoleRunner), Case.FConsole);
    const std::string Window = RunErrorText(Case.FFacts, TAudience::Window);
    EXPECT_EQ(Window, Case.FWindow);
    // Guards the expected column too: an option name put into both the window text and its row
    // would pass the comparison above but fail here. The search covers the whole text, so a row
    // whose FFilterProblem held "--" would fail as well.
    EXPECT_EQ(Window.find("--"), std::string::npos);
  }
}

}  // namespace
