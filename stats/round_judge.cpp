// Which cell pairs of a comparison in rounds run again: those the summary leaves unsettled.
#include "round_judge.h"

#include <algorithm>

#include "run_summary.h"

namespace {

// Matches recorded cell pairs with the cells of the comparison asked for and returns those that
// still have an unsettled cell. Undecided rebuilds the summary and refills the stored needs and
// counts on each call. The query methods only read those lists, so they answer for the latest
// Undecided and fall back to defaults for a pair not found there.
bool Holds(const TCellPair& Pair, const TComparisonCell& Cell) {
  return Cell.FMode == Pair.FMode && (Cell.FTest == Pair.FBaseTest || Cell.FTest == Pair.FOtherTest);
}

}  // namespace

std::vector<TCellPair> TSequentialJudge::Undecided(const TRunRecord& Record, int Round) {
  (void)Round;
  const TRunSummary Summary = Summarize(Record, nullptr, FMinEffect, FClock);
  const TComparison& Asked = Summary.FAgainst ? *Summary.FAgainst : Summary.FAllocators;
  FRunCorrelation = Asked.FSequential ? Asked.FRunCorrelation : -1.0;
  std::vector<TCellPair> Open;
  FNeeded.clear();
  FCounts.clear();
  for (const TCellRounds& Rounds : Record.FCellRounds) {
    // A pair that matches no cell stays settled and is not returned.
    bool Settled = true;
    int Needed = 0;
    std::pair<int, int> Counts{0, 0};
    for (const TComparisonCell& Cell : Asked.FCells) {
      if (!Holds(Rounds.FCell, Cell)) continue;
      ++Counts.first;
      if (Cell.FSettled) {
        ++Counts.second;
        continue;
      }
      Settled = false;
      // A negative need sticks: 4 and 7 give 7, but 4, -1 and 7 give -1, whatever their order.
      Needed = Needed < 0 || Cell.FPairsToSettle < 0 ? -1 : std::max(Needed, Cell.FPairsToSettle);
    }
    FCounts.emplace_back(Rounds.FCell, Counts);
    if (Settled) continue;
    Open.push_back(Rounds.FCell);
    FNeeded.emplace_back(Rounds.FCell, Needed);
  }
  return Open;
}

int TSequentialJudge::CellsIn(const TCellPair& Pair) const {
  for (const auto& [Of, Counts] : FCounts)
    if (Of == Pair) return std::max(Counts.first, 1);
  return 1;
}

int TSequentialJudge::SettledIn(const TCellPair& Pair, bool PairSettled) const {
  for (const auto& [Of, Counts] : FCounts)
    if (Of == Pair) return PairSettled ? std::max(Counts.first, 1) : Counts.second;
  return PairSettled ? 1 : 0;
}

int TSequentialJudge::PairsToSettle(const TCellPair& Pair) const {
  for (const auto& [Open, Needed] : FNeeded)
    if (Open == Pair) return Needed;
  return -1;
}
