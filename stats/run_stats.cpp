// Medians, the coefficient of variation, the t quantiles, the paired and the Welch t intervals on log seconds,
// the verdict rule.
#include "run_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0.0;
  // A partial sort: the stopping rule takes two medians at every look of every cell.
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
  std::nth_element(Values.begin(), Middle, Values.end());
  return Values.size() % 2 == 1 ? *Middle : (*std::max_element(Values.begin(), Middle) + *Middle) / 2;
}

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

double StudentT975(int DegreesOfFreedom) {
  static constexpr std::array<double, 30> Table = {
      12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622, 2.2281,
      2.2010,  2.1788, 2.1604, 2.1448, 2.1314, 2.1199, 2.1098, 2.1009, 2.0930, 2.0860,
      2.0796,  2.0739, 2.0687, 2.0639, 2.0595, 2.0555, 2.0518, 2.0484, 2.0452, 2.0423};
  if (DegreesOfFreedom < 1) throw std::invalid_argument("t quantile needs a degree of freedom");
  if (DegreesOfFreedom <= 30) return Table[static_cast<std::size_t>(DegreesOfFreedom - 1)];
  // Cornish-Fisher expansion around the normal quantile; within 1e-4 beyond 30.
  const double Z = 1.959964;
  const double N = DegreesOfFreedom;
  return Z + (Z * Z * Z + Z) / (4 * N) +
         (5 * std::pow(Z, 5) + 16 * Z * Z * Z + 3 * Z) / (96 * N * N);
}

namespace {

// The regularized incomplete beta function I_X(A, B) by its continued fraction
// (modified Lentz), the usual route to Student's distribution.
double IncompleteBeta(double A, double B, double X) {
  if (X <= 0.0) return 0.0;
  if (X >= 1.0) return 1.0;
  const double Front = std::exp(std::lgamma(A + B) - std::lgamma(A) - std::lgamma(B) + A * std::log(X) +
                                B * std::log1p(-X));
  // The fraction converges fast only below the mean; use the symmetry above it.
  if (X > (A + 1.0) / (A + B + 2.0)) return 1.0 - IncompleteBeta(B, A, 1.0 - X);
  constexpr double Tiny = 1e-300;
  double C = 1.0;
  double D = 1.0 - (A + B) * X / (A + 1.0);
  D = 1.0 / (std::fabs(D) < Tiny ? Tiny : D);
  double Fraction = D;
  for (int M = 1; M <= 300; ++M) {
    for (const bool Odd : {false, true}) {
      const double Numerator = Odd ? -(A + M) * (A + B + M) * X / ((A + 2 * M) * (A + 2 * M + 1))
                                   : M * (B - M) * X / ((A + 2 * M - 1) * (A + 2 * M));
      D = 1.0 + Numerator * D;
      D = 1.0 / (std::fabs(D) < Tiny ? Tiny : D);
      C = 1.0 + Numerator / C;
      if (std::fabs(C) < Tiny) C = Tiny;
      Fraction *= C * D;
    }
    if (std::fabs(C * D - 1.0) < 1e-15) break;
  }
  return Front * Fraction / A;
}

// P(T <= Value) for Student's t with the given degrees of freedom, Value >= 0.
double StudentLower(double Value, int DegreesOfFreedom) {
  const double N = DegreesOfFreedom;
  return 1.0 - 0.5 * IncompleteBeta(N / 2.0, 0.5, N / (N + Value * Value));
}

}  // namespace

double StudentQuantile(double P, int DegreesOfFreedom) {
  if (DegreesOfFreedom < 1) throw std::invalid_argument("t quantile needs a degree of freedom");
  if (!(P > 0.5 && P < 1.0)) throw std::invalid_argument("t quantile needs 0.5 < P < 1");
  double Low = 0.0;
  double High = 1.0;
  while (StudentLower(High, DegreesOfFreedom) < P) High *= 2.0;
  while (High - Low > 1e-10 * std::max(1.0, High)) {
    const double Middle = (Low + High) / 2.0;
    (StudentLower(Middle, DegreesOfFreedom) < P ? Low : High) = Middle;
  }
  return (Low + High) / 2.0;
}

