// The stopping rule's parts on cells built in code: the look plan, the width of the
// confidence sequence, the decision at one look and the pairs still needed.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "run_stats.h"
#include "sequential.h"

namespace {

// N log ratios with exactly the given mean and sample standard deviation.
std::vector<double> Pairs(int N, double Mean, double Deviation) {
  std::vector<double> Logs;
  for (int I = 0; I < N; ++I) Logs.push_back(std::sin(1.7 * I + 0.3));
  double M, V;
  MeanAndVariance(Logs, M, V);
  for (double& Log : Logs) Log = Mean + (Log - M) / std::sqrt(V) * Deviation;
  return Logs;
}

// N log ratios with exactly the given mean and sample standard deviation, alternating
// about the mean: a lag-1 correlation near -1.
std::vector<double> Alternating(int N, double Mean, double Deviation) {
  std::vector<double> Logs;
  for (int I = 0; I < N; ++I) Logs.push_back(I % 2 == 0 ? 1.0 : -1.0);
  double M, V;
  MeanAndVariance(Logs, M, V);
  for (double& Log : Logs) Log = Mean + (Log - M) / std::sqrt(V) * Deviation;
  return Logs;
}

TEST(Sequential, LookPlans) {
  const struct {
    TLookPlan FPlan;
    int FLooks;
    int FLastPairs;
  } Cases[] = {
      {{3, 1, 40}, 38, 40},
      {{3, 2, 40}, 19, 39},
      {{5, 2, 5}, 1, 5},
      {{1, 1, 1}, 1, 1},
      {{5, 1, 4}, 0, 0},  // the first round is beyond the bound
      {{3, 0, 40}, 0, 0},
  };
  for (const auto& Case : Cases) {
    const TLookPlan& Plan = Case.FPlan;
    EXPECT_EQ(Plan.Looks(), Case.FLooks) << Plan.FFirstPairs << "+" << Plan.FPairsPerRound << " to " << Plan.FMaxPairs;
    if (Case.FLooks == 0) continue;
    EXPECT_EQ(Plan.PairsAt(1), Plan.FFirstPairs);
    EXPECT_EQ(Plan.PairsAt(Case.FLooks), Case.FLastPairs);
    EXPECT_THROW(Plan.PairsAt(Case.FLooks + 1), std::out_of_range);
    EXPECT_THROW(Plan.PairsAt(0), std::out_of_range);
  }
}

// The half-width is where the mixture's likelihood ratio, computed here from its
// definition on the pairs themselves, reaches 1 / CellError; while it cannot reach it
// for any mean (its limit far from the data is ((n + C) / C)^((n - 1) / 2)) the
// sequence is unbounded.
TEST(Sequential, HalfWidthIsWhereTheMixtureReachesItsBound) {
  const auto Ratio = [](const std::vector<double>& Logs, double Candidate) {
    const double N = static_cast<double>(Logs.size());
    const double C = SequenceMixturePrecision;
    double Sum = 0.0, Squares = 0.0;
    for (const double Log : Logs) {
      Sum += Log - Candidate;
      Squares += (Log - Candidate) * (Log - Candidate);
    }
    return std::sqrt(C / (N + C)) * std::pow(Squares / (Squares - Sum * Sum / (N + C)), N / 2.0);
  };
  const struct {
    int FPairs;
    double FDeviation;
    double FCellError;
  } Cases[] = {
      {3, 0.02, 0.05 / 8},  {6, 0.02, 0.05 / 8},  {7, 0.02, 0.05 / 8},  {8, 0.01, 0.05 / 8},
      {12, 0.06, 0.05 / 8}, {40, 0.03, 0.05 / 8}, {40, 0.03, 0.05 / 16}, {5, 0.05, 0.05},
      {200, 0.2, 0.05 / 8}, {2, 0.01, 0.05},
  };
  for (const auto& Case : Cases) {
    const std::vector<double> Logs = Pairs(Case.FPairs, 0.01, Case.FDeviation);
    double Mean, Variance;
    MeanAndVariance(Logs, Mean, Variance);
    const double HalfWidth = SequenceHalfWidth(Case.FPairs, Variance, Case.FCellError);
    const double N = Case.FPairs;
    const double Far = std::pow((N + SequenceMixturePrecision) / SequenceMixturePrecision, (N - 1) / 2);
    if (!std::isfinite(HalfWidth)) {
      EXPECT_LE(Far, 1.0 / Case.FCellError) << Case.FPairs;
      continue;
    }
    EXPECT_GT(Far, 1.0 / Case.FCellError) << Case.FPairs;
    for (const double Side : {-1.0, 1.0}) {
      EXPECT_NEAR(Ratio(Logs, Mean + Side * HalfWidth) * Case.FCellError, 1.0, 1e-9) << Case.FPairs;
      EXPECT_LT(Ratio(Logs, Mean + Side * HalfWidth * 0.99), 1.0 / Case.FCellError) << Case.FPairs;
    }
  }
  EXPECT_TRUE(std::isinf(SequenceHalfWidth(1, 0.0, 0.05)));
  EXPECT_EQ(SequenceHalfWidth(20, 0.0, 0.05), 0.0);
}

// A comparison whose many pairs show no correlation of neighbours at all: its pooled
// estimate is 0 and its margin small.
TLookContext Independent() {
  TLookContext Context;
  Context.FRun = {.FProducts = -1e-4, .FSquares = 1.0, .FValues = 10000, .FLinks = 9999, .FSeries = 1};
  return Context;
}

// The correlation of neighbours as measured, pooled and corrected, and what a look takes
// of it: the larger of the comparison's (plus its margin) and the cell's own, from 0 to
// 0.9; the rule before took the cell's own plus 1.75 / sqrt(n).
TEST(Sequential, NeighboursWidenTheSequence) {
  const struct {
    std::vector<double> FValues;
    double FCorrelation;
  } Measured[] = {
      {{1, 2, 3, 4, 5}, 0.4},  {{1, -1, 1, -1}, -0.75}, {{1, 2, 3}, 0.0},
      {{1, 2}, 0.0},           {{2, 2, 2, 2}, 0.0},      {{1, 1, -1, -1, 1, 1, -1, -1}, 0.125},
  };
  for (const auto& Case : Measured) EXPECT_NEAR(LagOneCorrelation(Case.FValues), Case.FCorrelation, 1e-12);

  // A gap where a pair was set aside breaks the link: 1, 2 | 3, 4 about their mean 2.5
  // gives products 2.25 * 0.5... of the two links only.
  const TLagSums Gapped = LagSumsOf({1, 2, 3, 4}, {0, 1, 3, 4});
  EXPECT_NEAR(Gapped.FProducts, (-1.5 * -0.5) + (0.5 * 1.5), 1e-12);
  EXPECT_EQ(Gapped.FLinks, 2);
  EXPECT_EQ(Gapped.FValues, 4);
  EXPECT_NEAR(Gapped.FSquares, 5.0, 1e-12);

  // Corrected: (n r + k) / (n - 4 k), r scaled from the links to all neighbours.
  TLagSums Pooled = {.FProducts = 2.0, .FSquares = 10.0, .FValues = 40, .FLinks = 36, .FSeries = 4};
  const double Raw = 0.2 * 36.0 / 36.0;
  EXPECT_NEAR(CorrectedCorrelation(Pooled), (40 * Raw + 4) / 24.0, 1e-12);
  EXPECT_NEAR(CorrectedCorrelationError(Pooled), 40.0 / 24.0 / 6.0, 1e-12);
  // Too few values for the correction: nothing to tell.
  EXPECT_TRUE(std::isnan(CorrectedCorrelation({.FProducts = 1.0, .FSquares = 2.0, .FValues = 8, .FLinks = 6, .FSeries = 2})));

  const TLagSums Quiet = {.FProducts = 0.0, .FSquares = 1.0, .FValues = 6, .FLinks = 5, .FSeries = 1};
  const TLagSums Follows = {.FProducts = 12.0, .FSquares = 20.0, .FValues = 20, .FLinks = 19, .FSeries = 1};
  TLookContext Before = Independent();
  Before.FRule = TCorrelationRule::CellMargin;
  const struct {
    const char* FName;
    TLagSums FCell;
    TLookContext FContext;
    double FTaken;
  } Taken[] = {
      {"nothing pooled yet: the most", Quiet, {}, LargestCorrelation},
      {"an independent comparison: its margin", Quiet, Independent(),
       CorrelationMargin * CorrectedCorrelationError(Independent().FRun)},
      {"a cell of 20 whose neighbours follow each other", Follows, Independent(),
       CorrectedCorrelation(Follows)},
      {"the rule before: the cell's own plus its margin", Follows, Before,
       12.0 / 20.0 + CellMarginBefore / std::sqrt(20.0)},
  };
  for (const auto& Case : Taken) {
    SCOPED_TRACE(Case.FName);
    EXPECT_NEAR(TakenCorrelation(Case.FCell, Case.FContext), std::min(Case.FTaken, LargestCorrelation), 1e-12);
  }
  const struct {
    double FCorrelation;
    double FFactor;
  } Factors[] = {{0.0, 1.0}, {0.5, 3.0}, {-0.3, 1.0}, {0.95, 19.0}};
  for (const auto& Case : Factors) EXPECT_NEAR(DependenceFactor(Case.FCorrelation), Case.FFactor, 1e-12);
}

TEST(Sequential, DecisionAtOneLook) {
  const TLookPlan Plan{3, 1, 40};
  std::vector<double> Stepped = Pairs(19, 0.10, 0.005);
  Stepped.insert(Stepped.begin() + 4, 0.9);  // one start caught by a speed step
  std::vector<double> SteppedEarly = Pairs(12, 0.10, 0.005);
  SteppedEarly.insert(SteppedEarly.begin() + 4, 0.9);
  const struct {
    const char* FName;
    std::vector<double> FLogs;
    TVerdict FVerdict;
    std::vector<int> FSetAside;
    bool FLastLook;
  } Cases[] = {
      {"first round: unbounded", Pairs(3, 0.10, 0.005), TVerdict::NoClearDifference, {}, false},
      {"slower", Pairs(12, 0.10, 0.005), TVerdict::Slower, {}, false},
      {"faster", Pairs(12, -0.10, 0.005), TVerdict::Faster, {}, false},
      {"same", Pairs(12, 0.0, 0.002), TVerdict::Same, {}, false},
      {"clear of 1 and under the min effect", Pairs(12, 0.02, 0.001), TVerdict::SlightlySlower, {}, false},
      {"clear of 1 and under the min effect, faster", Pairs(12, -0.02, 0.001), TVerdict::SlightlyFaster, {}, false},
      {"clear of 1, across the min effect", Pairs(12, 0.03, 0.006), TVerdict::SlowerUnsized, {}, false},
      {"clear of 1, across the min effect, faster", Pairs(12, -0.03, 0.006), TVerdict::FasterUnsized, {}, false},
      {"beyond the min effect, interval reaches 1", Pairs(12, 0.05, 0.04), TVerdict::NoClearDifference, {}, false},
      {"scattered around 1", Pairs(12, 0.0, 0.03), TVerdict::NoClearDifference, {}, false},
      {"a step set aside", Stepped, TVerdict::Slower, {4}, false},
      {"a step before 16 pairs is kept", SteppedEarly, TVerdict::NoClearDifference, {}, false},
      {"at the plan's most pairs", Pairs(40, 0.10, 0.005), TVerdict::Slower, {}, true},
      {"past the plan", Pairs(41, 0.10, 0.005), TVerdict::NoClearDifference, {}, true},
      {"no pairs", {}, TVerdict::NoClearDifference, {}, false},
  };
  TVerdictRule Rule;
  Rule.FCells = 8;
  const TLookContext Context = Independent();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TSequentialLook Look = LookAtCell(Case.FLogs, Plan, Rule, Context);
    EXPECT_EQ(Look.FEstimate.FVerdict, Case.FVerdict);
    EXPECT_EQ(Look.FSetAside, Case.FSetAside);
    EXPECT_EQ(Look.FUsed, static_cast<int>(Case.FLogs.size() - Case.FSetAside.size()));
    EXPECT_EQ(Look.FLastLook, Case.FLastLook);
    EXPECT_NEAR(Look.FCellError, 0.05 / 8, 1e-15);
    if (Case.FLogs.empty()) continue;
    // From 16 pairs on the fixed-size comparison sets aside the same pairs.
    const std::vector<double> Ones(Case.FLogs.size(), 1.0);
    std::vector<double> Other;
    for (const double Log : Case.FLogs) Other.push_back(std::exp(Log));
    if (static_cast<int>(Case.FLogs.size()) >= StepSetAsideFrom) {
      EXPECT_EQ(ComparePaired(Ones, Other, Rule).FSetAside, Case.FSetAside);
    }
    std::vector<double> Kept;
    std::vector<int> Positions;
    for (std::size_t I = 0; I < Case.FLogs.size(); ++I)
      if (Case.FSetAside.empty() || static_cast<int>(I) != Case.FSetAside.front()) {
        Kept.push_back(Case.FLogs[I]);
        Positions.push_back(static_cast<int>(I));
      }
    double Mean, Variance;
    MeanAndVariance(Kept, Mean, Variance);
    EXPECT_NEAR(Look.FEstimate.FRatio, std::exp(Mean), 1e-12);
    // Widened for the correlation of neighbours as taken.
    const double Correlation = TakenCorrelation(LagSumsOf(Kept, Positions), Context);
    EXPECT_NEAR(Look.FCorrelation, Correlation, 1e-12);
    const double Factor = DependenceFactor(Correlation);
    EXPECT_NEAR(Look.FWidening, std::sqrt(Factor), 1e-12);
    const double HalfWidth = SequenceHalfWidth(Look.FUsed, Variance * Factor, Look.FCellError);
    if (std::isfinite(HalfWidth)) {
      EXPECT_NEAR(Look.FEstimate.FLow, std::exp(Mean - HalfWidth), 1e-12);
      EXPECT_NEAR(Look.FEstimate.FHigh, std::exp(Mean + HalfWidth), 1e-12);
      EXPECT_NEAR(Look.FEstimate.FSmallestCallable, std::max(Rule.FMinEffect, std::expm1(HalfWidth)), 1e-12);
    } else {
      EXPECT_TRUE(std::isnan(Look.FEstimate.FLow) && std::isnan(Look.FEstimate.FHigh));
      EXPECT_TRUE(std::isnan(Look.FEstimate.FSmallestCallable));
    }
    EXPECT_EQ(Look.FPairsToSettle == 0, Look.FEstimate.FVerdict != TVerdict::NoClearDifference);
  }
}

