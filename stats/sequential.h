// The stopping rule of a comparison that looks at its cells round after round and lets
// each cell stop at its first verdict. A fixed-size interval looked at again and again
// calls identical programs far more often than its confidence says; the interval here
// is a confidence sequence, which holds at every look at once, so stopping on any look
// keeps the family's error within FamilyError, for calls and for "same" alike.
#pragma once

#include <string>
#include <vector>

#include "run_stats.h"

// The plan of a comparison in rounds: a first round of FFirstPairs pairs of every cell,
// then rounds that give each open cell what it needs (from FPairsPerRound on), until a
// cell holds FMaxPairs pairs. The sequence holds at every look, whenever it comes, so
// the looks need not fall on fixed pair counts; Looks() and PairsAt() give the looks of
// a plan whose rounds add FPairsPerRound to every cell.
struct TLookPlan {
  int FFirstPairs = 3;
  int FPairsPerRound = 1;
  int FMaxPairs = 40;

  // The number of such looks; 0 for a plan that cannot look at all.
  int Looks() const;
  // The pairs a cell holds at such a Look (1 to Looks()).
  int PairsAt(int Look) const;
};

// The mixture behind the confidence sequence weighs the true difference, in standard
// deviations of one pair's log ratio, as normal with this precision (1 / variance). The
// smaller it is, the sooner the sequence is bounded at all and the less it narrows late:
// at 0.1 a cell's share of 5% over 8 cells is 4.3 standard deviations wide at 5 pairs
// (5.6 at 0.25, unbounded at 1) and 8% wider than at 1 at 64 pairs. The costly
// cells settle within a few pairs, so the early looks count. Chosen by simulation of
// the engine's plan on the cells' real costs (tests/stats/sequential_simulation_test.cpp).
inline constexpr double SequenceMixturePrecision = 0.1;

// A comparison needing more pairs than this to settle is out of reach.
inline constexpr int MaxPairsToSettle = 10000;

// Pairs caught by a speed step are set aside only from this many pairs on. Below it
// the median absolute deviation behind the limit is too noisy: set aside afresh at
// every look (a pair dropped at one look can come back at the next), 8 to 15 pairs
// of identical programs at 10-20% scatter were called nearly twice as often as the
// sequence allows.
inline constexpr int StepSetAsideFrom = 16;

// Successive pairs can follow each other (a speed step lasting a minute moves
// neighbours alike), and the sequence takes them as independent. Each look widens it
// by what a lag-1 correlation r of the pairs does to the variance of their mean,
// (1 + r) / (1 - r). A few pairs of one cell cannot tell r (the bias of the estimate
// alone is -(1 + 4r) / n), so r is taken as the larger of two estimates, each
// corrected for that bias: the whole comparison's, pooled over its cells of
// PooledFrom pairs or more, plus CorrelationMargin of its standard errors; and the
// cell's own from CellCorrelationFrom pairs on, so that one cell whose neighbours follow
// each other is not hidden among cells whose neighbours do not. The margins were chosen
// by simulation (tests/stats/sequential_simulation_test.cpp): 1.75 standard errors and
// the cell's own from 12 pairs held the error as well, at 5-10% more time.
inline constexpr double CorrelationMargin = 1.0;
inline constexpr int CellCorrelationFrom = 20;
inline constexpr int PooledFrom = 8;
// The rule before took the cell's own raw estimate plus this many of its standard
// errors (1 / sqrt(n)).
inline constexpr double CellMarginBefore = 1.75;
// ... and never more than this, so that the variance is widened at most 19 times.
inline constexpr double LargestCorrelation = 0.9;

// The sums behind a lag-1 correlation of values in the order measured: the products of
// neighbouring deviations from the mean (only of neighbours both present), the squares,
// the values, the neighbour links and the series pooled.
struct TLagSums {
  double FProducts = 0.0;
  double FSquares = 0.0;
  int FValues = 0;
  int FLinks = 0;
  int FSeries = 0;
  // Adds a cell's sums to a comparison's pool, unless the cell holds fewer than
  // PooledFrom values: the bias correction of a short series multiplies its noise.
  void Pool(const TLagSums& Cell);
};

// The sums of Values, measured at Positions (increasing; a gap where pairs were set
// aside breaks the link between its neighbours).
TLagSums LagSumsOf(const std::vector<double>& Values, const std::vector<int>& Positions);

// The lag-1 correlation the sums show, corrected for the bias of estimating it about
// each series' own mean: (n r + k) / (n - 4 k) for n values in k series; and the
// standard error of that estimate. Both NaN when the values are too few to tell.
double CorrectedCorrelation(const TLagSums& Sums);
double CorrectedCorrelationError(const TLagSums& Sums);

