// The stopping rule of a comparison that looks at its cells round after round and lets
// each cell stop at its first verdict. A fixed-size interval looked at again and again
// calls identical programs far more often than its confidence says; the interval here
// is a confidence sequence, which holds at every look at once, so stopping on any look
// keeps the family's error within FamilyError, for calls and for "same" alike.
#pragma once

#include <string>
#include <vector>

#include "run_stats.h"

// When a comparison looks at its cells: after a first round of FFirstPairs pairs, then
// after every FPairsPerRound more, the last look at FMaxPairs pairs at most.
struct TLookPlan {
  int FFirstPairs = 3;
  int FPairsPerRound = 1;
  int FMaxPairs = 40;

  // The number of planned looks; 0 for a plan that cannot look at all.
  int Looks() const;
  // The pairs a cell holds at Look (1 to Looks()).
  int PairsAt(int Look) const;
};

// The mixture behind the confidence sequence weighs the true difference, in standard
// deviations of one pair's log ratio, as normal with this precision (1 / variance). 1
// was the best compromise in simulation over the looks 3 to 40: smaller values stop
// big differences at low scatter a pair or so sooner but lose a tenth of the power for
// 3% at 6% scatter; larger ones need more pairs everywhere.
inline constexpr double SequenceMixturePrecision = 1.0;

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
// (1 + r) / (1 - r), r taken as the measured one plus this many of its standard
// errors (1 / sqrt(n)): the measured correlation of a few pairs is far too noisy to be
// taken as it is (a true 0.3, taken as measured, still gave twice the family's error
// in simulation; 1.5 standard errors still 4.8% against the 5% allowed with 16 cells),
// and pairs measured independent pay with a wider interval early on.
inline constexpr double CorrelationMargin = 1.75;
// ... and never more than this, so that the variance is widened at most 19 times.
inline constexpr double LargestCorrelation = 0.9;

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
  // The lag-1 correlation of the pairs used, in the order measured (0 below three
  // pairs), and the factor it widened the half-width by (1 or more).
  double FCorrelation = 0.0;
  double FWidening = 1.0;
  // The cell's share of the family error: the chance that its interval misses the true
  // ratio at any look, ever.
  double FCellError = 0.0;
  // No planned look is left after this one: an undecided cell stays undecided.
  bool FLastLook = false;
  // How many more pairs the cell needs to settle if its ratio and scatter stay as seen:
  // 0 once settled, -1 when no scatter is known yet or it needs more than
  // MaxPairsToSettle; it may lie beyond the plan, and then FBeyondPlan is set: the
  // plan's pair cap cannot settle the cell.
  int FPairsToSettle = -1;
  bool FBeyondPlan = false;
};

// The half-width on the log scale of the confidence sequence after Pairs pairs whose
// log ratios have sample variance Variance, at a chance CellError of ever missing;
// +infinity while too few pairs bound it.
double SequenceHalfWidth(int Pairs, double Variance, double CellError);

// The lag-1 correlation of Values in their order (the sum of products of neighbouring
// deviations from the mean over the sum of squares); 0 below three values or without
// scatter.
double LagOneCorrelation(const std::vector<double>& Values);

// The factor on the variance of the mean of Pairs pairs whose measured lag-1
// correlation is Correlation (see CorrelationMargin): 1 or more.
double DependenceFactor(double Correlation, int Pairs);

// Look number Look (1-based, by Plan) at a cell whose pair log ratios ln(Other / Base)
// are LogRatios, in the order measured (fewer than planned when starts failed). From
// StepSetAsideFrom pairs on, pairs caught by a speed step are set aside as the
// fixed-size comparison does; the sequence's variance is widened by DependenceFactor;
// the verdict follows SetIntervalAndVerdict with Rule.FMinEffect on the confidence
// sequence at Rule's share of the family error per cell. Past the plan's last look
// nothing is decided. The sequence's guarantee assumes independent normal pairs; the
// simulations in tests/stats (heavy tails, correlated neighbours, recorded pairs with
// their steps) hold the family's error with the set-aside and the widening.
TSequentialLook LookAtCell(const std::vector<double>& LogRatios, int Look, const TLookPlan& Plan,
                           const TVerdictRule& Rule);

// The method's name, for the help, the README and the results.
std::string SequentialMethodName();
