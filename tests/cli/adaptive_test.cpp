// The console runner's comparisons in rounds: --max-time and --filter are checked
// before any child starts, every cell stops at its verdict, an unsettled cell alone
// runs again, the time limit ends the rounds, and a build comparison that could not
// decide ends with status 5.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "round_shares.h"
#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

// A child that answers --version and prints Seconds for every cell (Noisy's for the
// cell of Draw alpha at 256x256), after Sleep, logging each start to starts.log.
std::string ChildScript(const std::string& Seconds, const std::string& Noisy = "", int SleepMs = 0) {
  std::string Script = "MATCH --version\nOUT fake 1\\n\n";
  if (!Noisy.empty()) Script += "MATCH /mode=alpha /size=256x256\nLOG starts.log\n" + Noisy;
  Script += "MATCH *\nLOG starts.log\n";
  if (SleepMs > 0) Script += "SLEEP " + std::to_string(SleepMs) + "\n";
  return Script + "OUT " + Seconds + "x1@2\\n\n";
}

// The noisy cell's section: its seconds alternate between First and Second from one
// start to the next, the script swapping itself for its twin after each start.
void AddAlternatingChild(const TFixtureDir& Dir, const std::string& Name, const std::string& Steady,
                         const std::string& First, const std::string& Second) {
  const auto Section = [&](const std::string& Seconds, const std::string& Next) {
    return "OUT " + Seconds + "x1@2\\n\nREPLACE " + Next + " " + Name + ".script\n";
  };
  Dir.WriteFile(Name + ".first", ChildScript(Steady, Section(First, Name + ".second")));
  Dir.WriteFile(Name + ".second", ChildScript(Steady, Section(Second, Name + ".first")));
  Dir.AddChild(Name, ChildScript(Steady, Section(First, Name + ".second")));
}

// Starts per program and cell, "bench_std.exe /mode=alpha /size=256x256".
std::map<std::string, int> StartsOf(const TFixtureDir& Dir) {
  std::map<std::string, int> Starts;
  if (!std::filesystem::exists(Dir.Path() / "starts.log")) return Starts;
  for (const std::string& Line : Lines(ReadFile(Dir.Path() / "starts.log")))
    ++Starts[Line.substr(0, Line.find('@'))];
  return Starts;
}

std::vector<std::string> RoundLines(const std::string& Stderr) {
  std::vector<std::string> Found;
  for (const std::string& Line : Lines(Stderr))
    if (Line.rfind("Round ", 0) == 0) Found.push_back(Line);
  return Found;
}

// Each bad value is one line naming the option, status 2, and no child started.
TEST(Adaptive, BadTimeLimitsAndFiltersAreRefusedBeforeAnyStart) {
  const std::string Try = "Try test_qvx_cli --help.";
  const struct {
    std::vector<std::string> FArguments;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {{"--max-time", "0"}, {"test_qvx_cli: --max-time '0': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "-5"}, {"test_qvx_cli: --max-time '-5': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "nan"}, {"test_qvx_cli: --max-time 'nan': not a plain decimal number; a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "inf"}, {"test_qvx_cli: --max-time 'inf': not a plain decimal number; a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "2m"}, {"test_qvx_cli: --max-time '2m': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "86400.5"},
       {"test_qvx_cli: --max-time '86400.5': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", ""}, {"test_qvx_cli: --max-time '': not a number of seconds above 0 and at most 86400 (a day)"}},
      // The system's number reader would take these three.
      {{"--max-time", "0x10"}, {"test_qvx_cli: --max-time '0x10': not a plain decimal number; a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", " 10"}, {"test_qvx_cli: --max-time ' 10': not a plain decimal number; a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "10 "}, {"test_qvx_cli: --max-time '10 ': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "1e-320"}, {"test_qvx_cli: --max-time '1e-320': not a plain decimal number; a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--max-time", "60", "--repeat", "1"},
       {"test_qvx_cli: --repeat with --max-time is the first round's size, 2 or more, not '1'", Try}},
      {{"--max-time", "60", "--from", "run.json"}, {"test_qvx_cli: --max-time needs a run; --from starts none", Try}},
      {{"--filter", ""}, {"test_qvx_cli: --filter '': the pattern is empty"}},
      {{"--filter", "alpha,,draw"}, {"test_qvx_cli: --filter 'alpha,,draw': the pattern 'alpha,,draw' has an empty term"}},
      {{"--filter", "nomatch"}, {"test_qvx_cli: --filter 'nomatch': 'nomatch' names no mode, size or allocator of the plan"}},
      {{"--filter", "alpha", "--cpu"}, {"test_qvx_cli: --filter needs a run; --cpu starts none", Try}},
      {{"--filter", "default,fill*", "--max-time", "30"},
       {"test_qvx_cli: --filter 'default,fill*' keeps one allocator's tests; --max-time compares Default with "
        "FastMM and needs both"}},
      {{"--filter", "FastMM", "--max-time", "30", "--compare", "saved.json"},
       {"test_qvx_cli: --filter 'FastMM' keeps one allocator's tests; --max-time compares Default with FastMM "
        "and needs both"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[0] + " '" + Case.FArguments[1] + "'");
    TFixtureDir Dir;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("1"));
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Lines(Result.FStderr), Case.FSaid);
    EXPECT_TRUE(Result.FStdout.empty());
    EXPECT_TRUE(StartsOf(Dir).empty());
  }
}

