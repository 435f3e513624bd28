// The window program started where there is no display (an empty environment): the
// informational switches still answer, and a plain start says what to use instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_run.h"

namespace {

// Starts the window program once for each row of a table and compares both outputs and the exit
// status with exact texts. The help text is one constant because --help and -h must print the
// same; a start without arguments must end with status 1 and write to the error output alone.
const char* const Help =
    "Usage: test_qvx [--help | --version]\n"
    "Opens the benchmark window: Run starts bench_std.exe and bench_fmm.exe from this\n"
    "program's directory and shows their result table, PutIntoClipBoard copies it.\n"
    "Compare opens the comparison window: FastMM against Default, this build against\n"
    "another or a saved baseline, and saved runs, with verdicts as the console runner's.\n"
    "test_qvx_cli runs the same benchmark in a terminal.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

TEST(WindowProgramStart, AnswersWithoutADisplay) {
  const struct {
    std::vector<std::string> FArgs;
    const char* FStdout;
    const char* FStderr;
    int FExitCode;
  } Cases[] = {
      {{}, "", "test_qvx: no display found; test_qvx_cli runs the same benchmark in a terminal.\n", 1},
      {{"--help"}, Help, "", 0},
      {{"-h"}, Help, "", 0},
      {{"--version"}, "test_qvx " QVX_TEST_VERSION "\n", "", 0},
  };
  for (const auto& Case : Cases) {
    const TChildRun Run = RunChild(TEST_QVX_PATH, Case.FArgs);
    // The label of a failed check is the first argument; the empty list has none, so indexing it
    // would be undefined.
    const std::string Args = Case.FArgs.empty() ? "(none)" : Case.FArgs[0];
    EXPECT_EQ(Run.FStdout, Case.FStdout) << Args;
    EXPECT_EQ(Run.FStderr, Case.FStderr) << Args;
    EXPECT_EQ(Run.FExitCode, Case.FExitCode) << Args;
  }
}

}  // namespace
