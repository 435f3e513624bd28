// A run compared with a saved one across time: the engine times the reference
// workloads before every start (a fake seam here), and the guard they and the
// children's processor share give decides what a comparison may call: nothing within
// the machine's drift, however far it moved, and nothing at all when a side holds no
// references.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "baseline.h"
#include "drawing_modes.h"
#include "run_engine.h"

namespace {

// Reference times that go round a fixed list, per kind.
class TFakeReferenceWork final : public TReferenceWork {
public:
  TFakeReferenceWork(std::vector<double> Arithmetic, std::vector<double> Memory)
      : FTimes{std::move(Arithmetic), std::move(Memory)} {}

  TReferenceMeasure Measure(TReferenceKind Kind) override {
    const std::vector<double>& Times = FTimes[static_cast<std::size_t>(Kind)];
    std::size_t& Next = FNext[static_cast<std::size_t>(Kind)];
    const double Seconds = Times[Next++ % Times.size()];
    return {Seconds, Seconds};
  }

private:
  std::vector<double> FTimes[2];
  std::size_t FNext[2] = {0, 0};
};

// A whole run of the fixed plan whose children all print Seconds with four samples
// 0.2% apart and had Share of their wall time on the processor, and whose reference
// workloads take the given times in turn.
TRunRecord FakeRun(double Seconds, const std::vector<double>& Arithmetic, const std::vector<double>& Memory,
                   double Share = 1.0) {
  TRunEngine Run;
  Run.FProgramDir = "/nonexistent/";
  Run.FOptions.FPinMode = TPinMode::None;
  Run.FGatherFacts = [](const std::string&) { return TMachineFacts(); };
  Run.FReferenceWork = std::make_unique<TFakeReferenceWork>(Arithmetic, Memory);
  Run.FRunChild = [Seconds, Share](const TChildCommand&, TStringList& Output, TStringList&) {
    const auto Text = [](double Value) { return std::to_string(Value); };
    Output.Clear();
    Output.Add(Text(Seconds) + "x1@2");
    Output.Add("checksum 0000000a");
    Output.Add("samples 4 " + Text(Seconds * 0.999) + " " + Text(Seconds) + " " + Text(Seconds) + " " +
               Text(Seconds * 1.001));
    TChildOutcome Outcome;
    Outcome.FStarted = Outcome.FExited = true;
    Outcome.FWallSeconds = Seconds;
    Outcome.FUserSeconds = Seconds * Share;
    return Outcome;
  };
  return Run.Execute();
}

// The record as a saved baseline, as the reader would give it back.
TSavedRun AsSaved(const TRunRecord& Record, bool WithReferences) {
  TSavedRun Saved;
  Saved.FFile = "saved.json";
  Saved.FCpuName = Record.FCpuName;
  Saved.FPlan = Record.FPlan;
  Saved.FRepeat = Record.FRepeat;
  Saved.FShares = ProcessorShares(Record.FStarts);
  for (const TStartRecord& Start : Record.FStarts) {
    const TRunTest& Plan = TestOf(Record, Start.FTest);
    Saved.FCells.push_back({Plan.FAllocator, ModeAt(Start.FMode).FSwitch, Plan.FWidth, Plan.FHeight, Plan.FCount,
                            {PreciseSeconds(*Start.FSeconds, Start.FSamples)}, {Start.FSamples}, {}, {}});
  }
  if (WithReferences) Saved.FReferences = Record.FReferences;
  return Saved;
}

TEST(DriftGuard, TheEngineTimesTheReferencesBeforeEveryStart) {
  const TRunRecord Record = FakeRun(0.5, {0.0004, 0.00041}, {0.0002});
  ASSERT_EQ(Record.FStarts.size(), 16u);
  EXPECT_EQ(Record.FReferences.FVersion, ReferenceVersion);
  std::vector<double> Arithmetic;
  for (int I = 0; I < 8; ++I) Arithmetic.insert(Arithmetic.end(), {0.0004, 0.00041});
  EXPECT_EQ(Record.FReferences.Of(TReferenceKind::Arithmetic), Arithmetic);
  EXPECT_EQ(Record.FReferences.Of(TReferenceKind::Memory), std::vector<double>(16, 0.0002));
}

TEST(DriftGuard, NothingIsCalledWithinTheMachinesDrift) {
  const std::vector<double> Steady = {0.0004};
  const struct {
    const char* FName;
    // The baseline's children's seconds (this run's are 0.5) and its references.
    double FBaseSeconds;
    std::vector<double> FBaseArithmetic;
    bool FBaseHasReferences;
    // This run's memory references, and the share of the processor its children had
    // (the baseline's had all of it).
    std::vector<double> FMemory;
    double FShare;
    TDriftState FState;
    double FThreshold;  // NaN: none
    TVerdict FVerdict;
    bool FRegression;
  } Cases[] = {
      {"no drift", 0.5, Steady, true, Steady, 1.0, TDriftState::Judged, 0.03, TVerdict::Same, false},
      // 15% slower, but the arithmetic reference moved 10%: the threshold is 21%.
      {"moderate drift", 0.5 / 1.15, {0.00044}, true, Steady, 1.0, TDriftState::Judged, 0.21, TVerdict::NoClearDifference,
       false},
      {"moderate drift, twice as slow", 0.25, {0.00044}, true, Steady, 1.0, TDriftState::Judged, 0.21, TVerdict::Slower,
       true},
      // The arithmetic reference moved 30%: only a difference beyond 1.3^2 - 1 = 69% is
      // called, and twice as slow is one.
      {"far drift, twice as slow", 0.25, {0.00052}, true, Steady, 1.0, TDriftState::Judged, 0.69, TVerdict::Slower,
       true},
      {"far drift, 50% slower", 0.5 / 1.5, {0.00052}, true, Steady, 1.0, TDriftState::Judged, 0.69,
       TVerdict::NoClearDifference, false},
      // This run's memory moved 30% within it and its median 15% from the baseline's:
      // (1.15 * 1.3)^2 - 1 = 124%, so twice as slow is within the drift.
      {"far scatter within the run, twice as slow", 0.25, Steady, true, {0.0004, 0.00052}, 1.0, TDriftState::Judged,
       1.235, TVerdict::NoClearDifference, false},
      {"old file without references", 0.25, Steady, false, Steady, 1.0, TDriftState::NoReferences, NAN,
       TVerdict::NoClearDifference, false},
      {"halved", 0.25, {0.00042}, true, Steady, 1.0, TDriftState::Judged, 0.1025, TVerdict::Slower, true},
      {"doubled", 1.0, {0.00042}, true, Steady, 1.0, TDriftState::Judged, 0.1025, TVerdict::Faster, false},
      // References steady, but other programs took a tenth of the processor from the
      // children (0.5 s of wall time, 0.45 s on the processor): 1.11 apart, 23.5%.
      {"children lost a tenth of the processor, 15% slower", 0.5 / 1.15, Steady, true, Steady, 0.9,
       TDriftState::Judged, 0.2346, TVerdict::NoClearDifference, false},
      // ... and a third of it: every blend here took half as long again.
      {"children lost a third of the processor, 50% slower", 0.5 / 1.5, Steady, true, Steady, 0.66,
       TDriftState::Judged, 1.2957, TVerdict::NoClearDifference, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TRunRecord Record = FakeRun(0.5, Steady, Case.FMemory, Case.FShare);
    const TSavedRun Saved = AsSaved(FakeRun(Case.FBaseSeconds, Case.FBaseArithmetic, Steady), Case.FBaseHasReferences);
    const TComparison Comparison = CompareWithBaseline(Record, Saved);
    EXPECT_EQ(Comparison.FDrift.FState, Case.FState);
    if (std::isnan(Case.FThreshold)) EXPECT_TRUE(std::isnan(Comparison.FDrift.FThreshold));
    else EXPECT_NEAR(Comparison.FDrift.FThreshold, Case.FThreshold, 5e-4);
    ASSERT_EQ(Comparison.FCells.size(), 16u);
    for (const TComparisonCell& Cell : Comparison.FCells) {
      EXPECT_EQ(Cell.FEstimate.FVerdict, Case.FVerdict) << Cell.FEstimate.FRatio;
      // A cell could not have called less than the threshold.
      if (!std::isnan(Case.FThreshold)) EXPECT_GE(Cell.FEstimate.FSmallestCallable, Comparison.FDrift.FThreshold);
      else EXPECT_TRUE(std::isnan(Cell.FEstimate.FSmallestCallable));
    }
    EXPECT_EQ(HasRegression(Comparison), Case.FRegression);
  }
}

// Figures saved beside the programs this run compared itself with side by side are
// shown, and the programs' own comparison sets the exit status; any other baseline's
// figures set it.
TEST(DriftGuard, FiguresBesideTheirOwnProgramsDoNotSetTheExitStatus) {
  const struct {
    const char* FName;
    std::string FAgainstDir;
    std::string FFile;
    bool FSetsExitStatus;
  } Cases[] = {
      {"no other build", "", "/data/baselines/base/run.json", true},
      {"the baseline's own programs", "/data/baselines/base/", "/data/baselines/base/run.json", false},
      {"another build's programs", "/builds/old/", "/data/baselines/base/run.json", true},
      {"a file named without a directory", "/builds/old/", "run.json", true},
  };
  const std::vector<double> Steady = {0.0004};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = FakeRun(0.5, Steady, Steady, 1.0);
    Record.FAgainstDir = Case.FAgainstDir;
    TSavedRun Saved = AsSaved(FakeRun(0.25, Steady, Steady), true);
    Saved.FFile = Case.FFile;
    const TComparison Comparison = CompareWithBaseline(Record, Saved);
    EXPECT_EQ(Comparison.FSetsExitStatus, Case.FSetsExitStatus);
    // Twice as slow is called either way: the figures are judged, and shown.
    EXPECT_TRUE(HasRegression(Comparison));
  }
}

TEST(DriftGuard, SpreadIsTheNinetiethPercentileOverTheTenth) {
  const struct {
    std::vector<double> FSeconds;
    double FSpread;
  } Cases[] = {
      {{}, 0.0},
      {{2.0}, 0.0},
      {{1.0, 2.0}, 1.0},
      // One start in ten caught at either end does not count.
      {{0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 4.0}, 0.0},
      {{1.0, 1.0, 1.1, 1.1, 1.1, 1.1, 1.1, 1.1, 1.2, 1.2}, 0.2},
  };
  for (const auto& Case : Cases) EXPECT_NEAR(ReferenceScatter(Case.FSeconds), Case.FSpread, 1e-12);
}

}  // namespace
