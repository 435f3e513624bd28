// A comparison in rounds: a judge of fixed answers decides which cells run again, a
// fake clock that each start moves on stands for the time, so the order of the starts,
// the time limit, the repetition bound, the record's rounds and the progress calls
// can be read exactly. And the filter applied to a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drawing_modes.h"
#include "run_engine.h"

namespace {

using TLines = std::vector<std::string>;

// "alpha 256x256": a cell pair as the tests name it.
std::string PairName(const TRunRecord& Record, const TCellPair& Pair) {
  return std::string(ModeAt(Pair.FMode).FSwitch) + " " + TestOf(Record, Pair.AnyTest()).Dimensions();
}

// Answers each round with the cells listed for it (the last list for later rounds),
// and notes what it was asked.
class TListJudge : public TRoundJudge {
public:
  explicit TListJudge(std::vector<TLines> Answers) : FAnswers(std::move(Answers)) {}

  std::vector<TCellPair> Undecided(const TRunRecord& Record, int Round) override {
    std::string Ran;
    for (const TCellRounds& Rounds : Record.FCellRounds)
      if (Rounds.FRounds == Round) Ran += (Ran.empty() ? "" : ", ") + PairName(Record, Rounds.FCell);
    FAsked.push_back("round " + std::to_string(Round) + " ran " + Ran);
    FRoundEnds.push_back(Record.FStarts.size());
    const TLines& Names = FAnswers[std::min(FAnswers.size(), static_cast<std::size_t>(Round)) - 1];
    std::vector<TCellPair> Pairs;
    for (const TCellPair& Pair : PairCells(Record))
      if (std::find(Names.begin(), Names.end(), PairName(Record, Pair)) != Names.end()) Pairs.push_back(Pair);
    return Pairs;
  }

  int PairsToSettle(const TCellPair&) const override { return FPairsToSettle; }

  std::vector<TLines> FAnswers;
  // What every undecided cell needs, as the judge says.
  int FPairsToSettle = -1;
  TLines FAsked;
  // How many of this build's starts had run at the end of each round.
  std::vector<std::size_t> FRoundEnds;
};

// Notes every progress call, its times exact to the fake clock's whole seconds.
class TNotedProgress : public TRunProgress {
public:
  void StartBegins(const TRunRecord&, const TStartRecord&, int Index, int Count, double Elapsed,
                   double Left) override {
    FCalls.push_back("start " + std::to_string(Index) + "/" + std::to_string(Count) + " at " + Whole(Elapsed) +
                     " left " + Whole(Left));
  }
  void RoundEnds(const TRunRecord&, int Round, int Settled, int Cells, double Elapsed, double Left) override {
    FCalls.push_back("round " + std::to_string(Round) + ": " + std::to_string(Settled) + " of " +
                     std::to_string(Cells) + " settled at " + Whole(Elapsed) + " next " + Whole(Left));
  }
  void RunEnds(const TRunRecord&) override { FCalls.push_back("end"); }

  static std::string Whole(double Seconds) { return Seconds < 0.0 ? "?" : std::to_string(std::lround(Seconds)); }

  TLines FCalls;
};

// A run whose children take Seconds of the fake clock by mode switch (1 for the
// others), on no particular processor, without reference workloads.
class TFakeRun {
public:
  explicit TFakeRun(std::map<std::string, double> ModeSeconds = {}) : FSeconds(std::move(ModeSeconds)) {
    FEngine.FProgramDir = "/nonexistent/";
    FEngine.FOptions.FPinMode = TPinMode::None;
    FEngine.FGatherFacts = nullptr;
    FEngine.FReferenceWork = nullptr;
    FEngine.FClock = [this] { return FNow; };
    FEngine.FRunChild = [this](const TChildCommand& Command, TStringList& Output, TStringList&) {
      const std::string Mode = Command.FArguments.at(0).substr(std::strlen("/mode="));
      const auto Found = FSeconds.find(Mode);
      const double Seconds = Found == FSeconds.end() ? 1.0 : Found->second;
      FNow += Seconds;
      Output.Clear();
      Output.Add(std::to_string(Seconds) + "x1@2");
      TChildOutcome Outcome;
      Outcome.FStarted = Outcome.FExited = true;
      Outcome.FWallSeconds = Seconds;
      return Outcome;
    };
  }