// How the widening for correlated neighbours is taken.
enum class TCorrelationRule {
  // The larger of the comparison's pooled estimate plus CorrelationMargin of its
  // standard errors and the cell's own (above).
  RunAndCell,
  // The cell's own raw estimate plus CellMarginBefore / sqrt(n): the rule before,
  // kept for the simulation that shows it failing on correlated pairs.
  CellMargin,
};

// What a look takes besides the cell's own pairs: the comparison's pooled sums, the
// rule for the correlation and the mixture's precision.
struct TLookContext {
  TLagSums FRun;
  // The comparison's part as a look once took it (0 to LargestCorrelation), in place of
  // FRun's; negative: from FRun.
  double FRunTaken = -1.0;
  TCorrelationRule FRule = TCorrelationRule::RunAndCell;
  double FMixturePrecision = SequenceMixturePrecision;
};

// What one look at one cell decides.
struct TSequentialLook {
  // The ratio (exp of the mean kept log ratio), its interval at the cell's whole share
  // of the family error (NaN while the sequence is still unbounded), the verdict
  // (NoClearDifference: undecided yet) and the smallest difference it could call.
  TRatioEstimate FEstimate;
  // The positions of the pairs set aside as caught by a speed step, and how many were
  // used.
  std::vector<int> FSetAside;
  int FUsed = 0;
  // The lag-1 correlation taken for the pairs used (TakenCorrelation), and the factor
  // it widened the half-width by (1 or more).
  double FCorrelation = 0.0;
  double FWidening = 1.0;
  // The cell's share of the family error: the chance that its interval misses the true
  // ratio at any look, ever.
  double FCellError = 0.0;
  // The cell holds the plan's most pairs: an undecided cell stays undecided.
  bool FLastLook = false;
  // How many more pairs the cell needs to settle if its ratio, scatter and correlation
  // (ExpectedCorrelation) stay as seen:
  // 0 once settled, -1 when no scatter is known yet or it needs more than
  // MaxPairsToSettle; it may lie beyond the plan, and then FBeyondPlan is set: the
  // plan's pair cap cannot settle the cell.
  int FPairsToSettle = -1;
  bool FBeyondPlan = false;
};

// The half-width on the log scale of the confidence sequence after Pairs pairs whose
// log ratios have sample variance Variance, at a chance CellError of ever missing;
// +infinity while too few pairs bound it.
double SequenceHalfWidth(int Pairs, double Variance, double CellError,
                         double MixturePrecision = SequenceMixturePrecision);

// The lag-1 correlation of Values in their order (the sum of products of neighbouring
// deviations from the mean over the sum of squares); 0 below three values or without
// scatter.
double LagOneCorrelation(const std::vector<double>& Values);

// The correlation a look takes for a cell whose own sums are Cell (see
// CorrelationMargin), from 0 to LargestCorrelation, and the factor on the variance of
// the mean it gives, (1 + r) / (1 - r).
double TakenCorrelation(const TLagSums& Cell, const TLookContext& Context);
// The comparison's part of it: its pooled estimate plus the margin, LargestCorrelation
// while the pool cannot tell, or FRunTaken where set.
double RunCorrelation(const TLookContext& Context);
double DependenceFactor(double Correlation);
// The correlation what a cell needs is judged on: TakenCorrelation, except while the
// comparison's pairs are too few to tell, when the look takes the most and more pairs
// are expected to show none (or the cell's own).
double ExpectedCorrelation(const TLagSums& Cell, const TLookContext& Context);

// The pairs of a cell its look keeps: the positions in LogRatios of those set aside as
// caught by a speed step (from StepSetAsideFrom pairs on, as the fixed-size comparison
// does), in order, and the lag sums of the others.
struct TKeptPairs {
  std::vector<int> FSetAside;
  std::vector<double> FKept;
  TLagSums FSums;
};
TKeptPairs KeepPairs(const std::vector<double>& LogRatios);

// A look at a cell whose pair log ratios ln(Other / Base) are LogRatios, in the order
// measured, with the comparison's pooled sums in Context (the sums of every cell's kept
// pairs, this one's included). The sequence's variance is widened by the correlation
// TakenCorrelation gives; the verdict follows SetIntervalAndVerdict with
// Rule.FMinEffect on the confidence sequence at Rule's share of the family error per
// cell. A cell holding more than the plan's FMaxPairs decides nothing: a run that goes
// on after its plan ran out cannot turn what the plan left open into verdicts. The
// sequence's guarantee assumes independent normal pairs; the simulations in tests/stats
// (heavy tails, correlated neighbours, recorded pairs with their steps, speed steps)
// hold the family's error with the set-aside and the widening.
TSequentialLook LookAtCell(const std::vector<double>& LogRatios, const TLookPlan& Plan, const TVerdictRule& Rule,
                           const TLookContext& Context = {});

// The method's name, for the help, the README and the results.
std::string SequentialMethodName();
