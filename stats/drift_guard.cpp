// How far the machine moved between two runs, and what a comparison may then call.
#include "drift_guard.h"

#include <algorithm>
#include <cmath>

#include "run_stats.h"

// Turns how far the machine moved between two runs into a threshold and holds verdicts to it.
// JudgeDrift builds measures from medians and scatters and takes the largest log-scale distance.
// ApplyDriftGuard then uses the resulting state and threshold to withdraw verdicts whose interval
// does not clear it, so the judgement has to come first. The absolute logarithm makes a ratio of 2
// and one of 0.5 count alike, 0.693 each.
double TDriftMeasure::Moved() const {
  return std::fabs(std::log(FRatio)) + std::log1p(std::max(FScatter, FBaseScatter));
}

double ReferenceScatter(std::vector<double> Values) {
  if (Values.size() < 2) return 0.0;
  std::sort(Values.begin(), Values.end());
  const auto Rank = [&](double Share) {
    // The rank counts from 1, hence the clamp before 1 is taken off. With five values the ranks
    // are ceil(4.5) = 5 and ceil(0.5) = 1, so the scatter is the largest over the smallest.
    const auto Index = static_cast<std::size_t>(std::ceil(Share * static_cast<double>(Values.size())));
    return Values[std::clamp<std::size_t>(Index, 1, Values.size()) - 1];
  };
  return Rank(0.9) / Rank(0.1) - 1.0;
}

std::vector<double> ProcessorShares(const std::vector<TStartRecord>& Starts) {
  std::vector<double> Shares;
  for (const TStartRecord& Start : Starts) {
    const TChildOutcome& O = Start.FOutcome;
    const double Used = O.FUserSeconds + O.FSystemSeconds;
    // Starts that fail a test are dropped, so positions here do not match those in Starts. Leaving
    // out zero use keeps zeros from the divisors in Measure and ReferenceScatter.
    if (O.FStarted && O.FWallSeconds >= ShareMinWallSeconds && Used > 0.0) Shares.push_back(Used / O.FWallSeconds);
  }
  return Shares;
}

namespace {

// Both lists must hold values: Median gives 0 for an empty one, which would spoil the ratio.
// JudgeDrift checks this before each call.
TDriftMeasure Measure(TDriftSource Source, const std::vector<double>& Now, const std::vector<double>& Saved) {
  TDriftMeasure Result;
  Result.FSource = Source;
  Result.FMedian = Median(Now);
  Result.FBaseMedian = Median(Saved);
  Result.FRatio = Result.FMedian / Result.FBaseMedian;
  Result.FScatter = ReferenceScatter(Now);
  Result.FBaseScatter = ReferenceScatter(Saved);
  return Result;
}

bool Complete(const TReferenceTimes* Times, TClock Clock) {
  if (Times == nullptr || Times->FVersion == 0) return false;
  for (const TReferenceKind Kind : ReferenceKinds)
    if (Times->Of(Kind, Clock).empty()) return false;
  return true;
}

}  // namespace

TDriftGuard JudgeDrift(const TDriftEvidence& Now, const TDriftEvidence& Saved, double MinEffect, TClock Clock) {
  TDriftGuard Guard;
  Guard.FThreshold = std::nan("");
  Guard.FMoved = std::nan("");
  if (Now.FReferences != nullptr) Guard.FVersion = Now.FReferences->FVersion;
  if (Saved.FReferences == nullptr) return Guard;
  Guard.FBaseVersion = Saved.FReferences->FVersion;
  // This also establishes that Now.FReferences is not null before the version comparison reads
  // through it.
  if (!Complete(Now.FReferences, Clock)) {
    Guard.FMissing = TMissingReferences::InThisRun;
    return Guard;
  }
  if (Saved.FReferences->FVersion != Now.FReferences->FVersion) {
    Guard.FMissing = TMissingReferences::OtherVersion;
    return Guard;
  }
  // FMissing still has its default here, InBaseline, which is the right answer for an incomplete
  // baseline.
  if (!Complete(Saved.FReferences, Clock)) return Guard;
  Guard.FMeasures.push_back(Measure(TDriftSource::Arithmetic, Now.FReferences->Of(TReferenceKind::Arithmetic, Clock),
                                    Saved.FReferences->Of(TReferenceKind::Arithmetic, Clock)));
  Guard.FMeasures.push_back(Measure(TDriftSource::Memory, Now.FReferences->Of(TReferenceKind::Memory, Clock),
                                    Saved.FReferences->Of(TReferenceKind::Memory, Clock)));
  if (Clock == TClock::Wall && !Now.FShares.empty() && !Saved.FShares.empty())
    Guard.FMeasures.push_back(Measure(TDriftSource::ProcessorShare, Now.FShares, Saved.FShares));
  double Largest = -1.0;
  for (const TDriftMeasure& Measure : Guard.FMeasures)
    if (Measure.Moved() > Largest) {
      Largest = Measure.Moved();
      Guard.FMost = Measure.FSource;
    }
  Guard.FMoved = std::expm1(Largest);
  Guard.FState = TDriftState::Judged;
  // With MinEffect 0.03, a Largest of 0.05 gives e^0.1 - 1 = 0.105 as the threshold; 0.01 gives
  // only 0.020, so MinEffect stands.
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
  // are the same distance from 1. A direction stands only where the whole interval lies
  // beyond it, as the machine may have moved every figure by that much; it is then a
  // difference of MinEffect or more.
  const double Limit = std::log1p(Guard.FThreshold);
  // A threshold of 1.0 asks for FHigh at 0.5 or below, or FLow at 2 or above. NaN bounds fail both
  // tests, so a cell without an interval gets no verdict.
  const bool Beyond = std::log(Estimate.FHigh) <= -Limit || std::log(Estimate.FLow) >= Limit;
  if (!Beyond) Estimate.FVerdict = TVerdict::NoClearDifference;
}
