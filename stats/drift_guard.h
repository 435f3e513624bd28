// The guard of a comparison across time: how far the machine itself moved between a
// saved run and this one and within each, seen by the reference workloads both runs
// measured, and the smallest difference a cell may then be called with. The references
// widen the threshold; they correct no figure, because they follow the children's
// speed only in part.
#pragma once

#include <optional>
#include <vector>

#include "run_record.h"
#include "run_stats.h"

// One reference workload in the two runs.
struct TReferenceMovement {
  TReferenceKind FKind = TReferenceKind::Arithmetic;
  // The medians of its measurements, in this run and in the baseline.
  double FSeconds = 0.0;
  double FBaseSeconds = 0.0;
  // This run over the baseline.
  double FRatio = 1.0;
  // Within each run: its 90th percentile over its 10th, less 1.
  double FSpread = 0.0;
  double FBaseSpread = 0.0;

  // How far it moved, on the log scale: |ln FRatio| plus ln(1 + the larger spread).
  double Moved() const;
};

enum class TDriftState {
  // Both runs hold references: the threshold follows from them.
  Judged,
  // The references moved beyond TooMuchDrift: no cell can be judged.
  TooMuch,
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
  // Per kind, with references on both sides.
  std::vector<TReferenceMovement> FReferences;
  // The reference that moved most, and e^Moved - 1 of it: how far the machine moved.
  TReferenceKind FMost = TReferenceKind::Arithmetic;
  double FMoved = 0.0;
  // The smallest difference a cell may be called with (a fraction): max(min effect,
  // e^(DriftGuardFactor * Moved) - 1). NaN unless judged.
  double FThreshold = 0.0;
};

// The references follow the children's speed only partly (an arithmetic loop's ratio
// to a blend still moved 36% over 90 s): a cell may move this many times as far as
// they did, on the log scale.
inline constexpr double DriftGuardFactor = 2.0;
// Beyond this movement (a fraction) the machine moved too much to judge: the threshold
// would be over 56%, and a comparison that sees only differences that large says
// nothing a side-by-side run would not say better.
inline constexpr double TooMuchDrift = 0.25;

// The spread of one run's measurements: the 90th percentile (nearest rank) over the
// 10th, less 1; 0 for fewer than two.
double ReferenceSpread(std::vector<double> Seconds);

// The guard between this run's references and the baseline's (none: an older file).
TDriftGuard JudgeDrift(const TReferenceTimes& Now, const std::optional<TReferenceTimes>& Saved, double MinEffect);

// A cell's estimate under the guard: no verdict without a judgement; a threshold above
// MinEffect turns a call of a smaller difference, and "same", into no clear difference,
// and is the least difference the cell could have called.
void ApplyDriftGuard(TRatioEstimate& Estimate, const TDriftGuard& Guard, double MinEffect);
