// How far the machine moved between two runs, and what a comparison may then call.
#include "drift_guard.h"

#include <algorithm>
#include <cmath>

#include "run_stats.h"

double TReferenceMovement::Moved() const {
  return std::fabs(std::log(FRatio)) + std::log1p(std::max(FSpread, FBaseSpread));
}

double ReferenceSpread(std::vector<double> Seconds) {
  if (Seconds.size() < 2) return 0.0;
  std::sort(Seconds.begin(), Seconds.end());
  const auto Rank = [&](double Share) {
    const auto Index = static_cast<std::size_t>(std::ceil(Share * static_cast<double>(Seconds.size())));
    return Seconds[std::clamp<std::size_t>(Index, 1, Seconds.size()) - 1];
  };
  return Rank(0.9) / Rank(0.1) - 1.0;
}

TDriftGuard JudgeDrift(const TReferenceTimes& Now, const std::optional<TReferenceTimes>& Saved, double MinEffect) {
  TDriftGuard Guard;
  Guard.FThreshold = std::nan("");
  Guard.FMoved = std::nan("");
  Guard.FVersion = Now.FVersion;
  const auto Complete = [](const TReferenceTimes& Times) {
    if (Times.FVersion == 0) return false;
    for (const TReferenceKind Kind : ReferenceKinds)
      if (Times.Of(Kind).empty()) return false;
    return true;
  };
  if (!Saved) return Guard;
  Guard.FBaseVersion = Saved->FVersion;
  if (!Complete(Now)) {
    Guard.FMissing = TMissingReferences::InThisRun;
    return Guard;
  }
  if (Saved->FVersion != Now.FVersion) {
    Guard.FMissing = TMissingReferences::OtherVersion;
    return Guard;
  }
  if (!Complete(*Saved)) return Guard;
  for (const TReferenceKind Kind : ReferenceKinds) {
    const std::vector<double>& Here = Now.Of(Kind);
    const std::vector<double>& There = Saved->Of(Kind);
    TReferenceMovement Movement;
    Movement.FKind = Kind;
    Movement.FSeconds = Median(Here);
    Movement.FBaseSeconds = Median(There);
    Movement.FRatio = Movement.FSeconds / Movement.FBaseSeconds;
    Movement.FSpread = ReferenceSpread(Here);
    Movement.FBaseSpread = ReferenceSpread(There);
    Guard.FReferences.push_back(Movement);
  }
  double Largest = -1.0;
  for (const TReferenceMovement& Movement : Guard.FReferences)
    if (Movement.Moved() > Largest) {
      Largest = Movement.Moved();
      Guard.FMost = Movement.FKind;
    }
  Guard.FMoved = std::expm1(Largest);
  if (Guard.FMoved > TooMuchDrift) {
    Guard.FState = TDriftState::TooMuch;
    return Guard;
  }
  Guard.FState = TDriftState::Judged;
  Guard.FThreshold = std::max(MinEffect, std::expm1(DriftGuardFactor * Largest));
  return Guard;
}

void ApplyDriftGuard(TRatioEstimate& Estimate, const TDriftGuard& Guard, double MinEffect) {
  if (Guard.FState != TDriftState::Judged) {
    Estimate.FVerdict = TVerdict::NoClearDifference;
    Estimate.FSmallestCallable = std::nan("");
    return;
  }
  if (!(Guard.FThreshold > MinEffect)) return;
  if (std::isfinite(Estimate.FSmallestCallable))
    Estimate.FSmallestCallable = std::max(Estimate.FSmallestCallable, Guard.FThreshold);
  // The threshold holds both ways on the log scale: twice as slow and half the time
  // are the same distance from 1.
  const bool Beyond = std::fabs(std::log(Estimate.FRatio)) >= std::log1p(Guard.FThreshold);
  if (Estimate.FVerdict == TVerdict::Same || !Beyond) Estimate.FVerdict = TVerdict::NoClearDifference;
}
