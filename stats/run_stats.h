// The statistics behind the figures: medians, the variation of a cell's runs, the paired
// comparison of two allocators and the unpaired one with a saved run, and the one rule
// that turns an interval into a verdict, with the error held over all cells of a
// comparison together.
#pragma once

#include <vector>

double Median(std::vector<double> Values);

// Mean and sample variance (divided by n - 1) of two values or more.
void MeanAndVariance(const std::vector<double>& Values, double& Mean, double& Variance);

// Sample standard deviation over mean; 0 for fewer than two values.
double CoefficientOfVariation(const std::vector<double>& Values);

// The P quantile of Student's t distribution (0.5 < P < 1), by Boost.Math; an
// std::invalid_argument for any other P or fewer than one degree of freedom.
double StudentQuantile(double P, int DegreesOfFreedom);

// What an interval shows, and no more. Faster and Slower: a difference of --min-effect
// or more (the whole interval lies beyond it); SlightlyFaster and SlightlySlower: a
// difference under it (the whole interval lies between 1 and it); FasterUnsized and
// SlowerUnsized: the direction is clear but the interval reaches both sides of
// --min-effect, so only the range of the size is known; Same: within --min-effect
// either way, direction unknown.
enum class TVerdict {
  Faster,
  Slower,
  Same,
  NoClearDifference,
  SlightlyFaster,
  SlightlySlower,
  FasterUnsized,
  SlowerUnsized
};

// Faster or slower, by any amount: the verdicts that claim a direction.
bool HasDirection(TVerdict Verdict);
// Slower or faster by any amount: the direction a verdict claims (+1 slower, -1
// faster, 0 none).
int DirectionOf(TVerdict Verdict);

// How Other's times compare with Base's: the ratio, its interval and the verdict.
struct TRatioEstimate {
  double FRatio = 0.0;
  double FLow = 0.0;
  double FHigh = 0.0;
  TVerdict FVerdict = TVerdict::NoClearDifference;
  // The smallest difference (a fraction, 0.05 for 5%) a verdict of faster or slower
  // could have called with this interval's width; NaN without an interval.
  double FSmallestCallable = 0.0;
};

// The chance of one or more false calls among all cells of one comparison together.
inline constexpr double FamilyError = 0.05;

// The smallest difference that matters, by default (--min-effect): a steady percent
// can be significant and still flip with the machine's state.
inline constexpr double DefaultMinEffect = 0.03;

// What every cell of one comparison shares: the difference that matters and the
// number of cells over which the family's error is spread (Bonferroni: each cell's
// interval is taken at confidence 1 - FamilyError / FCells, so that all of them hold
// together with at least 1 - FamilyError).
struct TVerdictRule {
  double FMinEffect = DefaultMinEffect;
  int FCells = 1;
  // The two-sided confidence of each cell's interval.
  double CellConfidence() const;
};

// Sets Estimate's interval to exp(Centre +- HalfWidth) on the log scale and its verdict
// (see TVerdict): Faster when the whole interval lies at 1 - MinEffect or below, Slower
// at 1 + MinEffect or above, SlightlyFaster or SlightlySlower when it lies between 1 and
// that bound, FasterUnsized or SlowerUnsized when it lies clear of 1 and across the
// bound, Same when it holds 1 and lies within 1 +- MinEffect, otherwise no clear
// difference. The ratio is exp(Centre).
void SetIntervalAndVerdict(TRatioEstimate& Estimate, double Centre, double HalfWidth, double MinEffect);

// A pair whose log ratio lies further than this from its cell's median log ratio
// was caught by a step in the machine's speed (they last from half a second to
// minutes, and move one start by 20-100%) and is set aside, unless the cell's pairs
// scatter that widely anyway (StepScatter). At 0.10, two pairs of five 8% below three
// others were set aside and the three left called a difference between identical
// builds.
inline constexpr double StepLimit = 0.15;
// ... measured as this many robust standard deviations (1.4826 median absolute
// deviations) of the cell's log ratios.
inline constexpr double StepScatter = 4.0;
// A step catches a start or two; when more pairs stand far out, the cell's pairs are
// simply scattered and the interval must show it. At most one pair in this many (and
// always one) is set aside, the farthest first.
inline constexpr int StepShare = 4;

// The positions in Logs (a cell's pair log ratios) of the pairs caught by a speed step
// (StepLimit, StepScatter, StepShare), the farthest from the median first; none for
// fewer than three pairs.
std::vector<std::size_t> StepSetAside(const std::vector<double>& Logs);

// The paired comparison of one cell: the indices of the pairs set aside and the
// estimate from the rest.
struct TPairedEstimate {
  TRatioEstimate FEstimate;
  std::vector<int> FSetAside;
  int FUsed = 0;
};

// Base[i] and Other[i] were measured next to each other. Pairs caught by a speed step
// (see StepLimit and StepShare) are set aside; the ratio is exp of the mean log ratio
// ln(Other[i] / Base[i]) over the others, and its interval Student's t interval of
// that mean at Rule's cell confidence, centred on the same mean. The verdict follows
// SetIntervalAndVerdict with Rule.FMinEffect. Fewer than two pairs left give no
// interval and no verdict.
TPairedEstimate ComparePaired(const std::vector<double>& Base, const std::vector<double>& Other,
                              const TVerdictRule& Rule);

// How many pairs a paired comparison under Rule needs to call a true difference of
// Difference (a fraction) four times in five when its pairs' log ratios scatter
// with standard deviation Noise: the smallest n with
// (t quantile at the cell confidence, n - 1 degrees of freedom, + z) * Noise / sqrt(n)
// <= ln(1 + Difference), z = 0.8416 the normal quantile of 80%. 0 when Difference is
// under Rule.FMinEffect (never called); at most 1000.
int PairsNeeded(double Difference, double Noise, const TVerdictRule& Rule);

// Welch's t interval for the difference of the means of two samples of log seconds
// at Rule's cell confidence, centred on ln(Ratio) (the ratio shown, so the interval
// always holds it), verdict by SetIntervalAndVerdict. Fewer than two values on a side
// give no interval.
void SetWelchInterval(TRatioEstimate& Estimate, const std::vector<double>& BaseLogs,
                      const std::vector<double>& NewLogs, const TVerdictRule& Rule);

// A start's seconds for the statistics: the median of its samples when they agree
// with line 1 (which carries that median to 4 decimals only; a 5 ms cell would move in
// steps of 2%), otherwise line 1's seconds.
double PreciseSeconds(double Seconds, const std::vector<double>& Samples);
