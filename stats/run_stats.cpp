// Medians, the coefficient of variation, the t quantiles (Boost.Math's), the paired and
// the Welch t intervals on log seconds, the verdict rule.
#include "run_stats.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

// Turns timings into ratios with intervals and verdicts, working on log seconds so that speedups
// and slowdowns are symmetric. ComparePaired drops step-affected pairs and builds a t interval
// from the rest, while SetWelchInterval takes two independent samples. Both end in
// SetIntervalAndVerdict, so one rule decides the verdicts of both. PairsNeeded uses the same cell
// confidence to estimate how many pairs a call would take.
double Median(std::vector<double> Values) {
  if (Values.empty()) return 0.0;
  // A partial sort: the stopping rule takes two medians at every look of every cell.
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
  std::nth_element(Values.begin(), Middle, Values.end());
  // For an even count, the values before Middle are none larger than it but unsorted, so their
  // maximum is the lower middle value: 1, 2, 3, 4 give (2 + 3) / 2 = 2.5.
  return Values.size() % 2 == 1 ? *Middle : (*std::max_element(Values.begin(), Middle) + *Middle) / 2;
}

// Callers must make sure of two values or more: a single one makes the last division 0/0.
void MeanAndVariance(const std::vector<double>& Values, double& Mean, double& Variance) {
  Mean = 0.0;
  for (const double Value : Values) Mean += Value;
  Mean /= static_cast<double>(Values.size());
  Variance = 0.0;
  for (const double Value : Values) Variance += (Value - Mean) * (Value - Mean);
  Variance /= static_cast<double>(Values.size() - 1);
}

double CoefficientOfVariation(const std::vector<double>& Values) {
  if (Values.size() < 2) return 0.0;
  double Mean, Variance;
  MeanAndVariance(Values, Mean, Variance);
  return Mean > 0.0 ? std::sqrt(Variance) / Mean : 0.0;
}

double StudentQuantile(double P, int DegreesOfFreedom) {
  if (DegreesOfFreedom < 1) throw std::invalid_argument("t quantile needs a degree of freedom");
  // Written as a negation so that a NaN P is refused too.
  if (!(P > 0.5 && P < 1.0)) throw std::invalid_argument("t quantile needs 0.5 < P < 1");
  return boost::math::quantile(boost::math::students_t_distribution<double>(DegreesOfFreedom), P);
}

std::vector<std::size_t> StepSetAside(const std::vector<double>& Logs) {
  std::vector<std::size_t> Far;
  // Two values lie equally far from their median, so neither could be singled out.
  if (Logs.size() < 3) return Far;
  // A step in the machine's speed moves one start by far more than the allocators
  // differ; the median and the median absolute deviation do not follow such a pair.
  const double Middle = Median(Logs);
  std::vector<double> Deviations;
  for (const double Log : Logs) Deviations.push_back(std::fabs(Log - Middle));
  // A median deviation of 0.01 gives 0.059, so StepLimit's 0.15 holds; one of 0.04 raises the
  // limit to 0.237.
  const double Limit = std::max(StepLimit, StepScatter * 1.4826 * Median(Deviations));
  for (std::size_t I = 0; I < Logs.size(); ++I)
    if (std::fabs(Logs[I] - Middle) > Limit) Far.push_back(I);
  std::sort(Far.begin(), Far.end(), [&](std::size_t A, std::size_t B) {
    return std::fabs(Logs[A] - Middle) > std::fabs(Logs[B] - Middle);
  });
  // Relies on the sort above to keep the farthest. Three to seven pairs allow one and eight allow
  // two; the outer minimum stops resize from adding false zero positions.
  Far.resize(std::min(Far.size(), std::max<std::size_t>(1, Logs.size() / StepShare)));
  return Far;
}

// Five cells give 0.99 each, one gives 0.95. The maximum keeps a count of 0 from dividing by zero.
double TVerdictRule::CellConfidence() const { return 1.0 - FamilyError / std::max(1, FCells); }

TPairedEstimate ComparePaired(const std::vector<double>& Base, const std::vector<double>& Other,
                              const TVerdictRule& Rule) {
  TPairedEstimate Result;
  std::vector<double> Logs;
  std::vector<int> Index;
  // Values beyond the shorter list are ignored, and pairs without two positive times are skipped
  // because they have no log ratio. Index keeps each survivor's original position, so that
  // FSetAside refers to the caller's lists and not to Logs.
  for (std::size_t I = 0; I < Base.size() && I < Other.size(); ++I)
    if (Base[I] > 0.0 && Other[I] > 0.0) {
      Logs.push_back(std::log(Other[I] / Base[I]));
      Index.push_back(static_cast<int>(I));
    }
  TRatioEstimate& Estimate = Result.FEstimate;
  Estimate.FLow = Estimate.FHigh = Estimate.FSmallestCallable = std::nan("");
  if (Logs.empty()) return Result;
  const std::vector<std::size_t> Far = StepSetAside(Logs);
  std::vector<double> Kept;
  for (std::size_t I = 0; I < Logs.size(); ++I) {
    if (std::find(Far.begin(), Far.end(), I) != Far.end()) Result.FSetAside.push_back(Index[I]);
    else Kept.push_back(Logs[I]);
  }
  Result.FUsed = static_cast<int>(Kept.size());
  // One pair gives a ratio but no variance, so the bounds stay NaN and the verdict keeps its
  // default.
  if (Kept.size() < 2) {
    Estimate.FRatio = std::exp(Kept.empty() ? Median(Logs) : Kept.front());
    return Result;
  }
  double Mean, Variance;
  MeanAndVariance(Kept, Mean, Variance);
  // Half the confidence is added to 0.5 because the interval is two-sided: 0.95 asks for the 0.975
  // quantile, about 2.776 for five pairs.
  const double Quantile = StudentQuantile(0.5 + Rule.CellConfidence() / 2.0, static_cast<int>(Kept.size()) - 1);
  const double HalfWidth = Quantile * std::sqrt(Variance / static_cast<double>(Kept.size()));
  SetIntervalAndVerdict(Estimate, Mean, HalfWidth, Rule.FMinEffect);
  return Result;
}

