// The error lines that tell a child's fate: exact texts, as the run shows them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_fate.h"

namespace {

// Each case pairs an outcome with limits and the exact lines expected, in order. How the child
// itself ended comes first, then what became of the processes it left.
TEST(ChildFate, LinesNameProgramModeAndCause) {
  const TChildCommand Command{"/opt/b/bench_std.exe", {"/mode=alpha", "/size=256x256@2000"}};
  const std::string Who = "bench_std.exe /mode=alpha /size=256x256@2000: ";
  // Gives a fresh outcome with only FStarted set, so that flags from earlier cases don't leak into
  // the next group.
  const auto Started = [] {
    TChildOutcome Outcome;
    Outcome.FStarted = true;
    return Outcome;
  };
  struct TCase {
    const char* FName;
    TChildOutcome FOutcome;
    TChildLimits FLimits;
    std::vector<std::string> FLines;
  };
  std::vector<TCase> Cases;
  TChildOutcome Outcome = Started();
  Outcome.FExited = true;
  // push_back copies the outcome, so changing it further for the next case leaves the stored ones
  // alone. The empty limits take the defaults, which the texts below show as 600 s and 1 MiB.
  Cases.push_back({"exit status 0", Outcome, {}, {}});
  Outcome.FExitStatus = 1;
  Cases.push_back({"exit status 1", Outcome, {}, {Who + "exit status 1"}});
  Outcome = Started();
  Outcome.FSignal = SIGSEGV;
  Cases.push_back({"signal", Outcome, {}, {Who + "ended by signal 11 (Segmentation fault)"}});
  // The signal is still set here, but a child ended at its deadline gets the deadline line alone,
  // with no second line about the signal. The output cut below works the same way.
  Outcome.FTimedOut = true;
  Outcome.FSignal = SIGTERM;
  Cases.push_back({"deadline", Outcome, {}, {Who + "no end after 600 s, ended"}});
  Cases.push_back({"short deadline", Outcome, {0.25, 1 << 20, 0.5}, {Who + "no end after 0.25 s, ended"}});
  Outcome = Started();
  Outcome.FOutputCut = true;
  Outcome.FSignal = SIGKILL;
  Cases.push_back({"output cut", Outcome, {}, {Who + "output cut at 1 MiB, ended"}});
  // The bound is shown in the largest unit that divides it: 4096 is 4 KiB, while 1000 is no
  // multiple of 1024 and stays in bytes.
  Cases.push_back({"output cut, small bound", Outcome, {600, 4096, 0.5}, {Who + "output cut at 4 KiB, ended"}});
  Cases.push_back({"output cut, odd bound", Outcome, {600, 1000, 0.5}, {Who + "output cut at 1000 bytes, ended"}});
  Outcome = Started();
  Outcome.FExited = true;
  Outcome.FExitStatus = 3;
  Outcome.FDescendantsEnded = true;
  Cases.push_back({"stragglers", Outcome, {},
                   {Who + "exit status 3", Who + "processes it left held its output open, ended"}});
  Outcome = Started();
  Outcome.FExited = true;
  Outcome.FLeftRunningEnded = 1;
  Cases.push_back({"one left running", Outcome, {}, {Who + "1 process it left running, ended"}});
  // The exit status is still 0 from the case before, so only the two lines about leftover
  // processes are expected, those that held the output first.
  Outcome.FLeftRunningEnded = 3;
  Outcome.FDescendantsEnded = true;
  Cases.push_back({"stragglers, and more left running", Outcome, {},
                   {Who + "processes it left held its output open, ended", Who + "3 processes it left running, ended"}});
  Outcome = Started();
  Outcome.FTimedOut = true;
  Outcome.FSignal = SIGTERM;
  Outcome.FLeftRunningEnded = 2;
  Cases.push_back({"deadline, and processes left running", Outcome, {},
                   {Who + "no end after 600 s, ended", Who + "2 processes it left running, ended"}});
  // A child that never started has no fate to tell: the start error yields no line here.
  TChildOutcome NotStarted;
  NotStarted.FStartError = "not found";
  Cases.push_back({"no start", NotStarted, {}, {}});

  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(ChildFateLines(Command, Case.FOutcome, Case.FLimits), Case.FLines);
  }
}

// Only the part after the last slash is kept, so a space in a directory name does no harm. Without
// arguments no space trails the name.
TEST(ChildFate, CaptionIsTheFileNameAndTheArguments) {
  EXPECT_EQ(ChildCaption({"bench_fmm.exe", {"/mode=draw"}}), "bench_fmm.exe /mode=draw");
  EXPECT_EQ(ChildCaption({"/a b/c/bench_std.exe", {}}), "bench_std.exe");
}

}  // namespace
