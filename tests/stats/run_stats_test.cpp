// The statistics of repeated runs: medians, spread, the t quantiles and the paired
// allocator verdict.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(RunStats, StudentQuantiles) {
  const std::pair<int, double> Cases[] = {{1, 12.7062}, {4, 2.7764}, {30, 2.0423},
                                          {40, 2.0211}, {120, 1.9799}, {999, 1.9623}};
  for (const auto& [Degrees, Quantile] : Cases) EXPECT_NEAR(StudentT975(Degrees), Quantile, 2e-4) << Degrees;
  EXPECT_THROW(StudentT975(0), std::invalid_argument);
}

// Base and Other are run side by side; the verdict follows the interval of the log
// ratios, so a steady 6% is found with five pairs while pairs that scatter around
// equality are not called either way.
TEST(RunStats, PairedVerdict) {
  const struct {
    const char* FName;
    std::vector<double> FBase, FOther;
    TVerdict FVerdict;
    double FRatio;
  } Cases[] = {
      {"clearly faster", {1.00, 1.02, 0.99, 1.01, 1.00}, {0.94, 0.96, 0.93, 0.95, 0.94}, TVerdict::Faster, 0.94},
      {"clearly slower", {1.00, 1.02, 0.99, 1.01, 1.00}, {1.06, 1.08, 1.05, 1.07, 1.06}, TVerdict::Slower, 1.06},
      {"overlapping", {1.00, 1.02, 0.99, 1.01, 1.00}, {0.98, 1.04, 1.01, 0.99, 1.02}, TVerdict::NoClearDifference, 1.01},
      // The pairing matters: the machine's drift moves both alike.
      {"drift shared by the pair", {1.0, 1.2, 1.4, 1.6, 1.8}, {0.95, 1.14, 1.33, 1.52, 1.71}, TVerdict::Faster, 0.95},
      {"equal", {2.0, 2.0}, {2.0, 2.0}, TVerdict::NoClearDifference, 1.0},
      // Steady, but too small to matter.
      {"one percent", {1.00, 1.02, 0.99, 1.01, 1.00}, {1.01, 1.03, 1.00, 1.02, 1.01}, TVerdict::NoClearDifference, 1.01},
  };
  for (const auto& Case : Cases) {
    const TRatioEstimate E = ComparePaired(Case.FBase, Case.FOther);
    EXPECT_EQ(E.FVerdict, Case.FVerdict) << Case.FName;
    EXPECT_NEAR(E.FRatio, Case.FRatio, 0.005) << Case.FName;
    EXPECT_LE(E.FLow, E.FHigh) << Case.FName;
  }
}

TEST(RunStats, FewerThanTwoPairsGiveNoInterval) {
  const TRatioEstimate One = ComparePaired({1.0}, {0.5});
  EXPECT_EQ(One.FVerdict, TVerdict::NoClearDifference);
  EXPECT_DOUBLE_EQ(One.FRatio, 0.5);
  EXPECT_TRUE(std::isnan(One.FLow) && std::isnan(One.FHigh));
  // A pair with a zero time has no log ratio.
  EXPECT_TRUE(std::isnan(ComparePaired({1.0, 0.0}, {0.5, 0.5}).FLow));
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
