// The statistics of repeated runs: medians, spread, the t quantiles and the paired
// allocator verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "run_stats.h"
#include "run_summary.h"

namespace {

TEST(RunStats, MedianAndSpread) {
  const struct {
    std::vector<double> FValues;
    double FMedian;
    // Sample standard deviation over mean.
    double FSpread;
  } Cases[] = {
      {{}, 0.0, 0.0},
      {{3.0}, 3.0, 0.0},
      {{4.0, 1.0}, 2.5, 1.5 * std::sqrt(2.0) / 2.5},
      {{1.0, 9.0, 2.0}, 2.0, std::sqrt(19.0) / 4.0},
      {{2.0, 2.0, 2.0, 2.0}, 2.0, 0.0},
  };
  for (const auto& Case : Cases) {
    EXPECT_DOUBLE_EQ(Median(Case.FValues), Case.FMedian);
    EXPECT_NEAR(CoefficientOfVariation(Case.FValues), Case.FSpread, 1e-12);
  }
}

// Known quantiles (the printed tables' figures, to more digits), the closed forms of
// one and two degrees of freedom far out in the tail, the normal limit, and the levels
// and degrees that have no quantile.
TEST(RunStats, StudentQuantiles) {
  const struct {
    double FP;
    int FDegrees;
    double FQuantile;
  } Cases[] = {{0.975, 1, 12.7062047361747},  {0.975, 2, 4.30265272974946},  {0.975, 4, 2.77644510519779},
               {0.975, 10, 2.22813885198627}, {0.975, 30, 2.04227245630124}, {0.975, 120, 1.97993040508244},
               {0.995, 4, 4.60409487134999},  {0.995, 10, 3.16927267261695}, {0.999, 9, 4.29680566272992},
               {0.9995, 30, 3.64595863504206}, {0.95, 20, 1.72471824292079}, {0.9, 5, 1.47588404882448},
               {0.75, 2, 0.816496580927726}};
  for (const auto& Case : Cases)
    EXPECT_NEAR(StudentQuantile(Case.FP, Case.FDegrees), Case.FQuantile, 1e-6 * Case.FQuantile)
        << Case.FP << " " << Case.FDegrees;
  const double Pi = std::acos(-1.0);
  for (const double P : {0.6, 0.999999, 1.0 - 1e-10}) {
    SCOPED_TRACE(P);
    const double OneDegree = 1 / std::tan(Pi * (1 - P));
    EXPECT_NEAR(StudentQuantile(P, 1), OneDegree, 1e-9 * OneDegree);
    const double TwoDegrees = (2 * P - 1) / std::sqrt(2 * P * (1 - P));
    EXPECT_NEAR(StudentQuantile(P, 2), TwoDegrees, 1e-9 * TwoDegrees);
  }
  // Past a million degrees the t quantile is the normal one, 1.959964 at 97.5%.
  EXPECT_NEAR(StudentQuantile(0.975, 1000000), 1.959963984540054, 1e-5);
  EXPECT_GT(StudentQuantile(0.975, 1000000), 1.959963984540054);
  for (const auto& [P, Degrees] : {std::pair{0.975, 0}, {1.0, 3}, {0.5, 3}, {0.4, 3}, {std::nan(""), 3}})
    EXPECT_THROW(StudentQuantile(P, Degrees), std::invalid_argument) << P << " " << Degrees;
}

// One rule for every comparison, and a verdict says only what its interval shows: a
// whole interval 3% or more from 1 is faster or slower; one clear of 1 and under 3% a
// slight difference; one clear of 1 and across 3% the direction with the sizes it
// allows; one holding 1 within 3% either way "same"; everything else no clear
// difference. The point estimate alone claims nothing.
TEST(RunStats, IntervalAndVerdict) {
  const struct {
    double FRatio, FHalfWidth, FMinEffect;
    TVerdict FVerdict;
  } Cases[] = {
      {0.94, 0.01, 0.03, TVerdict::Faster},
      {1.06, 0.01, 0.03, TVerdict::Slower},
      {0.98, 0.005, 0.03, TVerdict::SlightlyFaster},  // clear of 1, the whole interval under 3%
      {1.00, 0.02, 0.03, TVerdict::Same},
      {1.00, 0.04, 0.03, TVerdict::NoClearDifference},
      {0.94, 0.07, 0.03, TVerdict::NoClearDifference},  // the interval reaches 1
      {1.025, 0.01, 0.03, TVerdict::SlowerUnsized},     // slower, by 1.5% to 3.5%
      {0.975, 0.01, 0.03, TVerdict::FasterUnsized},
      {1.035, 0.01, 0.03, TVerdict::SlowerUnsized},  // the ratio beyond 3%, the interval not
      {1.02, 0.005, 0.03, TVerdict::SlightlySlower},
      {1.02, 0.025, 0.03, TVerdict::NoClearDifference},  // could be -0.5% or 4.5%
      {1.06, 0.01, 0.10, TVerdict::SlightlySlower},
      {1.06, 0.07, 0.10, TVerdict::NoClearDifference},
  };
  for (const auto& Case : Cases) {
    TRatioEstimate E;
    SetIntervalAndVerdict(E, std::log(Case.FRatio), Case.FHalfWidth, Case.FMinEffect);
    EXPECT_EQ(E.FVerdict, Case.FVerdict) << Case.FRatio << " +- " << Case.FHalfWidth;
    EXPECT_NEAR(E.FRatio, Case.FRatio, 1e-12);
    EXPECT_NEAR(std::log(E.FHigh / E.FLow), 2 * Case.FHalfWidth, 1e-12);
    EXPECT_NEAR(E.FSmallestCallable, std::max(Case.FMinEffect, std::exp(Case.FHalfWidth) - 1.0), 1e-12);
  }
}

// Base and Other are run side by side; the verdict follows the interval of the log
// ratios, so a steady 6% is found with five pairs, while pairs that scatter around
// equality, or a pair caught by a step in the machine's speed, are not called.
TEST(RunStats, PairedVerdict) {
  const std::vector<double> Base = {1.00, 1.02, 0.99, 1.01, 1.00};
  const struct {
    const char* FName;
    std::vector<double> FBase, FOther;
    TVerdict FVerdict;
    double FRatio;
    std::vector<int> FSetAside;
  } Cases[] = {
      {"clearly faster", Base, {0.94, 0.96, 0.93, 0.95, 0.94}, TVerdict::Faster, 0.94, {}},
      {"clearly slower", Base, {1.06, 1.08, 1.05, 1.07, 1.06}, TVerdict::Slower, 1.06, {}},
      {"overlapping", Base, {0.98, 1.04, 1.01, 0.99, 1.02}, TVerdict::NoClearDifference, 1.005, {}},
      // The pairing matters: the machine's drift moves both alike.
      {"drift shared by the pair", {1.0, 1.2, 1.4, 1.6, 1.8}, {0.95, 1.14, 1.33, 1.52, 1.71}, TVerdict::Faster, 0.95, {}},
      {"equal twice", {2.0, 2.0}, {2.0, 2.0}, TVerdict::Same, 1.0, {}},
      {"steadily one percent", Base, {1.01, 1.03, 1.00, 1.02, 1.01}, TVerdict::SlightlySlower, 1.01, {}},
      // Identical programs, one start caught by a step: the pair is set aside.
      {"one slow start", Base, {1.00, 1.87, 0.99, 1.01, 1.00}, TVerdict::Same, 1.0, {1}},
      {"two slow starts of eight", {1, 1, 1, 1, 1, 1, 1, 1}, {1.0, 1.5, 1.0, 1.01, 0.99, 1.0, 1.6, 1.0},
       TVerdict::Same, 1.0, {1, 6}},
      {"one fast start", Base, {0.72, 1.02, 0.99, 1.01, 1.00}, TVerdict::Same, 1.0, {0}},
      // A real difference and a step: the difference is still found.
      {"slower and a step", Base, {1.06, 1.08, 1.05, 1.90, 1.06}, TVerdict::Slower, 1.06, {3}},
      // Two builds of the same code measured on a machine whose speed stepped: two pairs
      // 7% one way, three 8% the other. Setting both aside left three close pairs that
      // called a difference; only the farthest may go.
      {"split by a step", {0.0070, 0.0066, 0.0063, 0.0061, 0.0064}, {0.0065, 0.0062, 0.0068, 0.0067, 0.0070},
       TVerdict::NoClearDifference, 1.05, {0}},
      // Pairs that scatter widely anyway keep every pair and call nothing.
      {"wide scatter", Base, {0.80, 1.25, 0.95, 1.10, 0.88}, TVerdict::NoClearDifference, 0.98, {}},
  };
  for (const auto& Case : Cases) {
    const TPairedEstimate P = ComparePaired(Case.FBase, Case.FOther, TVerdictRule{});
    const TRatioEstimate& E = P.FEstimate;
    EXPECT_EQ(E.FVerdict, Case.FVerdict) << Case.FName;
    EXPECT_NEAR(E.FRatio, Case.FRatio, 0.01) << Case.FName;
    EXPECT_LE(E.FLow, E.FRatio) << Case.FName;
    EXPECT_GE(E.FHigh, E.FRatio) << Case.FName;
    EXPECT_EQ(P.FSetAside, Case.FSetAside) << Case.FName;
    EXPECT_EQ(P.FUsed + static_cast<int>(P.FSetAside.size()), static_cast<int>(Case.FBase.size())) << Case.FName;
  }
}

// The more cells a comparison judges, the wider each interval: a difference found in
// one cell alone is not called when it is one of sixteen.
TEST(RunStats, FamilyWidensEachInterval) {
  const std::vector<double> Base = {1.00, 1.00, 1.00, 1.00, 1.00};
  const std::vector<double> Other = {1.04, 1.10, 1.06, 1.12, 1.08};
  TVerdictRule One, Sixteen;
  Sixteen.FCells = 16;
  EXPECT_NEAR(Sixteen.CellConfidence(), 1.0 - 0.05 / 16, 1e-12);
  const TRatioEstimate Alone = ComparePaired(Base, Other, One).FEstimate;
  const TRatioEstimate InFamily = ComparePaired(Base, Other, Sixteen).FEstimate;
  EXPECT_EQ(Alone.FVerdict, TVerdict::Slower);
  EXPECT_EQ(InFamily.FVerdict, TVerdict::NoClearDifference);
  EXPECT_DOUBLE_EQ(Alone.FRatio, InFamily.FRatio);
  EXPECT_LT(InFamily.FLow, Alone.FLow);
  EXPECT_GT(InFamily.FSmallestCallable, Alone.FSmallestCallable);
}

TEST(RunStats, FewerThanTwoPairsGiveNoInterval) {
  const TRatioEstimate One = ComparePaired({1.0}, {0.5}, TVerdictRule{}).FEstimate;
  EXPECT_EQ(One.FVerdict, TVerdict::NoClearDifference);
  EXPECT_DOUBLE_EQ(One.FRatio, 0.5);
  EXPECT_TRUE(std::isnan(One.FLow) && std::isnan(One.FHigh) && std::isnan(One.FSmallestCallable));
  // A pair with a zero time has no log ratio.
  EXPECT_TRUE(std::isnan(ComparePaired({1.0, 0.0}, {0.5, 0.5}, TVerdictRule{}).FEstimate.FLow));
}

// The pairs needed grow with the noise and shrink with the difference; a difference
// under the one that matters is never called, however many pairs.
TEST(RunStats, PairsNeeded) {
  TVerdictRule Rule;
  Rule.FCells = 8;
  EXPECT_EQ(PairsNeeded(Rule.FMinEffect / 2, 0.01, Rule), 0);
  EXPECT_EQ(PairsNeeded(0.05, 0.0, Rule), 2);
  EXPECT_LT(PairsNeeded(0.05, 0.01, Rule), PairsNeeded(0.05, 0.03, Rule));
  EXPECT_GT(PairsNeeded(0.05, 0.03, Rule), PairsNeeded(0.10, 0.03, Rule));
  EXPECT_EQ(PairsNeeded(0.05, 10.0, Rule), 1000);
  // The number found meets the condition and one fewer does not.
  const int Pairs = PairsNeeded(0.05, 0.03, Rule);
  const auto Reach = [&](int N) {
    return (StudentQuantile(0.5 + Rule.CellConfidence() / 2, N - 1) + 0.841621) * 0.03 / std::sqrt(N);
  };
  EXPECT_LE(Reach(Pairs), std::log1p(0.05));
  EXPECT_GT(Reach(Pairs - 1), std::log1p(0.05));
}

}  // namespace

namespace {

// Line 1 carries the samples' median to 4 decimals; the statistics take the samples'
// finer figure, but only when the two agree.
TEST(RunStats, PreciseSecondsComeFromAgreeingSamples) {
  const struct {
    double FSeconds;
    std::vector<double> FSamples;
    double FPrecise;
  } Cases[] = {
      {0.0053, {0.005312, 0.005290, 0.005340}, 0.005312},
      {0.0053, {}, 0.0053},
      {0.5, {0.25, 0.25}, 0.5},  // samples that do not fit line 1 are ignored
  };
  for (const auto& Case : Cases) EXPECT_DOUBLE_EQ(PreciseSeconds(Case.FSeconds, Case.FSamples), Case.FPrecise);
}

}  // namespace
