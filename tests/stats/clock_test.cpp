// Which clock the comparisons read: the children's processor time where every start
// has it, the wall clock otherwise (and then they say so), the wall clock's ratio kept
// where it leaves the processor-time interval, and the drift guard on the same clock.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "golden_record.h"
#include "run_summary.h"
#include "saved_run.h"
#include "start_index.h"

namespace {

// The golden run repeated four times, each start's processor-time samples its wall
// samples times FastMMShare for FastMM and times 1 for Default: a FastMM that spends
// part of its wall time off the processor. DropAt, when set, is a start that printed no
// processor time; Scale multiplies the processor-time references, which otherwise
// equal the wall ones.
TRunRecord WithProcessorTimes(double FastMMShare, std::optional<std::size_t> DropAt = std::nullopt,
                              double Scale = 1.0) {
  TRunRecord Record = GoldenRecord(4);
  for (TStartRecord& Start : Record.FStarts) {
    const double Share = TestOf(Record, Start.FTest).FAllocator == "FastMM" ? FastMMShare : 1.0;
    Start.FCpuSamples.clear();
    for (const double Sample : Start.FSamples) Start.FCpuSamples.push_back(Sample * Share);
  }
  if (DropAt) Record.FStarts[*DropAt].FCpuSamples.clear();
  for (const TReferenceKind Kind : ReferenceKinds) {
    Record.FReferences.Of(Kind, TClock::Processor).clear();
    for (const double Seconds : Record.FReferences.Of(Kind))
      Record.FReferences.Of(Kind, TClock::Processor).push_back(Seconds * Scale);
  }
  return Record;
}

// The allocator cell of Draw alpha (MMX) at 256x256, where FastMM's wall time equals
// Default's.
const TComparisonCell& EqualCell(const TComparison& Comparison) {
  for (const TComparisonCell& Cell : Comparison.FCells)
    if (Cell.FMode == 2 && Cell.FWidth == 256) return Cell;
  throw std::logic_error("no Draw alpha (MMX) 256x256 cell");
}

TEST(Clock, TheAllocatorsAreComparedOnTheClockEveryStartHas) {
  const struct {
    const char* FName;
    TClock FAsked;
    double FShare;
    std::optional<std::size_t> FDropAt;
    TClock FRead;
    bool FFellBack;
    double FRatio;
    TVerdict FVerdict;
    std::optional<double> FWallRatio;
  } Cases[] = {
      {"both clocks agree", TClock::Processor, 1.0, std::nullopt, TClock::Processor, false, 1.0, TVerdict::Same,
       std::nullopt},
      {"FastMM off the processor a fifth of its time", TClock::Processor, 0.8, std::nullopt, TClock::Processor,
       false, 0.8, TVerdict::Faster, 1.0},
      {"a start printed no processor time", TClock::Processor, 0.8, 5, TClock::Wall, true, 1.0, TVerdict::Same,
       std::nullopt},
      {"the wall clock asked for", TClock::Wall, 0.8, std::nullopt, TClock::Wall, false, 1.0, TVerdict::Same,
       std::nullopt},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TRunSummary Summary = Summarize(WithProcessorTimes(Case.FShare, Case.FDropAt), nullptr,
                                          DefaultMinEffect, Case.FAsked);
    EXPECT_EQ(Summary.FClock, Case.FAsked);
    EXPECT_EQ(Summary.FAllocators.FClock, Case.FRead);
    EXPECT_EQ(Summary.FAllocators.FClockFellBack, Case.FFellBack);
    const TComparisonCell& Cell = EqualCell(Summary.FAllocators);
    EXPECT_NEAR(Cell.FEstimate.FRatio, Case.FRatio, 1e-9);
    EXPECT_EQ(Cell.FEstimate.FVerdict, Case.FVerdict);
    ASSERT_EQ(Cell.FWallRatio.has_value(), Case.FWallRatio.has_value());
    if (Case.FWallRatio) {
      EXPECT_NEAR(*Cell.FWallRatio, *Case.FWallRatio, 1e-9);
    }
  }
}

// Each start's seconds on either clock, for the views: the processor time is none for
// a start without its samples.
TEST(Clock, EveryStartHasItsSecondsOnBothClocks) {
  const TRunRecord Record = WithProcessorTimes(0.8, 0);
  const TRunSummary Summary = Summarize(Record);
  ASSERT_EQ(Summary.FStartCpuSeconds.size(), Record.FStarts.size());
  EXPECT_FALSE(Summary.FStartCpuSeconds[0]);
  ASSERT_TRUE(Summary.FStartCpuSeconds[1]);
  EXPECT_DOUBLE_EQ(*Summary.FStartCpuSeconds[1], Median(Record.FStarts[1].FCpuSamples));
  EXPECT_DOUBLE_EQ(*Summary.FStartSeconds[1], PreciseSeconds(*Record.FStarts[1].FSeconds, Record.FStarts[1].FSamples));
}

// Against a saved run, processor time is compared with processor time, references
// included, and the children's processor share is no measure of the drift there; a
// saved run without processor times is judged on the wall clock, and the comparison
// says so.
TEST(Clock, ASavedRunIsJudgedOnTheClockBothRunsHave) {
  const TRunRecord Record = WithProcessorTimes(1.0, std::nullopt, 0.5);
  TSavedRun WithTimes = SavedRunOf(Record, "saved.json");
  TSavedRun WallOnly = WithTimes;
  for (TSavedCell& Cell : WallOnly.FCells) {
    Cell.FCpuSeconds.clear();
    Cell.FCpuSamples.clear();
  }
  TSavedRun OldReferences = WithTimes;
  for (const TReferenceKind Kind : ReferenceKinds) OldReferences.FReferences->Of(Kind, TClock::Processor).clear();
  const struct {
    const char* FName;
    const TSavedRun* FSaved;
    TClock FRead;
    bool FFellBack;
    std::size_t FMeasures;
    double FArithmeticMedian;
  } Cases[] = {
      {"both hold processor times", &WithTimes, TClock::Processor, false, 2, 0.0002},
      {"the saved cells hold none", &WallOnly, TClock::Wall, true, 3, 0.0004},
      {"the saved references hold none", &OldReferences, TClock::Wall, true, 3, 0.0004},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TComparison Comparison = CompareWithBaseline(Record, *Case.FSaved, DefaultMinEffect, TClock::Processor);
    EXPECT_EQ(Comparison.FClock, Case.FRead);
    EXPECT_EQ(Comparison.FClockFellBack, Case.FFellBack);
    ASSERT_EQ(Comparison.FDrift.FState, TDriftState::Judged);
    ASSERT_EQ(Comparison.FDrift.FMeasures.size(), Case.FMeasures);
    EXPECT_NEAR(Comparison.FDrift.FMeasures[0].FMedian, Case.FArithmeticMedian, 1e-6);
    // The same figures on both sides: every cell the same.
    for (const TComparisonCell& Cell : Comparison.FCells) EXPECT_NEAR(Cell.FEstimate.FRatio, 1.0, 1e-9);
  }
}

}  // namespace