// Steady children 10% apart: every cell is called after the first round, each cell
// ran the first round's pairs and no more, and the round is told on standard error.
TEST(Adaptive, EveryCellSettledEndsTheRun) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", ChildScript("1.000"));
  Dir.AddChild("bench_fmm.exe", ChildScript("1.100"));
  const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none", "--max-time", "60"});
  EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
  const std::vector<std::string> Rounds = RoundLines(Result.FStderr);
  ASSERT_EQ(Rounds.size(), 1u) << Result.FStderr;
  EXPECT_TRUE(std::regex_match(Rounds[0], std::regex(R"(Round 1: 8 of 8 cells settled, \d+\.\d s used)"))) << Rounds[0];
  const std::map<std::string, int> Starts = StartsOf(Dir);
  EXPECT_EQ(Starts.size(), 16u);
  for (const auto& [Cell, Count] : Starts) EXPECT_EQ(Count, DefaultFirstRound) << Cell;
}

// One cell's pairs scatter by a quarter, the others are steady: only that cell runs
// again, round after round, one or two pairs a round, until the time is up; the others
// ran one round.
TEST(Adaptive, OnlyTheUnsettledCellRunsAgain) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", ChildScript("1.000"));
  AddAlternatingChild(Dir, "bench_fmm.exe", "0.900", "1.300", "0.800");
  const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none", "--filter", "256x256", "--max-time", "5"});
  EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
  const std::vector<std::string> Rounds = RoundLines(Result.FStderr);
  ASSERT_GE(Rounds.size(), 2u) << Result.FStderr;
  EXPECT_EQ(Rounds[0].rfind("Round 1: 4 of 5 cells settled, ", 0), 0u) << Rounds[0];
  EXPECT_EQ(Rounds.back().find("Round " + std::to_string(Rounds.size()) + ": 4 of 5 cells settled, "), 0u)
      << Rounds.back();
  for (const auto& [Cell, Count] : StartsOf(Dir)) {
    const int Later = static_cast<int>(Rounds.size()) - 1;
    if (Cell.find("/mode=alpha /size=256x256") != std::string::npos) {
      EXPECT_GE(Count, DefaultFirstRound + Later) << Cell;
      EXPECT_LE(Count, DefaultFirstRound + 2 * Later) << Cell;
    } else {
      EXPECT_EQ(Count, DefaultFirstRound) << Cell;
    }
  }
}

// Standard error's lines of the rounds: each "Round N: …" line and each cell's verdict
// as it settles, without the per-start progress and what the run noticed at its end.
std::vector<std::string> RoundAndVerdictLines(const std::string& Stderr) {
  std::vector<std::string> Found;
  for (const std::string& Line : Lines(Stderr))
    if (Line.rfind("Round ", 0) == 0 || Line.find(", settled at round ") != std::string::npos) Found.push_back(Line);
  return Found;
}

