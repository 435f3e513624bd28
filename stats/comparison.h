// One comparison of two sides of a run, cell by cell: FastMM against Default in this
// run, this build against another run alongside, or this run against a saved one. All
// three carry the same cell, so that every view draws them alike and a new figure of a
// comparison is added in one place.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_protocol.h"
#include "drift_guard.h"
#include "run_stats.h"
#include "sequential.h"

enum class TComparisonKind {
  // FastMM over Default, paired by repetition within this run.
  Allocators,
  // This build over another build run alongside, paired by repetition.
  Build,
  // This run over a saved one: the medians of the two, unpaired.
  Baseline,
};

// A cell an answer or a warning names: its test and mode in the record, and the
// allocator where the comparison tells the two apart (a build or a saved run's cell);
// empty otherwise.
struct TCellRef {
  int FTest = 0;
  int FMode = 0;
  std::string FAllocator;
  bool operator==(const TCellRef&) const = default;
};

// What differs between a run and the saved run it is compared with.
enum class TBaselineWarningKind {
  // The saved run ran on another processor: FSaved names it.
  OtherProcessor,
  // The saved run ran another plan: FSaved, this run FThis.
  OtherPlan,
  // Cells of this run the saved run lacks (or holds no seconds of): FCells.
  NotInBaseline,
  // FCount cells of the saved run have no counterpart in this run.
  UnusedSavedCells,
};

struct TBaselineWarning {
  TBaselineWarningKind FKind = TBaselineWarningKind::OtherProcessor;
  std::string FSaved{};
  std::string FThis{};
  std::vector<TCellRef> FCells{};
  int FCount = 0;
};

// One cell of a comparison: what is compared and how the two sides compare.
struct TComparisonCell {
  // The cell in this run's record: its test (Default's for the allocator comparison)
  // and mode; FastMM's test for the allocator comparison, otherwise -1.
  int FTest = 0;
  int FOtherTest = -1;
  int FMode = 0;
  // The test's allocator; empty for the allocator comparison, which holds both.
  std::string FAllocator;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  // The second side over the first: the ratio, its interval, the verdict and the
  // smallest difference callable.
  TRatioEstimate FEstimate;
  // Paired comparisons: the pairs the estimate comes from, and the repetitions of the
  // pairs set aside as caught by a step in the machine's speed, with their ratios.
  int FPairs = 0;
  std::vector<std::pair<int, double>> FSetAside;
  // Against a saved run: the median seconds there and in this run.
  std::optional<double> FBaseSeconds;
  std::optional<double> FSeconds;
  // A comparison that ran in rounds, judged by the sequential rule: the look (round)
  // at which the cell was settled, or its last look when it was not; whether it was
  // settled; and about how many more pairs would settle it (-1: none can tell).
  int FLook = 0;
  bool FSettled = false;
  int FPairsToSettle = -1;
  // ... whether the pair cap of its plan is too small for it to settle; and the lag-1
  // correlation of its pairs and the factor it widened the interval by.
  bool FBeyondPlan = false;
  double FCorrelation = 0.0;
  double FWidening = 1.0;
  // Judged on processor time: the ratio the same pairs give on the wall clock, where it
  // lies outside the interval. The two sides then differ in time off the processor
  // (waiting, sleeping, throttling), which is real to a user even though the verdict
  // leaves it out.
  std::optional<double> FWallRatio;
  // Between builds, a cell called faster or slower whose kernel's machine code is the
  // same in both: where the kernel starts in the other build and in this one. Its
  // figures moved with the code's place, not with a change of it.
  std::optional<std::pair<uint64_t, uint64_t>> FMovedCode;
};

struct TComparison {
  TComparisonKind FKind = TComparisonKind::Allocators;
  // The rule every cell was judged by; the family is every cell with an interval.
  TVerdictRule FRule;
  std::vector<TComparisonCell> FCells;
  // The other build's directory (Build), or the saved file as the user named it
  // (Baseline).
  std::string FSource;
  // What differs between the two runs (processor, plan, cells).
  std::vector<TBaselineWarning> FWarnings;
  // Against a saved run: how far the machine moved between the runs, and the
  // threshold that follows.
  TDriftGuard FDrift;
  // Whether a slower cell sets the exit status. The allocator comparison never does.
  // Nor do figures saved beside the programs this run compared itself with side by
  // side (the saved file in the other build's directory): those share the machine's
  // drift with this run, and their comparison decides; the figures are shown.
  bool FSetsExitStatus = true;
  // Judged by the sequential rule over rounds instead of one fixed look, and that
  // rule's name (SequentialMethodName()) for the views, which do not include the
  // statistics' own headers.
  bool FSequential = false;
  std::string FMethod;
  // The clock the figures compared were read on, and whether it is the wall clock only
  // because the processor clock was asked for and a side holds no processor time (a
  // child, or a saved file, of an older build).
  TClock FClock = TClock::Wall;
  bool FClockFellBack = false;
  // Judged by the sequential rule: the comparison's correlation of neighbours as the
  // looks now take it (the part every cell shares; see RunCorrelation).
  double FRunCorrelation = 0.0;
};

// The one place a comparison's clock is decided: Asked, unless it is the processor clock
// and some figure the comparison reads holds no processor time (a child, or a saved
// file, of an older build), when the wall clock stands in for all of them and the
// comparison says it fell back.
void ChooseClock(TComparison& Comparison, TClock Asked, bool AllTimedByProcessor);

// True when a cell of the second side is slower than the first beyond the noise: by
// the difference that matters or more, or by a size its interval leaves open whose
// estimate is at that difference or more (as a regression was judged before verdicts
// said only what their intervals show, so that a check that fails on a regression
// still does).
bool HasRegression(const TComparison& Comparison);

// The seconds of the repetitions both sides ran, in repetition order: each pair ran
// side by side.
struct TRepetitionPairs {
  std::vector<double> FFirst;
  std::vector<double> FSecond;
  std::vector<int> FRepetitions;
};

// The repetitions First and Second both hold, from each side's seconds by repetition.
TRepetitionPairs PairByRepetition(const std::map<int, double>& First, const std::map<int, double>& Second);

// The family of a comparison: the cells that can be called at all, those with two
// observations or more on each side.
int FamilySize(const std::vector<std::pair<std::vector<double>, std::vector<double>>>& Sides);

// Judges every cell of Comparison, whose cells were added in the order of Pairs, by the
// paired rule: the family from the pairs, then each cell's estimate, pairs used and
// pairs set aside.
void JudgePaired(TComparison& Comparison, const std::vector<TRepetitionPairs>& Pairs);

// Judges every cell of Comparison, whose cells were added in the order of Pairs, by the
// sequential rule at the look each cell reached (Looks[I], its last round, by Plan):
// the family from the pairs, then each cell's estimate, pairs used and set aside, and
// whether it is settled or how many more pairs would settle it.
// A cell whose RunTaken[I] is 0 or more (one that settled, as its look took the
// comparison's correlation then) is judged with that; the others with the whole
// comparison's pairs, which FRunCorrelation keeps as they were taken.
void JudgeSequential(TComparison& Comparison, const std::vector<TRepetitionPairs>& Pairs,
                     const std::vector<int>& Looks, const TLookPlan& Plan,
                     const std::vector<double>& RunTaken = {});