// The pairs still needed are right for a cell whose mean, scatter and correlation stay
// as they are: with that many more it settles, with one fewer it does not. The pairs
// alternate about their mean, so that their correlation stays far below 0 and the
// cell's own widens nothing, whatever their number.
TEST(Sequential, PairsStillNeeded) {
  const struct {
    double FMean, FDeviation;
    int FPairs;
    TVerdict FSettlesAs;
  } Cases[] = {
      {0.06, 0.04, 8, TVerdict::SlowerUnsized}, {-0.05, 0.03, 5, TVerdict::FasterUnsized},
      {0.0, 0.03, 10, TVerdict::Same},          {0.01, 0.01, 4, TVerdict::Same},
      {0.10, 0.06, 6, TVerdict::SlowerUnsized}, {0.035, 0.02, 9, TVerdict::SlowerUnsized},
      // Between the verdicts: clear of 1 before it could be within the min effect.
      {0.02, 0.02, 10, TVerdict::SlowerUnsized},
  };
  const TLookPlan Plan{3, 1, 100000};
  TVerdictRule Rule;
  Rule.FCells = 8;
  const TLookContext Context = Independent();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FMean);
    const TSequentialLook Now = LookAtCell(Alternating(Case.FPairs, Case.FMean, Case.FDeviation), Plan, Rule, Context);
    ASSERT_EQ(Now.FEstimate.FVerdict, TVerdict::NoClearDifference);
    ASSERT_GT(Now.FPairsToSettle, 0);
    const int Total = Case.FPairs + Now.FPairsToSettle;
    EXPECT_EQ(LookAtCell(Alternating(Total, Case.FMean, Case.FDeviation), Plan, Rule, Context).FEstimate.FVerdict,
              Case.FSettlesAs);
    if (Total - 1 > Case.FPairs) {
      EXPECT_EQ(
          LookAtCell(Alternating(Total - 1, Case.FMean, Case.FDeviation), Plan, Rule, Context).FEstimate.FVerdict,
          TVerdict::NoClearDifference);
    }
  }
  // Just inside the min effect a cell is within reach: it settles once its interval is
  // clear of 1, long before it could be "same"; one pair tells no scatter.
  const TSequentialLook Inside = LookAtCell(Pairs(10, std::log1p(0.0299), 0.03), Plan, Rule, Context);
  EXPECT_GT(Inside.FPairsToSettle, 0);
  EXPECT_LT(Inside.FPairsToSettle, 20);
  EXPECT_FALSE(Inside.FBeyondPlan);
  EXPECT_EQ(LookAtCell({0.2}, Plan, Rule, Context).FPairsToSettle, -1);
}