void SetIntervalAndVerdict(TRatioEstimate& Estimate, double Centre, double HalfWidth, double MinEffect) {
  Estimate.FRatio = std::exp(Centre);
  Estimate.FLow = std::exp(Centre - HalfWidth);
  Estimate.FHigh = std::exp(Centre + HalfWidth);
  // A ratio further from 1 than both the margin and the interval's half-width would
  // have been called.
  Estimate.FSmallestCallable = std::max(MinEffect, std::exp(HalfWidth) - 1.0);
  const double Low = 1.0 - MinEffect;
  const double High = 1.0 + MinEffect;
  TVerdict& Verdict = Estimate.FVerdict;
  // With MinEffect 0.03, 0.90 to 0.95 is Faster, 0.98 to 0.99 SlightlyFaster and 0.95 to 0.99
  // FasterUnsized. An interval that just touches 1 claims no direction and falls to the last
  // branch.
  if (Estimate.FHigh < 1.0) {
    Verdict = Estimate.FHigh <= Low ? TVerdict::Faster
              : Estimate.FLow > Low ? TVerdict::SlightlyFaster
                                    : TVerdict::FasterUnsized;
  } else if (Estimate.FLow > 1.0) {
    Verdict = Estimate.FLow >= High  ? TVerdict::Slower
              : Estimate.FHigh < High ? TVerdict::SlightlySlower
                                      : TVerdict::SlowerUnsized;
  } else {
    Verdict = Estimate.FLow >= Low && Estimate.FHigh <= High ? TVerdict::Same : TVerdict::NoClearDifference;
  }
}

bool HasDirection(TVerdict Verdict) { return DirectionOf(Verdict) != 0; }

int DirectionOf(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster:
    case TVerdict::SlightlyFaster:
    case TVerdict::FasterUnsized: return -1;
    case TVerdict::Slower:
    case TVerdict::SlightlySlower:
    case TVerdict::SlowerUnsized: return 1;
    case TVerdict::Same:
    case TVerdict::NoClearDifference: break;
  }
  return 0;
}

int PairsNeeded(double Difference, double Noise, const TVerdictRule& Rule) {
  if (Difference < Rule.FMinEffect) return 0;
  // The power asked for: four calls in five.
  static const double PowerQuantile = boost::math::quantile(boost::math::normal_distribution<double>(), 0.8);
  // Starts at two, since one pair leaves no degree of freedom. For one cell with Noise and
  // Difference both 0.05, ten pairs give 0.0491 against ln(1.05) = 0.0488, so the answer is 11. A
  // result of 1000 can also mean that no smaller count was enough.
  for (int Pairs = 2; Pairs < 1000; ++Pairs)
    if ((StudentQuantile(0.5 + Rule.CellConfidence() / 2.0, Pairs - 1) + PowerQuantile) * Noise /
            std::sqrt(static_cast<double>(Pairs)) <=
        std::log1p(Difference))
      return Pairs;
  return 1000;
}

void SetWelchInterval(TRatioEstimate& Estimate, const std::vector<double>& BaseLogs,
                      const std::vector<double>& NewLogs, const TVerdictRule& Rule) {
  Estimate.FLow = Estimate.FHigh = Estimate.FSmallestCallable = std::nan("");
  Estimate.FVerdict = TVerdict::NoClearDifference;
  // The caller must have set FRatio already, as the interval is centred on it and not on the
  // difference of the log means.
  if (BaseLogs.size() < 2 || NewLogs.size() < 2 || !(Estimate.FRatio > 0)) return;
  double BaseMean, BaseVariance, NewMean, NewVariance;
  MeanAndVariance(BaseLogs, BaseMean, BaseVariance);
  MeanAndVariance(NewLogs, NewMean, NewVariance);
  const double NB = static_cast<double>(BaseLogs.size());
  const double NN = static_cast<double>(NewLogs.size());
  const double BaseShare = BaseVariance / NB;
  const double NewShare = NewVariance / NN;
  const double Error = std::sqrt(BaseShare + NewShare);
  double HalfWidth = 0.0;
  // Without spread on either side the degrees would be 0/0; the interval then shrinks to the ratio
  // itself.
  if (Error > 0) {
    // Welch-Satterthwaite degrees of freedom.
    const double Degrees = (BaseShare + NewShare) * (BaseShare + NewShare) /
                           (BaseShare * BaseShare / (NB - 1) + NewShare * NewShare / (NN - 1));
    // Rounding the degrees down gives a larger quantile and so a wider interval. Five values a
    // side with shares in the ratio 1 to 4 give 25 / 4.25 = 5.88, taken as 5.
    HalfWidth = StudentQuantile(0.5 + Rule.CellConfidence() / 2.0,
                                std::max(1, static_cast<int>(std::floor(Degrees)))) *
                Error;
  }
  SetIntervalAndVerdict(Estimate, std::log(Estimate.FRatio), HalfWidth, Rule.FMinEffect);
}

double PreciseSeconds(double Seconds, const std::vector<double>& Samples) {
  if (Samples.empty()) return Seconds;
  const double Middle = Median(Samples);
  // The tolerance is half a unit of the fourth decimal, plus a little for floating-point error.
  // For 0.0052 a median of 0.005234 is taken, while one of 0.0053 is too far off and 0.0052 stays.
  return std::fabs(Middle - Seconds) <= 0.00005 + 1e-12 ? Middle : Seconds;
}
