// A comparison that went in rounds: the summary judges it by the sequential rule at
// each cell's last look, the judge between rounds names the cell pairs that summary
// leaves unsettled, and the answer counts what was found, or why not and what next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drawing_modes.h"
#include "round_judge.h"
#include "rounds_runs.h"
#include "run_plan.h"
#include "run_summary.h"
#include "sequential.h"

namespace {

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

// Three pairs are too few for the sequential rule with eight cells, however clear the
// difference: the judge runs every cell again.
TEST(RoundsSummary, TheJudgeNamesThePairsWithAnyCellUnsettled) {
  const std::vector<TCellPair> All = PairCells(RoundsRecord({{}}));
  const struct {
    const char* FName;
    std::vector<TPairRun> FRuns;
    bool FAgainst;
    std::vector<std::size_t> FUndecided;
  } Cases[] = {
      {"every cell steady and clear", {{0.9, 0.005, 12}}, false, {}},
      {"three pairs decide nothing", {{0.5, 0.005, 3}}, false, {0, 1, 2, 3, 4, 5, 6, 7}},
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

// The answer holds what was found in numbers: the counts per verdict, why nothing could
// be called, and the next step with its cost from this run's own scatter and seconds
// per pair (the views' tests word the same records).
TEST(RoundsSummary, TheAnswerCountsWhatWasFoundAndWhatNext) {
  const auto Busy = [](TRunRecord& Record) {
    Record.FPinnedBusySeconds = 1000.0;
    Record.FLauncherCpuSeconds = 0.0;
    Record.FBusySpanSeconds = 1000.0;
    for (const TStartRecord& Start : Record.FStarts)
      Record.FPinnedBusySeconds += Start.FOutcome.FUserSeconds;
    Record.FPinnedBusySeconds -= 800.0;
  };
  const int Alpha = ModeIndex(*FindModeBySwitch("alpha"));
  // Faster, slower, same, undecided; the next step's pairs, minutes, cap, cells beyond
  // the cap and beyond the hour, and the filter's modes, sizes and minutes.
  const struct {
    const char* FName;
    std::vector<TPairRun> FRuns;
    bool FAgainst;
    std::function<void(TRunRecord&)> FChange;
    TComparisonKind FKind;
    int FFaster, FSlower, FSame, FUndecided;
    TCannotTell FCannotTell;
    bool FNext;
    int FMorePairs, FMinutes, FPairCap, FBeyondCap, FBeyondHour;
    std::vector<int> FFilterModes;
    std::vector<TPictureSize> FFilterSizes;
    int FFilterMinutes;
  } Cases[] = {
      {"all settled",
       {{0.9, 0.005, 12}, {0.9, 0.005, 12}, {0.9, 0.005, 12}, {1.1, 0.005, 12}, {1.0, 0.005, 12}},
       false, nullptr, TComparisonKind::Allocators, 3, 1, 4, 0, TCannotTell::No, false, 0, 0, 0, 0, 0, {}, {}, 0},
      {"some undecided, beyond the pairs a run may take",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false, nullptr, TComparisonKind::Allocators, 1, 0, 6, 1, TCannotTell::No, true, 0, 0, 1000, 1, 0, {}, {}, 0},
      // A saved run is judged with the pair cap it ran with.
      {"the cap the run had",
       {{0.9, 0.005, 12}, {1.0, 0.005, 12}, {1.0, 0.2, 12}, {1.0, 0.005, 12}},
       false, [](TRunRecord& Record) { Record.FMaxRepetitions = 2000; }, TComparisonKind::Allocators, 1, 0, 6, 1,
       TCannotTell::No, true, 1367, 46, 2000, 0, 0, {}, {}, 0},
      {"nothing settled on a busy machine", {{1.0, 0.1, 12}}, false, Busy, TComparisonKind::Allocators, 0, 0, 0, 8,
       TCannotTell::BusyOnWallClock, true, 171, 46, 1000, 0, 0, {}, {}, 0},
      {"nothing settled, the pairs scatter", {{1.0, 0.3, 12}}, false, nullptr, TComparisonKind::Allocators, 0, 0, 0,
       8, TCannotTell::Scatter, true, 0, 0, 1000, 8, 0, {}, {}, 0},
      {"a step for the cells that can settle, the others counted, a filter for the first",
       {{0.9, 0.005, 12}, {1.0, 0.03, 12}, {1.0, 0.3, 12}, {1.0, 0.005, 12}},
       false, nullptr, TComparisonKind::Allocators, 1, 0, 5, 2, TCannotTell::No, true, 3, 1, 1000, 1, 0, {Alpha},
       {{256, 256}}, 1},
      {"builds slower",
       {{1.0, 0.005, 12}, {1.0, 0.005, 12}, {1.2, 0.005, 12}, {1.0, 0.005, 12}},
       true, nullptr, TComparisonKind::Build, 0, 2, 14, 0, TCannotTell::No, false, 0, 0, 0, 0, 0, {}, {}, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = RoundsRecord(Case.FRuns, Case.FAgainst);
    if (Case.FChange) Case.FChange(Record);
    const std::optional<TAnswer> Answer = Summarize(Record).FAnswer;
    ASSERT_TRUE(Answer.has_value());
    EXPECT_EQ(Answer->FKind, Case.FKind);
    EXPECT_EQ(Answer->FFaster, Case.FFaster);
    EXPECT_EQ(Answer->FSlower, Case.FSlower);
    EXPECT_EQ(Answer->FSame, Case.FSame);
    EXPECT_EQ(Answer->FUndecided, Case.FUndecided);
    EXPECT_EQ(Answer->FFasterCells.size(), static_cast<std::size_t>(Case.FFaster));
    EXPECT_EQ(Answer->FSlowerCells.size(), static_cast<std::size_t>(Case.FSlower));
    EXPECT_EQ(Answer->FCannotTell, Case.FCannotTell);
    ASSERT_EQ(Answer->FNext.has_value(), Case.FNext);
    if (!Case.FNext) continue;
    const TNextStep& Next = *Answer->FNext;
    EXPECT_EQ(Next.FMorePairs, Case.FMorePairs);
    EXPECT_EQ(Next.FMinutes, Case.FMinutes);
    EXPECT_EQ(Next.FPairCap, Case.FPairCap);
    EXPECT_EQ(Next.FBeyondCap, Case.FBeyondCap);
    EXPECT_EQ(Next.FBeyondHour, Case.FBeyondHour);
    EXPECT_EQ(Next.FNoPairs, 0);
    EXPECT_EQ(Next.FFilterModes, Case.FFilterModes);
    EXPECT_EQ(Next.FFilterSizes, Case.FFilterSizes);
    EXPECT_EQ(Next.FFilterMinutes, Case.FFilterMinutes);
    // The minutes are whole and cover the seconds; a step names the cells it settles,
    // what its pairs take beyond this run, and a limit that fits a run giving them.
    if (Next.FMorePairs > 0) {
      EXPECT_GE(Next.FMinutes * 60.0, Next.FSeconds);
      EXPECT_FALSE(Next.FSettledCells.empty());
      EXPECT_GT(Next.FPairSeconds, 0.0);
      EXPECT_GE(Next.FMaxTime, Next.FSeconds);
    }
  }
  // The figures behind the reasons and the slower cells: the busy machine's share, the
  // scatter, the cells of the builds' slower verdict by allocator.
  TRunRecord Crowded = RoundsRecord({{1.0, 0.1, 12}});
  Busy(Crowded);
  const TAnswer BusyAnswer = *Summarize(Crowded).FAnswer;
  ASSERT_TRUE(BusyAnswer.FBusy.has_value());
  EXPECT_NEAR(BusyAnswer.FBusy->Share(), 0.2, 1e-9);
  EXPECT_EQ(BusyAnswer.FBusy->FCpu, 1);
  EXPECT_NEAR(Summarize(RoundsRecord({{1.0, 0.3, 12}})).FAnswer->FScatter, 0.21, 0.005);
  const TAnswer Builds = *Summarize(RoundsRecord({{1.0, 0.005, 12}, {1.0, 0.005, 12}, {1.2, 0.005, 12},
                                                  {1.0, 0.005, 12}}, true)).FAnswer;
  ASSERT_EQ(Builds.FSlowerCells.size(), 2u);
  EXPECT_EQ(Builds.FSlowerCells[0].FAllocator, "Default");
  EXPECT_EQ(Builds.FSlowerCells[1].FAllocator, "FastMM");
  EXPECT_EQ(Builds.FSlowerCells[0].FMode, Builds.FSlowerCells[1].FMode);
  // A run that compares nothing has no answer.
  TRunRecord Single = RoundsRecord({{1.0, 0.005, 1}});
  Single.FRounds = 0;
  Single.FRepeat = 1;
  Single.FCellRounds.clear();
  EXPECT_FALSE(Summarize(Single).FAnswer.has_value());
}

// A time limit that fits a run of so many seconds: a tenth to spare, in whole tens of
// seconds, never under ten; a run of 300 s whose next pairs take a second gets 340, not
// the next whole minutes.
TEST(RoundsSummary, TheLimitThatFitsARun) {
  const struct {
    double FSeconds;
    int FLimit;
  } Cases[] = {{0.0, 10}, {1.2, 10}, {9.0, 10}, {9.2, 20}, {120.0, 140}, {301.0, 340}, {3600.0, 3960}};
  for (const auto& Case : Cases) EXPECT_EQ(FittingLimit(Case.FSeconds), Case.FLimit) << Case.FSeconds;
}

// A settled cell is judged again with the comparison's correlation as the look that
// settled it took it, not with what the pairs other cells ran after it left show: its
// verdict is the one told when it settled. Without the kept value (a file of before)
// the whole comparison's pairs judge it.
TEST(RoundsSummary, ASettledCellIsJudgedAsItSettled) {
  TRunRecord Record = RoundsRecord({{0.9, 0.005, 8}, {1.0, 0.30, 30}, {1.0, 0.005, 10}});
  const double Now = Summarize(Record).FAllocators.FRunCorrelation;
  // The first cell pair, steady and 10% apart, settled; its 8 pairs are too few for
  // its own correlation to count.
  Record.FCellRounds[0].FSettled = true;
  const auto Widening = [&](double Kept) {
    Record.FCellRounds[0].FRunCorrelation = Kept;
    return Summarize(Record).FAllocators.FCells[0].FWidening;
  };
  EXPECT_NEAR(Widening(-1.0), std::sqrt(DependenceFactor(Now)), 1e-12);
  EXPECT_NEAR(Widening(0.0), 1.0, 1e-12);
  EXPECT_NEAR(Widening(0.5), std::sqrt(3.0), 1e-12);
}

}  // namespace