// Each cell's verdict is told on standard error in the round it settles, right after
// that round's line, once: steady cells after the first round, a scattered one after
// the round that settles it, while the run goes on.
TEST(Adaptive, EachCellsVerdictIsToldInTheRoundItSettles) {
  {
    SCOPED_TRACE("every cell in the first round");
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", ChildScript("1.000"));
    Dir.AddChild("bench_fmm.exe", ChildScript("1.100"));
    const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none", "--max-time", "60"});
    ASSERT_EQ(Result.FExitCode, 0) << Result.FStderr;
    std::vector<std::string> Told = RoundAndVerdictLines(Result.FStderr);
    ASSERT_FALSE(Told.empty());
    EXPECT_EQ(Told[0].rfind("Round 1: 8 of 8 cells settled, ", 0), 0u) << Told[0];
    Told.erase(Told.begin());
    const std::string Verdict = ": FastMM slower, 1.10 (1.10-1.10), settled at round 1";
    EXPECT_EQ(Told, (std::vector<std::string>{
                        "Draw (copy) 256x256" + Verdict, "Draw alpha 256x256" + Verdict,
                        "Draw alpha (MMX) 256x256" + Verdict, "Fill MMX 256x256" + Verdict,
                        "Fill SSE 256x256" + Verdict, "Draw (copy) 800x600" + Verdict,
                        "Draw alpha 800x600" + Verdict, "Draw alpha (MMX) 800x600" + Verdict}));
  }
  {
    SCOPED_TRACE("one cell in a later round");
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", ChildScript("1.000"));
    AddAlternatingChild(Dir, "bench_fmm.exe", "0.900", "0.950", "0.850");
    const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none", "--filter", "256x256", "--max-time", "60"});
    ASSERT_EQ(Result.FExitCode, 0) << Result.FStderr;
    const std::vector<std::string> Told = RoundAndVerdictLines(Result.FStderr);
    ASSERT_GE(Told.size(), 7u) << Result.FStderr;
    EXPECT_EQ(Told[0].rfind("Round 1: 4 of 5 cells settled, ", 0), 0u) << Told[0];
    const std::string Verdict = ": FastMM faster, 0.90 (0.90-0.90), settled at round 1";
    EXPECT_EQ(std::vector<std::string>(Told.begin() + 1, Told.begin() + 5),
              (std::vector<std::string>{"Draw (copy) 256x256" + Verdict, "Draw alpha (MMX) 256x256" + Verdict,
                                        "Fill MMX 256x256" + Verdict, "Fill SSE 256x256" + Verdict}));
    // The last round settled the scattered cell: its line follows that round's.
    const std::string Last = "Round " + std::to_string(Told.size() - 5) + ": 5 of 5 cells settled, ";
    EXPECT_EQ(Told[Told.size() - 2].rfind(Last, 0), 0u) << Result.FStderr;
    const std::smatch Match = [&] {
      std::smatch Found;
      std::regex_match(Told.back(), Found,
                       std::regex(R"(Draw alpha 256x256: FastMM faster( by [\d.]+-[\d.]+%)?, 0\.9\d \(0\.\d+-0\.\d+\), settled at round (\d+))"));
      return Found;
    }();
    ASSERT_FALSE(Match.empty()) << Told.back();
    EXPECT_EQ(Match[2].str(), std::to_string(Told.size() - 5));
  }
}

