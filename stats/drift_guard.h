// The guard of a comparison across time: how far the machine itself moved between a
// saved run and this one and within each, and the smallest difference a cell may then
// be called with. Two measures come from the reference workloads both runs timed: the
// processor's speed (its clock and its memory path). The third is the share of their
// wall time the children had the processor, from what each start used (wait4): the
// references, a fraction of a millisecond each and the best of three, escape other
// programs by design, the children, running for up to seconds, do not. The guard widens
// the threshold; it corrects no figure, because none of these follows the children's
// times closely enough.
#pragma once

#include <optional>
#include <vector>

#include "run_record.h"
#include "run_stats.h"

// What a drift measure is made of.
enum class TDriftSource { Arithmetic, Memory, ProcessorShare };

// One measure in the two runs.
struct TDriftMeasure {
  TDriftSource FSource = TDriftSource::Arithmetic;
  // The medians of its values (seconds of a reference; a fraction for the share), in
  // this run and in the baseline.
  double FMedian = 0.0;
  double FBaseMedian = 0.0;
  // This run over the baseline.
  double FRatio = 1.0;
  // Within each run, its scatter: its 90th percentile over its 10th, less 1.
  double FScatter = 0.0;
  double FBaseScatter = 0.0;

  // How far it moved, on the log scale: |ln FRatio| plus ln(1 + the larger scatter).
  double Moved() const;
};

enum class TDriftState {
  // Both runs hold references: the threshold follows from them.
  Judged,
  // One of the runs holds no references of this version: no cell can be judged.
  NoReferences,
};

// Which run lacks the references when there are none to compare.
enum class TMissingReferences { InBaseline, OtherVersion, InThisRun };

struct TDriftGuard {
  TDriftState FState = TDriftState::NoReferences;
  TMissingReferences FMissing = TMissingReferences::InBaseline;
  // The reference versions of this run and of the baseline (0: none).
  int FVersion = 0;
  int FBaseVersion = 0;
  // Each reference workload, then the children's processor share where both runs had
  // starts long enough to tell it (ShareMinWallSeconds).
  std::vector<TDriftMeasure> FMeasures;
  // The measure that moved most, and e^Moved - 1 of it: how far the machine moved.
  TDriftSource FMost = TDriftSource::Arithmetic;
  double FMoved = 0.0;
  // The smallest difference a cell may be called with (a fraction): max(min effect,
  // e^(DriftGuardFactor * Moved) - 1). NaN unless judged.
  double FThreshold = 0.0;
};

// The references follow the children's speed only partly (an arithmetic loop's ratio
// to a blend still moved 36% over 90 s): a cell may move this many times as far as
// they did, on the log scale.
inline constexpr double DriftGuardFactor = 2.0;
// However far the machine moved, a difference beyond the threshold is called: a build
// twice as slow shows on the busiest machine. Beyond this threshold (a fraction) the
// views add that smaller differences need the builds run side by side.
inline constexpr double SideBySideThreshold = 0.25;

// The scatter of one run's values: the 90th percentile (nearest rank) over the 10th, less
// 1; 0 for fewer than two.
double ReferenceScatter(std::vector<double> Values);

// A start shorter than this tells too little of the processor share: its times are of
// the order of a scheduler's slice.
inline constexpr double ShareMinWallSeconds = 0.05;

// The share of its wall time each start of at least ShareMinWallSeconds had the
// processor: its user and system seconds over its wall seconds.
std::vector<double> ProcessorShares(const std::vector<TStartRecord>& Starts);

// What one run gives the guard.
struct TDriftEvidence {
  // Null: none, as in a file saved before runs measured them.
  const TReferenceTimes* FReferences = nullptr;
  // ProcessorShares of its starts.
  std::vector<double> FShares;
};

// The guard between this run and the baseline, from the references timed by Clock. On
// the processor clock the children's processor share is no measure: their figures leave
// out the time they did not have the processor.
TDriftGuard JudgeDrift(const TDriftEvidence& Now, const TDriftEvidence& Saved, double MinEffect,
                       TClock Clock = TClock::Wall);

// A cell's estimate under the guard: no verdict without a judgement; a threshold above
// MinEffect leaves a verdict only to a cell whose whole interval lies beyond it (any
// other, "same" included, has no clear difference), and is the least difference the
// cell could have called.
void ApplyDriftGuard(TRatioEstimate& Estimate, const TDriftGuard& Guard, double MinEffect);