std::vector<std::size_t> StepSetAside(const std::vector<double>& Logs) {
  std::vector<std::size_t> Far;
  if (Logs.size() < 3) return Far;
  // A step in the machine's speed moves one start by far more than the allocators
  // differ; the median and the median absolute deviation do not follow such a pair.
  const double Middle = Median(Logs);
  std::vector<double> Deviations;
  for (const double Log : Logs) Deviations.push_back(std::fabs(Log - Middle));
  const double Limit = std::max(StepLimit, StepScatter * 1.4826 * Median(Deviations));
  for (std::size_t I = 0; I < Logs.size(); ++I)
    if (std::fabs(Logs[I] - Middle) > Limit) Far.push_back(I);
  std::sort(Far.begin(), Far.end(), [&](std::size_t A, std::size_t B) {
    return std::fabs(Logs[A] - Middle) > std::fabs(Logs[B] - Middle);
  });
  Far.resize(std::min(Far.size(), std::max<std::size_t>(1, Logs.size() / StepShare)));
  return Far;
}

double TVerdictRule::CellConfidence() const { return 1.0 - FamilyError / std::max(1, FCells); }

TPairedEstimate ComparePaired(const std::vector<double>& Base, const std::vector<double>& Other,
                              const TVerdictRule& Rule) {
  TPairedEstimate Result;
  std::vector<double> Logs;
  std::vector<int> Index;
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
  if (Kept.size() < 2) {
    Estimate.FRatio = std::exp(Kept.empty() ? Median(Logs) : Kept.front());
    return Result;
  }
  double Mean, Variance;
  MeanAndVariance(Kept, Mean, Variance);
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
  Estimate.FVerdict = TVerdict::NoClearDifference;
  if (Estimate.FHigh < 1.0 && Estimate.FRatio <= 1.0 - MinEffect) Estimate.FVerdict = TVerdict::Faster;
  else if (Estimate.FLow > 1.0 && Estimate.FRatio >= 1.0 + MinEffect) Estimate.FVerdict = TVerdict::Slower;
  else if (Estimate.FLow >= 1.0 - MinEffect && Estimate.FHigh <= 1.0 + MinEffect) Estimate.FVerdict = TVerdict::Same;
  // A direction the interval shows, of a size under the one that matters: settled all
  // the same, as no number of pairs would make it "same" or a call.
  else if (Estimate.FHigh < 1.0) Estimate.FVerdict = TVerdict::SlightlyFaster;
  else if (Estimate.FLow > 1.0) Estimate.FVerdict = TVerdict::SlightlySlower;
}

bool HasDirection(TVerdict Verdict) {
  return Verdict == TVerdict::Faster || Verdict == TVerdict::Slower || Verdict == TVerdict::SlightlyFaster ||
         Verdict == TVerdict::SlightlySlower;
}

int PairsNeeded(double Difference, double Noise, const TVerdictRule& Rule) {
  if (Difference < Rule.FMinEffect) return 0;
  // 0.8416: the normal quantile of 80%, the power asked for.
  constexpr double PowerQuantile = 0.8416;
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
  if (Error > 0) {
    // Welch-Satterthwaite degrees of freedom.
    const double Degrees = (BaseShare + NewShare) * (BaseShare + NewShare) /
                           (BaseShare * BaseShare / (NB - 1) + NewShare * NewShare / (NN - 1));
    HalfWidth = StudentQuantile(0.5 + Rule.CellConfidence() / 2.0,
                                std::max(1, static_cast<int>(std::floor(Degrees)))) *
                Error;
  }
  SetIntervalAndVerdict(Estimate, std::log(Estimate.FRatio), HalfWidth, Rule.FMinEffect);
}

double PreciseSeconds(double Seconds, const std::vector<double>& Samples) {
  if (Samples.empty()) return Seconds;
  const double Middle = Median(Samples);
  return std::fabs(Middle - Seconds) <= 0.00005 + 1e-12 ? Middle : Seconds;
}