namespace {

// A paired comparison takes a start as the geometric mean of its batches, the fastest
// and slowest fifth left out: a batch the machine interrupted moves nothing, every
// other batch counts. On the wall clock only where line 1 agrees with the batches.
TEST(Clock, APairedStartIsTheTrimmedGeometricMeanOfItsBatches) {
  const struct {
    const char* FName;
    std::vector<double> FSamples;
    std::optional<double> FCentre;
  } Cases[] = {
      {"two batches: their geometric mean", {1.0, 4.0}, 2.0},
      {"four: none left out", {1.0, 2.0, 4.0, 8.0}, std::sqrt(8.0)},
      {"five: the fastest and the slowest left out", {0.001, 2.0, 2.0, 2.0, 1000.0}, 2.0},
      {"ten: two each end left out", {1, 1, 3, 3, 3, 3, 3, 3, 90, 90}, 3.0},
      {"none", {}, std::nullopt},
      {"a batch of no time", {1.0, 0.0, 1.0}, std::nullopt},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const std::optional<double> Centre = BatchCentre(Case.FSamples);
    ASSERT_EQ(Centre.has_value(), Case.FCentre.has_value());
    if (Centre) {
      EXPECT_NEAR(*Centre, *Case.FCentre, 1e-12);
    }
  }
  TStartRecord Start;
  Start.FSeconds = 2.0;
  Start.FSamples = {1.0, 2.0, 16.0};
  Start.FCpuSamples = {1.0, 2.0, 4.0};
  EXPECT_NEAR(*PairedSeconds(Start, TClock::Processor), 2.0, 1e-12);
  // Line 1 agrees with the batches' median: their centre, not the median.
  EXPECT_NEAR(*PairedSeconds(Start, TClock::Wall), std::cbrt(32.0), 1e-12);
  // Line 1 says otherwise: line 1.
  Start.FSeconds = 3.0;
  EXPECT_NEAR(*PairedSeconds(Start, TClock::Wall), 3.0, 1e-12);
  Start.FSeconds.reset();
  EXPECT_FALSE(PairedSeconds(Start, TClock::Processor).has_value());
}

}  // namespace
