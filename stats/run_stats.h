// The statistics behind the figures: medians, the spread of a cell's runs, the paired
// comparison of two allocators and the unpaired one with a saved run, and the one rule
// that turns an interval into a verdict.
#pragma once

#include <vector>

double Median(std::vector<double> Values);

// Mean and sample variance (divided by n - 1) of two values or more.
void MeanAndVariance(const std::vector<double>& Values, double& Mean, double& Variance);

// Sample standard deviation over mean; 0 for fewer than two values.
double CoefficientOfVariation(const std::vector<double>& Values);

// The 97.5% quantile of Student's t distribution: the half-width factor of a 95%
// interval.
double StudentT975(int DegreesOfFreedom);

enum class TVerdict { Faster, Slower, NoClearDifference };

// How Other's times compare with Base's: the ratio of their medians and a 95%
// interval for the typical ratio.
struct TRatioEstimate {
  double FRatio = 0.0;
  double FLow = 0.0;
  double FHigh = 0.0;
  TVerdict FVerdict = TVerdict::NoClearDifference;
};

// Allocator differences smaller than this are not called either way: a verdict is for
// a difference that matters, and a steady half-percent can be significant and still
// flip with the machine's state.
inline constexpr double VerdictMargin = 0.02;

// Sets Estimate's interval to exp(Centre +- HalfWidth) on the log scale and its verdict:
// Faster when the interval lies wholly below 1 and the ratio is at least Margin below
// 1, Slower likewise above, otherwise no clear difference.
void SetIntervalAndVerdict(TRatioEstimate& Estimate, double Centre, double HalfWidth, double Margin);

// Base[i] and Other[i] were measured next to each other. The interval is Student's t
// interval with the standard error of the mean log ratio ln(Other[i] / Base[i]) over
// the pairs, centred on the ratio of the medians and taken back with exp. The verdict
// is Faster when the interval lies wholly below 1 and the ratio at least VerdictMargin
// below it, Slower likewise above. Fewer than two pairs give no interval and no verdict.
TRatioEstimate ComparePaired(const std::vector<double>& Base, const std::vector<double>& Other);

// Welch's t interval for the difference of the means of two samples of log seconds,
// centred on ln(Ratio) (the ratio shown, so the interval always holds it), verdict by
// SetIntervalAndVerdict with Margin. Fewer than two values on a side give no interval.
void SetWelchInterval(TRatioEstimate& Estimate, const std::vector<double>& BaseLogs,
                      const std::vector<double>& NewLogs, double Margin);

// A start's seconds for the statistics: the median of its samples when they agree
// with line 1 (which carries that median to 4 decimals only; a 5 ms cell would move in
// steps of 2%), otherwise line 1's seconds.
double PreciseSeconds(double Seconds, const std::vector<double>& Samples);