// The family's error is shared by its cells: more cells, wider intervals, and the
// min effect comes from the caller.
TEST(Sequential, FamilyAndMinEffectComeFromTheCaller) {
  const std::vector<double> Logs = Pairs(15, 0.045, 0.01);
  const TLookPlan Plan{3, 1, 40};
  const TLookContext Context = Independent();
  double Previous = 0.0;
  for (const int Cells : {1, 8, 16, 48}) {
    TVerdictRule Rule;
    Rule.FCells = Cells;
    const TSequentialLook Look = LookAtCell(Logs, Plan, Rule, Context);
    EXPECT_NEAR(Look.FCellError, 0.05 / Cells, 1e-15);
    EXPECT_GT(Look.FEstimate.FHigh, Previous) << Cells;
    Previous = Look.FEstimate.FHigh;
  }
  TVerdictRule Rule;
  Rule.FCells = 8;
  Rule.FMinEffect = 0.03;
  EXPECT_EQ(LookAtCell(Logs, Plan, Rule, Context).FEstimate.FVerdict, TVerdict::Slower);
  Rule.FMinEffect = 0.05;
  EXPECT_EQ(LookAtCell(Logs, Plan, Rule, Context).FEstimate.FVerdict, TVerdict::SlowerUnsized);
  Rule.FMinEffect = 0.20;
  EXPECT_EQ(LookAtCell(Logs, Plan, Rule, Context).FEstimate.FVerdict, TVerdict::SlightlySlower);
}

TEST(Sequential, MethodIsNamed) {
  EXPECT_EQ(SequentialMethodName(),
            "confidence sequence of the mean log ratio (normal mixture, unknown scatter), valid at every look");
}

}  // namespace