  // Every start in order, a line for each cell's run of starts, and a new one where a
  // round ends: "alpha 256x256: D0 F0" (Default's repetition 0, then FastMM's), the
  // other build's in lower case.
  static TLines Starts(const TRunRecord& Record, const std::vector<std::size_t>& RoundEnds = {}) {
    TLines Lines;
    std::size_t Against = 0;
    for (std::size_t Index = 0; Index < Record.FStarts.size(); ++Index) {
      const TStartRecord& Start = Record.FStarts[Index];
      const bool RoundBegins = std::find(RoundEnds.begin(), RoundEnds.end(), Index) != RoundEnds.end();
      const auto Name = [&Record](const TStartRecord& Of, bool Other) {
        const std::string Allocator = TestOf(Record, Of.FTest).FAllocator;
        const char Letter = Allocator == "Default" ? 'D' : 'F';
        return std::string(1, Other ? static_cast<char>(Letter - 'A' + 'a') : Letter) + std::to_string(Of.FRepetition);
      };
      std::string Cell = std::string(ModeAt(Start.FMode).FSwitch) + " " + TestOf(Record, Start.FTest).Dimensions();
      if (Lines.empty() || RoundBegins || Lines.back().rfind(Cell + ":", 0) != 0) Lines.push_back(Cell + ":");
      // The other build's starts around this one, in the order the run made them.
      if (!Record.FAgainstStarts.empty()) {
        const bool Leads = Start.FRepetition % 2 == 0 ? TestOf(Record, Start.FTest).FAllocator == "Default"
                                                      : TestOf(Record, Start.FTest).FAllocator == "FastMM";
        if (Leads) Lines.back() += " " + Name(Start, false) + " " + Name(Record.FAgainstStarts.at(Against++), true);
        else Lines.back() += " " + Name(Record.FAgainstStarts.at(Against++), true) + " " + Name(Start, false);
      } else {
        Lines.back() += " " + Name(Start, false);
      }
    }
    return Lines;
  }

  static TLines CellRounds(const TRunRecord& Record) {
    TLines Lines;
    for (const TCellRounds& Rounds : Record.FCellRounds)
      Lines.push_back(PairName(Record, Rounds.FCell) + ": " + std::to_string(Rounds.FRounds) + " rounds, " +
                      std::to_string(Rounds.FRepetitions) + " repetitions" + (Rounds.FSettled ? ", settled" : ""));
    return Lines;
  }