// Children too slow for a second round within the limit: the first round's two pairs
// decide nothing. The allocator comparison says so and ends as usual; a build
// comparison that could not decide ends with status 5.
TEST(Adaptive, TimeUpLeavesCellsUndecided) {
  const struct {
    const char* FName;
    bool FAgainst;
    int FStatus;
    // Time for the first round (4 starts of 0.15 s each, 8 against another build) and a
    // start more, not for a second round's one pair: a start to spare either way.
    const char* FMaxTime;
    // The round's line counts the cells compared: two between builds, one per allocator.
    const char* FRound;
  } Cases[] = {{"allocators", false, 0, "0.6", "Round 1: 0 of 1 cell settled, "},
               {"builds", true, 5, "1.35", "Round 1: 0 of 2 cells settled, "}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir, Other;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) {
      Dir.AddChild(Child, ChildScript("1", "", 150));
      Other.AddChild(Child, ChildScript("1", "", 150));
    }
    std::vector<std::string> Arguments = {"--cpu-pin", "none", "--filter", "alpha,256x256", "--repeat", "2",
                                          "--max-time", Case.FMaxTime};
    if (Case.FAgainst) Arguments.insert(Arguments.end(), {"--against", Other.Path().string()});
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, Case.FStatus) << Result.FStderr;
    const std::vector<std::string> Rounds = RoundLines(Result.FStderr);
    ASSERT_EQ(Rounds.size(), 1u) << Result.FStderr;
    EXPECT_EQ(Rounds[0].rfind(Case.FRound, 0), 0u) << Rounds[0];
    EXPECT_EQ(StartsOf(Dir), (std::map<std::string, int>{{"bench_fmm.exe /mode=alpha /size=256x256", 2},
                                                         {"bench_std.exe /mode=alpha /size=256x256", 2}}));
  }
}

// A first round that cannot fit the limit is refused once its first pair shows it, in
// one line naming the time it needs, status 1: not after running to many times the
// limit. Each start sleeps 0.2 s here; the whole plan's first round needs about 26 s.
TEST(Adaptive, AFirstRoundBeyondTheLimitEndsNearTheLimit) {
  const struct {
    std::vector<std::string> FArguments;
    const char* FSaid;
  } Cases[] = {
      {{"--max-time", "1"}, "test_qvx_cli: The first round \\(4 pairs of each of 8 cells\\) needs about [0-9]+ s, more "
                            "than --max-time 1 gives: allow that much, or fewer cells with --filter\\."},
      {{"--repeat", "999", "--max-time", "0.1"},
       "test_qvx_cli: The first round \\(999 pairs of each of 8 cells\\) needs about [0-9]+ s, more than --max-time "
       "0.1 gives: allow that much, or fewer cells with --filter\\."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[1]);
    TFixtureDir Dir;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("1", "", 200));
    std::vector<std::string> Arguments = {"--cpu-pin", "none"};
    Arguments.insert(Arguments.end(), Case.FArguments.begin(), Case.FArguments.end());
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.FStderr);
    ASSERT_FALSE(Said.empty());
    EXPECT_TRUE(std::regex_match(Said.back(), std::regex(Case.FSaid))) << Said.back();
    // One pair ran, no more.
    EXPECT_EQ(StartsOf(Dir), (std::map<std::string, int>{{"bench_fmm.exe /mode=draw /size=256x256", 1},
                                                         {"bench_std.exe /mode=draw /size=256x256", 1}}));
  }
}

