// Medians, spreads, the paired and the Welch t intervals on log seconds, the verdict rule.
#include "run_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0.0;
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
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

TRatioEstimate ComparePaired(const std::vector<double>& Base, const std::vector<double>& Other) {
  TRatioEstimate Result;
  const double BaseMedian = Median(Base);
  Result.FRatio = BaseMedian > 0.0 ? Median(Other) / BaseMedian : 0.0;
  std::vector<double> Logs;
  for (std::size_t I = 0; I < Base.size() && I < Other.size(); ++I)
    if (Base[I] > 0.0 && Other[I] > 0.0) Logs.push_back(std::log(Other[I] / Base[I]));
  if (Logs.size() < 2) {
    Result.FLow = Result.FHigh = std::nan("");
    return Result;
  }
  double Mean, Variance;
  MeanAndVariance(Logs, Mean, Variance);
  const double HalfWidth = StudentT975(static_cast<int>(Logs.size()) - 1) *
                           std::sqrt(Variance / static_cast<double>(Logs.size()));
  // Centred on the ratio shown, so the interval always holds it; the width is that of
  // the mean log ratio.
  SetIntervalAndVerdict(Result, Result.FRatio > 0.0 ? std::log(Result.FRatio) : Mean, HalfWidth, VerdictMargin);
  return Result;
}

void SetIntervalAndVerdict(TRatioEstimate& Estimate, double Centre, double HalfWidth, double Margin) {
  Estimate.FLow = std::exp(Centre - HalfWidth);
  Estimate.FHigh = std::exp(Centre + HalfWidth);
  Estimate.FVerdict = TVerdict::NoClearDifference;
  if (Estimate.FHigh < 1.0 && Estimate.FRatio < 1.0 / (1.0 + Margin)) Estimate.FVerdict = TVerdict::Faster;
  else if (Estimate.FLow > 1.0 && Estimate.FRatio > 1.0 + Margin) Estimate.FVerdict = TVerdict::Slower;
}

void SetWelchInterval(TRatioEstimate& Estimate, const std::vector<double>& BaseLogs,
                      const std::vector<double>& NewLogs, double Margin) {
  Estimate.FLow = Estimate.FHigh = std::nan("");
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
    HalfWidth = StudentT975(std::max(1, static_cast<int>(std::floor(Degrees)))) * Error;
  }
  SetIntervalAndVerdict(Estimate, std::log(Estimate.FRatio), HalfWidth, Margin);
}

double PreciseSeconds(double Seconds, const std::vector<double>& Samples) {
  if (Samples.empty()) return Seconds;
  const double Middle = Median(Samples);
  return std::fabs(Middle - Seconds) <= 0.00005 + 1e-12 ? Middle : Seconds;
}
