// A comparison that went in rounds: the summary judges it by the sequential rule at
// each cell's last look, the judge between rounds names the cell pairs that summary
// leaves unsettled, and the answer line says what was found, or why not and what next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "run_plan.h"
#include "round_judge.h"
#include "run_summary.h"
#include "sequential.h"

namespace {

// A deterministic scatter of mean zero: the pairs of a cell wobble by Noise (a
// fraction) around their ratio.
double Wobble(int Repetition, double Noise) { return Noise * (((Repetition * 7) % 11) - 5) / 5.0; }

TStartRecord StartOf(int Test, int Mode, int Repetition, double Seconds) {
  TStartRecord Start;
  Start.FTest = Test;
  Start.FMode = Mode;
  Start.FRepetition = Repetition;
  Start.FSeconds = Seconds;
  Start.FHaveResult = true;
  Start.FOutcome.FStarted = Start.FOutcome.FExited = true;
  Start.FOutcome.FUserSeconds = Start.FOutcome.FWallSeconds = Seconds;
  return Start;
}

// How one cell pair ran: FastMM over Default (this build over the other for both
// allocators when the record has another build), its scatter and its repetitions.
struct TPairRun {
  double FRatio = 1.0;
  double FNoise = 0.005;
  int FRepetitions = 20;
  // Against another build: scatter of FastMM's starts of both builds alike, which
  // moves the allocators' ratio and leaves the builds' as they are.
  double FFastNoise = 0.0;
};

// The fixed plan in rounds of a first round of 6 and 2 more each, every start of
// Default taking 1 s; Runs holds each cell pair's way, the last one repeated.
TRunRecord RoundsRecord(const std::vector<TPairRun>& Runs, bool Against = false) {
  TRunRecord Record;
  Record.FTests = MakeTestPlan(false);
  Record.FRepeat = 6;
  Record.FPinnedCpu = 1;
  if (Against) Record.FAgainstDir = "/opt/other/bin/";
  const std::vector<TCellPair> Pairs = PairCells(Record);
  for (std::size_t I = 0; I < Pairs.size(); ++I) {
    const TPairRun& Run = Runs[std::min(I, Runs.size() - 1)];
    const TCellPair& Pair = Pairs[I];
    TCellRounds Rounds;
    Rounds.FCell = Pair;
    Rounds.FRepetitions = Run.FRepetitions;
    Rounds.FRounds = 1 + (Run.FRepetitions - Record.FRepeat) / 2;
    Record.FRounds = std::max(Record.FRounds, Rounds.FRounds);
    Record.FCellRounds.push_back(Rounds);
    for (int Repetition = 0; Repetition < Run.FRepetitions; ++Repetition) {
      const double Ratio = Run.FRatio * std::exp(Wobble(Repetition, Run.FNoise));
      if (Against) {
        for (const int Test : {Pair.FBaseTest, Pair.FOtherTest}) {
          const double Both = Test == Pair.FOtherTest ? std::exp(Wobble(Repetition, Run.FFastNoise)) : 1.0;
          Record.FStarts.push_back(StartOf(Test, Pair.FMode, Repetition, Ratio * Both));
          Record.FAgainstStarts.push_back(StartOf(Test, Pair.FMode, Repetition, Both));
        }
      } else {
        Record.FStarts.push_back(StartOf(Pair.FBaseTest, Pair.FMode, Repetition, 1.0));
        Record.FStarts.push_back(StartOf(Pair.FOtherTest, Pair.FMode, Repetition, Ratio));
      }
    }
  }
  return Record;
}

// The run in rounds is judged by the sequential rule at each cell's last look; the
// same figures without rounds by the fixed paired rule, as before.
TEST(RoundsSummary, ARunInRoundsIsJudgedAtEachCellsLastLook) {
  TRunRecord Record = RoundsRecord({{0.9, 0.005, 8}, {1.0, 0.30, 30}, {1.0, 0.005, 10}});
  const TComparison Sequential = Summarize(Record).FAllocators;
  EXPECT_TRUE(Sequential.FSequential);
  EXPECT_EQ(Sequential.FMethod, SequentialMethodName());
  ASSERT_EQ(Sequential.FCells.size(), 8u);
  const struct {
    std::size_t FCell;
    int FLook, FPairs;
    bool FSettled;
    TVerdict FVerdict;
  } Cases[] = {
      {0, 2, 8, true, TVerdict::Faster},
      {1, 13, 30, false, TVerdict::NoClearDifference},
      {2, 3, 10, true, TVerdict::Same},
      {7, 3, 10, true, TVerdict::Same},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FCell);
    const TComparisonCell& Cell = Sequential.FCells[Case.FCell];
    EXPECT_EQ(Cell.FLook, Case.FLook);
    EXPECT_EQ(Cell.FPairs, Case.FPairs);
    EXPECT_EQ(Cell.FSettled, Case.FSettled);
    EXPECT_EQ(Cell.FEstimate.FVerdict, Case.FVerdict);
    if (Case.FSettled) EXPECT_EQ(Cell.FPairsToSettle, 0);
    else EXPECT_GT(Cell.FPairsToSettle, 0);
  }
  Record.FRounds = 0;
  Record.FCellRounds.clear();
  const TComparison Fixed = Summarize(Record).FAllocators;
  EXPECT_FALSE(Fixed.FSequential);
  EXPECT_TRUE(Fixed.FMethod.empty());
  for (const TComparisonCell& Cell : Fixed.FCells) {
    EXPECT_EQ(Cell.FLook, 0);
    EXPECT_FALSE(Cell.FSettled);
  }
}