// A comparison checks both children before its first start: one missing, or one that
// does not answer --version, is one line and status 1, no start. A single run starts
// what it can and keeps its table and error lines.
TEST(Adaptive, AComparisonChecksItsChildrenBeforeAnyStart) {
  const struct {
    const char* FName;
    std::vector<std::string> FArguments;
    const char* FFmmScript;
    const char* FSaid;
  } Cases[] = {
      {"missing, in rounds", {"--max-time", "30"}, nullptr,
       "test_qvx_cli: cannot compare: bench_fmm.exe: No such file or directory"},
      {"missing, repeated", {"--repeat", "3"}, nullptr,
       "test_qvx_cli: cannot compare: bench_fmm.exe: No such file or directory"},
      {"not answering --version", {"--max-time", "30"}, "MATCH --version\nEXIT 3\nMATCH *\nOUT 1x1@2\\n\n",
       "test_qvx_cli: cannot compare: bench_fmm.exe: does not answer --version as a benchmark child does"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", ChildScript("1"));
    if (Case.FFmmScript != nullptr) Dir.AddChild("bench_fmm.exe", Case.FFmmScript);
    std::vector<std::string> Arguments = {"--cpu-pin", "none", "--filter", "alpha,256x256"};
    Arguments.insert(Arguments.end(), Case.FArguments.begin(), Case.FArguments.end());
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, 1);
    EXPECT_EQ(Lines(Result.FStderr), std::vector<std::string>{Case.FSaid});
    EXPECT_TRUE(Result.FStdout.empty());
    EXPECT_TRUE(StartsOf(Dir).empty());
  }
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", ChildScript("1"));
  const TChildRun Single = RunCli(Dir, {"--cpu-pin", "none", "--filter", "alpha,256x256"});
  EXPECT_EQ(Single.FExitCode, 1);
  EXPECT_NE(Single.FStdout.find("Draw alpha"), std::string::npos) << Single.FStdout;
  EXPECT_EQ(StartsOf(Dir), (std::map<std::string, int>{{"bench_std.exe /mode=alpha /size=256x256", 1}}));
}

// A filter cuts every kind of run down to the cells it selects, the allocator's name
// included; a single run is told how to get a verdict.
TEST(Adaptive, TheFilterSelectsTheCellsThatRun) {
  const struct {
    std::vector<std::string> FArguments;
    std::map<std::string, int> FStarts;
  } Cases[] = {
      {{"--filter", "alpha,256x256"},
       {{"bench_fmm.exe /mode=alpha /size=256x256", 1}, {"bench_std.exe /mode=alpha /size=256x256", 1}}},
      {{"--filter", "Draw alpha*, 800x600", "--repeat", "2"},
       {{"bench_fmm.exe /mode=alpha /size=800x600", 2},
        {"bench_std.exe /mode=alpha /size=800x600", 2},
        {"bench_fmm.exe /mode=alphammx /size=800x600", 2},
        {"bench_std.exe /mode=alphammx /size=800x600", 2}}},
      {{"--filter", "default,fill*", "--repeat", "2"},
       {{"bench_std.exe /mode=fillmmx /size=256x256", 2}, {"bench_std.exe /mode=fillsse /size=256x256", 2}}},
      {{"--filter", "FastMM,alpha,800x600"}, {{"bench_fmm.exe /mode=alpha /size=800x600", 1}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[1]);
    TFixtureDir Dir;
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, ChildScript("1"));
    std::vector<std::string> Arguments = {"--cpu-pin", "none"};
    Arguments.insert(Arguments.end(), Case.FArguments.begin(), Case.FArguments.end());
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;
    EXPECT_EQ(StartsOf(Dir), Case.FStarts);
    // One allocator's tests have nothing to compare: no hint to compare them.
    const bool Single = Case.FArguments.size() == 2 && Case.FArguments[1].find("FastMM") == std::string::npos;
    const std::string Hint = "For a verdict on FastMM against Default: test_qvx_cli --max-time 120";
    EXPECT_EQ(Result.FStderr.find(Hint) != std::string::npos, Single) << Result.FStderr;
  }
}

}  // namespace

namespace {

// An interrupt during a comparison in rounds ends it at once with 128 + the signal,
// its children ended, and no result file written: half a comparison is no result.
TEST(Adaptive, AnInterruptEndsTheRoundsWithoutAResultFile) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", ChildScript("1"));
  Dir.AddChild("bench_fmm.exe", "MATCH --version\nOUT fake 1\\n\nMATCH *\nSIGNALPARENT 2\nSLEEP 60000\n");
  const std::string Output = (Dir.Path() / "result.json").string();
  const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none", "--filter", "alpha,256x256", "--max-time", "60",
                                        "--child-timeout", "20", "--format", "json", "--output", Output});
  EXPECT_EQ(Result.FExitCode, 128 + 2);
  EXPECT_FALSE(std::filesystem::exists(Output));
  EXPECT_TRUE(RoundLines(Result.FStderr).empty()) << Result.FStderr;
  EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
}

}  // namespace
