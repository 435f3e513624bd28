// Which cell pairs of a comparison in rounds run again: those the summary leaves unsettled.
#include "round_judge.h"

#include <algorithm>

#include "run_summary.h"

namespace {

bool Holds(const TCellPair& Pair, const TComparisonCell& Cell) {
  return Cell.FMode == Pair.FMode && (Cell.FTest == Pair.FBaseTest || Cell.FTest == Pair.FOtherTest);
}

}  // namespace

std::vector<TCellPair> TSequentialJudge::Undecided(const TRunRecord& Record, int Round) {
  (void)Round;
  const TRunSummary Summary = Summarize(Record, nullptr, FMinEffect);
  std::vector<const TComparison*> Comparisons = {&Summary.FAllocators};
  if (Summary.FAgainst) Comparisons.push_back(&*Summary.FAgainst);
  std::vector<TCellPair> Open;
  for (const TCellRounds& Rounds : Record.FCellRounds) {
    bool Settled = true;
    for (const TComparison* Comparison : Comparisons)
      for (const TComparisonCell& Cell : Comparison->FCells)
        if (Holds(Rounds.FCell, Cell) && !Cell.FSettled) Settled = false;
    if (!Settled) Open.push_back(Rounds.FCell);
  }
  return Open;
}