  std::map<std::string, double> FSeconds;
  double FNow = 1000.0;
  TRunEngine FEngine;
};

TEST(Rounds, OnlyUndecidedCellsRunAgainBalancedAndCountingOn) {
  const struct {
    const char* FName;
    std::string FFilter;
    int FRepeat;
    std::vector<TLines> FAnswers;
    TLines FStarts;
    TLines FCellRounds;
    TLines FAsked;
  } Cases[] = {
      {"a settled cell leaves, the others go on in plan order",
       "draw,alpha,fillsse,256x256",
       2,
       {{"alpha 256x256", "fillsse 256x256"}, {"fillsse 256x256"}, {}},
       {"draw 256x256: D0 F0 F1 D1", "alpha 256x256: D0 F0 F1 D1", "fillsse 256x256: D0 F0 F1 D1",
        "alpha 256x256: D2 F2 F3 D3", "fillsse 256x256: D2 F2 F3 D3", "fillsse 256x256: D4 F4 F5 D5"},
       {"draw 256x256: 1 rounds, 2 repetitions, settled", "alpha 256x256: 2 rounds, 4 repetitions, settled",
        "fillsse 256x256: 3 rounds, 6 repetitions, settled"},
       {"round 1 ran draw 256x256, alpha 256x256, fillsse 256x256", "round 2 ran alpha 256x256, fillsse 256x256",
        "round 3 ran fillsse 256x256"}},
      // An odd first round: who goes first keeps alternating by repetition.
      {"an odd first round stays balanced",
       "alpha,256x256",
       3,
       {{"alpha 256x256"}, {}},
       {"alpha 256x256: D0 F0 F1 D1 D2 F2", "alpha 256x256: F3 D3 D4 F4"},
       {"alpha 256x256: 2 rounds, 5 repetitions, settled"},
       {"round 1 ran alpha 256x256", "round 2 ran alpha 256x256"}},
      // A cell once settled stays out, whatever the judge says later.
      {"a settled cell does not come back",
       "draw,alpha,256x256",
       2,
       {{"alpha 256x256"}, {"draw 256x256", "alpha 256x256"}, {}},
       {"draw 256x256: D0 F0 F1 D1", "alpha 256x256: D0 F0 F1 D1", "alpha 256x256: D2 F2 F3 D3",
        "alpha 256x256: D4 F4 F5 D5"},
       {"draw 256x256: 1 rounds, 2 repetitions, settled", "alpha 256x256: 3 rounds, 6 repetitions, settled"},
       {"round 1 ran draw 256x256, alpha 256x256", "round 2 ran alpha 256x256", "round 3 ran alpha 256x256"}},
      // One allocator: no pair, the rounds run its starts alone.
      {"one allocator", "FastMM,alpha,256x256", 2, {{"alpha 256x256"}, {}},
       {"alpha 256x256: F0 F1", "alpha 256x256: F2 F3"}, {"alpha 256x256: 2 rounds, 4 repetitions, settled"},
       {"round 1 ran alpha 256x256", "round 2 ran alpha 256x256"}},
      // A first round of one repetition would not be a pair of each.
      {"the first round has two repetitions at least", "alpha,256x256", 1, {{}},
       {"alpha 256x256: D0 F0 F1 D1"}, {"alpha 256x256: 1 rounds, 2 repetitions, settled"},
       {"round 1 ran alpha 256x256"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeRun Run;
    TListJudge Judge(Case.FAnswers);
    Run.FEngine.FJudge = &Judge;
    Run.FEngine.FOptions.FFilter = Case.FFilter;
    Run.FEngine.FOptions.FRepeat = Case.FRepeat;
    const TRunRecord& Record = Run.FEngine.Execute();
    EXPECT_EQ(TFakeRun::Starts(Record, Judge.FRoundEnds), Case.FStarts);
    EXPECT_EQ(TFakeRun::CellRounds(Record), Case.FCellRounds);
    EXPECT_EQ(Judge.FAsked, Case.FAsked);
    EXPECT_EQ(Record.FRounds, static_cast<int>(Case.FAsked.size()));
    EXPECT_EQ(Record.FEndedBy, TRoundsEnd::Settled);
    EXPECT_EQ(Record.FRepeat, std::max(2, Case.FRepeat));
    EXPECT_EQ(Record.FFilter, Case.FFilter);
  }
}

// Against another build each of this build's starts has its neighbour of the other
// build, round after round: D d f F, then F f d D.
TEST(Rounds, AnotherBuildsStartsStayNeighbours) {
  TFakeRun Run;
  TListJudge Judge({{"draw 800x600"}, {}});
  Run.FEngine.FJudge = &Judge;
  Run.FEngine.FOptions.FFilter = "draw";
  Run.FEngine.FOptions.FAgainstDir = "/other/";
  const TRunRecord& Record = Run.FEngine.Execute();
  EXPECT_EQ(TFakeRun::Starts(Record, Judge.FRoundEnds), (TLines{"draw 256x256: D0 d0 f0 F0 F1 f1 d1 D1",
                                              "draw 800x600: D0 d0 f0 F0 F1 f1 d1 D1",
                                              "draw 800x600: D2 d2 f2 F2 F3 f3 d3 D3"}));
  ASSERT_EQ(Record.FAgainstStarts.size(), 12u);
  EXPECT_EQ(Record.FAgainstStarts[0].FCommand.FProgram, "/other/bench_std.exe");
  EXPECT_EQ(TFakeRun::CellRounds(Record), (TLines{"draw 256x256: 1 rounds, 2 repetitions, settled",
                                                  "draw 800x600: 2 rounds, 4 repetitions, settled"}));
}

// Each start takes a second but alpha's three: the first round, two repetitions of
// each, takes 16 s; each later round lasts two of alpha's pairs (12 s), and draw, whose
// pair takes 2 s, runs six pairs in it, so a later round takes 24 s. A round starts
// only when it is estimated to end within the limit plus one start of its slowest
// cell (3 s). A cell at the bound leaves the rounds while others go on.
TEST(Rounds, TheTimeLimitAndTheBoundEndTheRounds) {
  const struct {
    const char* FName;
    double FMaxSeconds;
    int FMaxRepetitions;
    int FRounds;
    TRoundsEnd FEndedBy;
    TLines FCellRounds;
  } Cases[] = {
      {"a round that would overrun by more than a start is not begun", 36.0, 1000, 1, TRoundsEnd::TimeUp,
       {"draw 256x256: 1 rounds, 2 repetitions", "alpha 256x256: 1 rounds, 2 repetitions"}},
      {"a round that overruns by one start at most is begun", 37.0, 1000, 2, TRoundsEnd::TimeUp,
       {"draw 256x256: 2 rounds, 8 repetitions", "alpha 256x256: 2 rounds, 4 repetitions"}},
      {"and the next one is not", 60.0, 1000, 2, TRoundsEnd::TimeUp,
       {"draw 256x256: 2 rounds, 8 repetitions", "alpha 256x256: 2 rounds, 4 repetitions"}},
      {"up to the limit exactly", 64.0, 1000, 3, TRoundsEnd::TimeUp,
       {"draw 256x256: 3 rounds, 14 repetitions", "alpha 256x256: 3 rounds, 6 repetitions"}},
      {"the bound: each cell's last round adds what is left of it", 0.0, 5, 3, TRoundsEnd::Bound,
       {"draw 256x256: 2 rounds, 5 repetitions", "alpha 256x256: 3 rounds, 5 repetitions"}},
      {"the bound reached by the first round", 0.0, 2, 1, TRoundsEnd::Bound,
       {"draw 256x256: 1 rounds, 2 repetitions", "alpha 256x256: 1 rounds, 2 repetitions"}},
      {"the bound before the time", 1000.0, 6, 3, TRoundsEnd::Bound,
       {"draw 256x256: 2 rounds, 6 repetitions", "alpha 256x256: 3 rounds, 6 repetitions"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeRun Run({{"alpha", 3.0}});
    TListJudge Judge(std::vector<TLines>{{"draw 256x256", "alpha 256x256"}});
    Run.FEngine.FJudge = &Judge;
    Run.FEngine.FOptions.FFilter = "draw,alpha,256x256";
    Run.FEngine.FOptions.FRepeat = 2;
    Run.FEngine.FOptions.FMaxSeconds = Case.FMaxSeconds;
    Run.FEngine.FOptions.FMaxRepetitions = Case.FMaxRepetitions;
    const TRunRecord& Record = Run.FEngine.Execute();
    EXPECT_EQ(Record.FRounds, Case.FRounds);
    EXPECT_EQ(Record.FEndedBy, Case.FEndedBy);
    EXPECT_EQ(Record.FMaxSeconds, Case.FMaxSeconds);
    EXPECT_EQ(TFakeRun::CellRounds(Record), Case.FCellRounds);
    // Whole pairs: every repetition has both allocators' starts.
    int Draw = 0, Alpha = 0;
    for (const TCellRounds& Rounds : Record.FCellRounds)
      (Rounds.FCell.FMode == ModeIndex(*FindModeBySwitch("draw")) ? Draw : Alpha) = Rounds.FRepetitions;
    EXPECT_EQ(Record.FStarts.size(), static_cast<std::size_t>(2 * (Draw + Alpha)));
    EXPECT_EQ(Record.FWallSeconds, 2.0 * Draw + 6.0 * Alpha);
  }
}

// The progress: before each start the rest of the current round (the first round
// estimated as a repeated run is, once a cell has run twice; later rounds from each
// cell's own seconds) and the rounds expected after it, as far as the time limit lets
// them run, but never less than the rest of the round, which is never cut short; after
// each round how many cells are settled and, as this judge knows no cell's needs, the
// rest of the limit, but never less than the next round. The second round gives draw
// six pairs in the time of alpha's two.
TEST(Rounds, ProgressTellsTheRoundsAndTheTimeLeft) {
  TFakeRun Run({{"alpha", 3.0}});
  TListJudge Judge({{"draw 256x256", "alpha 256x256"}, {"alpha 256x256"}, {}});
  TNotedProgress Progress;
  Run.FEngine.FJudge = &Judge;
  Run.FEngine.FProgress = &Progress;
  Run.FEngine.FOptions.FFilter = "draw,alpha,256x256";
  Run.FEngine.FOptions.FRepeat = 2;
  Run.FEngine.FOptions.FMaxSeconds = 50.0;
  Run.FEngine.Execute();
  EXPECT_EQ(Progress.FCalls, (TLines{
                                 "start 0/8 at 0 left ?",
                                 "start 1/8 at 1 left ?",
                                 // Draw has run twice: alpha judged by draw's time per pixel.
                                 "start 2/8 at 2 left 6",
                                 "start 3/8 at 3 left 5",
                                 "start 4/8 at 4 left 4",
                                 "start 5/8 at 7 left 9",
                                 "start 6/8 at 10 left 6",
                                 "start 7/8 at 13 left 3",
                                 "round 1: 0 of 2 settled at 16 next 34",
                                 // The limit's rest: this round (24 s) and those after it.
                                 "start 8/24 at 16 left 34",
                                 "start 9/24 at 17 left 33",
                                 "start 10/24 at 18 left 32",
                                 "start 11/24 at 19 left 31",
                                 "start 12/24 at 20 left 30",
                                 "start 13/24 at 21 left 29",
                                 "start 14/24 at 22 left 28",
                                 "start 15/24 at 23 left 27",
                                 "start 16/24 at 24 left 26",
                                 "start 17/24 at 25 left 25",
                                 "start 18/24 at 26 left 24",
                                 "start 19/24 at 27 left 23",
                                 "start 20/24 at 28 left 22",
                                 "start 21/24 at 31 left 19",
                                 "start 22/24 at 34 left 16",
                                 "start 23/24 at 37 left 13",
                                 "round 2: 1 of 2 settled at 40 next 12",
                                 // The limit's rest is less than the round's: the
                                 // round, which overruns it by less than a start,
                                 // is what is left.
                                 "start 24/28 at 40 left 12",
                                 "start 25/28 at 43 left 9",
                                 "start 26/28 at 46 left 6",
                                 "start 27/28 at 49 left 3",
                                 "round 3: 2 of 2 settled at 52 next 0",
                                 "end",
                             }));
}

// Past the limit the round still running is what is left: never nothing while a
// start is to come.
TEST(Rounds, TheTimeLeftEndsAtTheLimit) {
  TFakeRun Run;
  TListJudge Judge(std::vector<TLines>{{"draw 256x256"}});
  TNotedProgress Progress;
  Run.FEngine.FJudge = &Judge;
  Run.FEngine.FProgress = &Progress;
  Run.FEngine.FOptions.FFilter = "draw,256x256";
  Run.FEngine.FOptions.FMaxSeconds = 7.0;
  Run.FEngine.Execute();
  EXPECT_EQ(Progress.FCalls, (TLines{
                                 "start 0/4 at 0 left ?",
                                 "start 1/4 at 1 left ?",
                                 "start 2/4 at 2 left 2",
                                 "start 3/4 at 3 left 1",
                                 "round 1: 0 of 1 settled at 4 next 4",
                                 "start 4/8 at 4 left 4",
                                 "start 5/8 at 5 left 3",
                                 "start 6/8 at 6 left 2",
                                 "start 7/8 at 7 left 1",
                                 "round 2: 0 of 1 settled at 8 next 0",
                                 "end",
                             }));
  EXPECT_EQ(Run.FEngine.FRecord.FEndedBy, TRoundsEnd::TimeUp);
}

// A judge that knows what the cells need makes the time left that of the pairs they
// need at each cell's own seconds, not the next round's nor the limit's, and a round
// gives a cell no more than it needs: here 3 more pairs, which draw runs in one round
// and alpha, whose rounds hold 2 of its pairs, in two.
TEST(Rounds, TheTimeLeftIsWhatTheUndecidedCellsNeed) {
  TFakeRun Run({{"alpha", 3.0}});
  TListJudge Judge({{"draw 256x256", "alpha 256x256"}, {"alpha 256x256"}, {}});
  Judge.FPairsToSettle = 3;
  TNotedProgress Progress;
  Run.FEngine.FJudge = &Judge;
  Run.FEngine.FProgress = &Progress;
  Run.FEngine.FOptions.FFilter = "draw,alpha,256x256";
  Run.FEngine.FOptions.FRepeat = 2;
  Run.FEngine.FOptions.FMaxSeconds = 300.0;
  Run.FEngine.Execute();
  TLines Rounds;
  std::copy_if(Progress.FCalls.begin(), Progress.FCalls.end(), std::back_inserter(Rounds),
               [](const std::string& Call) { return Call.starts_with("round"); });
  EXPECT_EQ(Rounds, (TLines{
                        // Draw 3 pairs of 2 s, alpha 3 pairs of 6 s.
                        "round 1: 0 of 2 settled at 16 next 24",
                        "round 2: 1 of 2 settled at 34 next 18",
                        "round 3: 2 of 2 settled at 46 next 0",
                    }));
}

// The first round is never cut short, so it must fit the limit as a whole: after each
// of its pairs the round is projected from the pairs measured (this cell's for its own
// pairs, the mean pair for the cells to come), and once it cannot end within the limit
// and one start nothing more starts. Draw's starts take a second, alpha's three: a
// round of 8 pairs of each takes 64 s, though draw's first pair projects 32.
TEST(Rounds, AFirstRoundBeyondTheLimitIsRefusedAtOnce) {
  const struct {
    const char* FName;
    double FMaxSeconds;
    int FRepeat;
    std::size_t FStarts;
    // The error's facts: the pairs of each cell, the cells and the seconds needed;
    // no seconds, no error.
    int FPairs, FCells;
    long FSecondsNeeded;
  } Cases[] = {
      {"far beyond: after the first pair", 5.0, 8, 2, 8, 2, 32},
      {"a limit under a second", 0.1, 999, 2, 999, 2, 3996},
      {"beyond once the slower cell shows", 40.0, 8, 18, 8, 2, 64},
      {"within a start of the limit", 61.0, 8, 32, 0, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeRun Run({{"alpha", 3.0}});
    TListJudge Judge(std::vector<TLines>{{}});
    Run.FEngine.FJudge = &Judge;
    Run.FEngine.FOptions.FFilter = "draw,alpha,256x256";
    Run.FEngine.FOptions.FRepeat = Case.FRepeat;
    Run.FEngine.FOptions.FMaxSeconds = Case.FMaxSeconds;
    TRunErrorFacts Error;
    try {
      Run.FEngine.Execute();
    } catch (const TRunError& Refused) {
      Error = Refused.FFacts;
      EXPECT_EQ(Error.FCode, TRunErrorCode::FirstRoundTooLong);
      EXPECT_EQ(Error.FLimitSeconds, Case.FMaxSeconds);
    }
    EXPECT_EQ(Error.FPairs, Case.FPairs);
    EXPECT_EQ(Error.FCells, Case.FCells);
    EXPECT_EQ(Error.FSecondsNeeded, Case.FSecondsNeeded);
    EXPECT_EQ(Run.FEngine.FRecord.FStarts.size(), Case.FStarts);
  }
}

// A start that prints zero seconds makes no ratio: its cell leaves the rounds after the
// round it ran in, with an error line, and the others go on.
TEST(Rounds, ACellWithUnusableSecondsStopsWithAnErrorLine) {
  TFakeRun Run({{"fillsse", 0.0}});
  TListJudge Judge({{"draw 256x256", "fillsse 256x256"}, {}});
  Run.FEngine.FJudge = &Judge;
  Run.FEngine.FOptions.FFilter = "draw,fillsse,256x256";
  Run.FEngine.FOptions.FRepeat = 2;
  const TRunRecord& Record = Run.FEngine.Execute();
  EXPECT_EQ(TFakeRun::CellRounds(Record), (TLines{"draw 256x256: 2 rounds, 4 repetitions, settled",
                                                  "fillsse 256x256: 1 rounds, 2 repetitions"}));
  TLines Errors;
  for (const TStartRecord& Start : Record.FStarts)
    for (const std::string& Line : Start.FErrorLines) Errors.push_back(Line);
  ASSERT_EQ(Errors.size(), 4u);
  EXPECT_EQ(Errors.front(), "bench_std.exe /mode=fillsse /size=256x256@2000: printed 0.000000 seconds, not a time a "
                            "run can take; its figures are left out; its cell stops running");
  EXPECT_EQ(Record.FEndedBy, TRoundsEnd::Settled);
}

// A filter runs only the cells it selects, in a single or a repeated run; one that
// selects nothing ends the run before any child starts.
TEST(FilteredRun, RunsOnlyTheSelectedCells) {
  const struct {
    const char* FFilter;
    int FRepeat;
    TLines FStarts;
  } Cases[] = {
      {"alpha*,800x600", 1, {"alpha 800x600: D0", "alphammx 800x600: D0", "alpha 800x600: F0", "alphammx 800x600: F0"}},
      {"alpha*,800x600", 2, {"alpha 800x600: D0 F0 F1 D1", "alphammx 800x600: D0 F0 F1 D1"}},
      {"FastMM,fill*", 3, {"fillmmx 256x256: F0 F1 F2", "fillsse 256x256: F0 F1 F2"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.FFilter) + ", repeat " + std::to_string(Case.FRepeat));
    TFakeRun Run;
    Run.FEngine.FOptions.FFilter = Case.FFilter;
    Run.FEngine.FOptions.FRepeat = Case.FRepeat;
    const TRunRecord& Record = Run.FEngine.Execute();
    EXPECT_EQ(TFakeRun::Starts(Record), Case.FStarts);
    EXPECT_EQ(Record.FFilter, Case.FFilter);
    EXPECT_EQ(Record.FRounds, 0);
    EXPECT_EQ(Record.FEndedBy, TRoundsEnd::None);
  }
}

TEST(FilteredRun, APatternThatSelectsNothingStartsNothing) {
  TFakeRun Run;
  int Started = 0;
  Run.FEngine.FRunChild = [&Started](const TChildCommand&, TStringList&, TStringList&) {
    ++Started;
    return TChildOutcome();
  };
  Run.FEngine.FOptions.FFilter = "fill*,800x600";
  try {
    Run.FEngine.Execute();
    ADD_FAILURE() << "the run went on";
  } catch (const TRunError& Error) {
    EXPECT_EQ(Error.FFacts.FCode, TRunErrorCode::Filter);
    EXPECT_EQ(Error.FFacts.FFilterProblem, "'fill*,800x600' selects no cell of the plan");
  }
  EXPECT_EQ(Started, 0);
}

}  // namespace
