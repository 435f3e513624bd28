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
  // The cell's share of the family error: the chance that its interval misses the true
  // ratio at any look, ever.
  double FCellError = 0.0;
  // No planned look is left after this one: an undecided cell stays undecided.
  bool FLastLook = false;
  // How many more pairs the cell needs to settle if its ratio and scatter stay as seen:
  // 0 once settled, -1 when no scatter is known yet or it needs more than
  // MaxPairsToSettle; it may lie beyond the plan.
  int FPairsToSettle = -1;
};

// The half-width on the log scale of the confidence sequence after Pairs pairs whose
// log ratios have sample variance Variance, at a chance CellError of ever missing;
// +infinity while too few pairs bound it.
double SequenceHalfWidth(int Pairs, double Variance, double CellError);

// Look number Look (1-based, by Plan) at a cell whose pair log ratios ln(Other / Base)
// are LogRatios, in the order measured (fewer than planned when starts failed). Pairs
// caught by a speed step are set aside as the fixed-size comparison does; the verdict
// follows SetIntervalAndVerdict with Rule.FMinEffect on the confidence sequence at
// Rule's share of the family error per cell. Past the plan's last look nothing is
// decided. The sequence's guarantee assumes normal pairs and knows nothing of the
// set-aside; the simulations on recorded pairs, steps and all, hold the error with both.
TSequentialLook LookAtCell(const std::vector<double>& LogRatios, int Look, const TLookPlan& Plan,
                           const TVerdictRule& Rule);

// The method's name, for the help, the README and the results.
std::string SequentialMethodName();