// Eight pairs are too few for the sequential rule with eight cells, however clear
// the difference: the judge runs every cell again.
TEST(RoundsSummary, TheJudgeNamesThePairsWithAnyCellUnsettled) {
  const std::vector<TCellPair> All = PairCells(RoundsRecord({{}}));
  const struct {
    const char* FName;
    std::vector<TPairRun> FRuns;
    bool FAgainst;
    std::vector<std::size_t> FUndecided;
  } Cases[] = {
      {"every cell steady and clear", {{0.9, 0.005, 12}}, false, {}},
      {"the first round alone decides nothing", {{0.5, 0.005, 6}}, false, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"one noisy cell", {{0.9, 0.005, 12}, {0.9, 0.005, 12}, {1.0, 0.3, 12}, {0.9, 0.005, 12}}, false, {2}},
      {"a noisy build comparison keeps its pair", {{1.1, 0.005, 12}, {1.0, 0.3, 12}, {1.1, 0.005, 12}}, true, {1}},
      // The question is the build's: the allocators' undecided cells keep no pair.
      {"noisy allocators keep no build pair", {{1.1, 0.005, 12, 0.3}}, true, {}},
  };
  TSequentialJudge Judge;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TRunRecord Record = RoundsRecord(Case.FRuns, Case.FAgainst);
    std::vector<TCellPair> Expected;
    for (const std::size_t I : Case.FUndecided) Expected.push_back(All[I]);
    EXPECT_EQ(Judge.Undecided(Record, Record.FRounds), Expected);
  }
  // There the allocators' cells are indeed undecided, the builds' all settled.
  const TRunSummary Noisy = Summarize(RoundsRecord({{1.1, 0.005, 12, 0.3}}, true));
  const auto Unsettled = [](const TComparison& Comparison) {
    return std::count_if(Comparison.FCells.begin(), Comparison.FCells.end(),
                         [](const TComparisonCell& Cell) { return !Cell.FSettled; });
  };
  EXPECT_EQ(Unsettled(Noisy.FAllocators), 8);
  ASSERT_TRUE(Noisy.FAgainst.has_value());
  EXPECT_EQ(Unsettled(*Noisy.FAgainst), 0);
}

// The answer names what was found, why nothing could be, and the next step with its
// cost from this run's own scatter and seconds per pair.
TEST(RoundsSummary, TheAnswerSaysWhatWasFoundAndWhatNext) {
  const auto Busy = [](TRunRecord& Record) {
    Record.FPinnedBusySeconds = 1000.0;
    Record.FLauncherCpuSeconds = 0.0;
    Record.FBusySpanSeconds = 1000.0;
    for (const TStartRecord& Start : Record.FStarts)
      Record.FPinnedBusySeconds += Start.FOutcome.FUserSeconds;
    Record.FPinnedBusySeconds -= 800.0;
  };
  const struct {
    const char* FName;
    std::vector<TPairRun> FRuns;
    bool FAgainst;
    std::function<void(TRunRecord&)> FChange;
    const char* FAnswer;
  } Cases[] = {
      {"all settled",
       {{0.9, 0.005, 12}, {0.9, 0.005, 12}, {0.9, 0.005, 12}, {1.1, 0.005, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 3 cells, slower in 1, the same in 4"},
      {"some undecided, beyond the pairs a run may take",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: run when the machine is idle; 1 cell cannot "
       "settle within the 1000 pairs a run may take"},
      // A saved run is judged with the pair cap it ran with.
      {"the cap the run had",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false,
       [](TRunRecord& Record) { Record.FMaxRepetitions = 2000; },
       "FastMM is faster in 1 cell, the same in 6, 1 undecided; next: about 1198 more pairs, about 40 minutes "
       "(--max-time 2400), or run when the machine is idle"},
      {"nothing settled on a busy machine",
       {{1.0, 0.1, 12}},
       false,
       Busy,
       "Cannot tell: the machine was busy (other programs took 20% of processor 1); next: about 146 more pairs, "
       "about 39 minutes (--max-time 2340), or run when the machine is idle"},
      {"nothing settled, the pairs scatter",
       {{1.0, 0.3, 12}},
       false,
       nullptr,
       "Cannot tell: the pairs scatter by 21%; next: run when the machine is idle; 8 cells cannot settle within the "
       "1000 pairs a run may take"},
      {"a step for the cells that can settle, the others counted, a filter for the first",
       {{0.9, 0.005, 12}, {1.0, 0.03, 12}, {1.0, 0.3, 12}, {1.0, 0.005, 12}},
       false,
       nullptr,
       "FastMM is faster in 1 cell, the same in 5, 2 undecided; next: about 4 more pairs, about 1 minute "
       "(--max-time 60), or run when the machine is idle; 1 cell cannot settle within the 1000 pairs a run may "
       "take; --filter \"alpha,256x256\" settles the others in about 1 minute (--max-time 60)"},
      {"builds slower",
       {{1.0, 0.005, 12}, {1.0, 0.005, 12}, {1.2, 0.005, 12}, {1.0, 0.005, 12}},
       true,
       nullptr,
       "This build is slower in 2 cells (Draw alpha (MMX) 256x256 Default, Draw alpha (MMX) 256x256 FastMM), the same in 14"},
      {"no comparison", {{1.0, 0.005, 1}}, false,
       [](TRunRecord& Record) {
         Record.FRounds = 0;
         Record.FRepeat = 1;
         Record.FCellRounds.clear();
       },
       ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = RoundsRecord(Case.FRuns, Case.FAgainst);
    if (Case.FChange) Case.FChange(Record);
    EXPECT_EQ(Summarize(Record).FAnswer, Case.FAnswer);
  }
}

}  // namespace
