// The judge of a comparison in rounds: between rounds it summarizes the record as it
// stands, with the same code as the finished run's summary, so that what the engine
// runs again and what the views show as undecided can never disagree.
#pragma once

#include <utility>
#include <vector>

#include "bench_protocol.h"
#include "run_engine.h"
#include "run_stats.h"

class TSequentialJudge final : public TRoundJudge {
public:
  explicit TSequentialJudge(double MinEffect = DefaultMinEffect, TClock Clock = TClock::Processor)
      : FMinEffect(MinEffect), FClock(Clock) {}

  // The cell pairs with a cell of the comparison asked for not settled: the allocators'
  // cell of the pair, or, against another build, either of its cells against it. The
  // allocator comparison of such a run shows what those pairs found and decides
  // nothing: a question about the build is not kept open by one about the allocators.
  std::vector<TCellPair> Undecided(const TRunRecord& Record, int Round) override;
  // The most any of the pair's unsettled cells needs, as the summary estimates it.
  int PairsToSettle(const TCellPair& Pair) const override;
  // The pair's cells in the comparison asked for, and those settled.
  int CellsIn(const TCellPair& Pair) const override;
  int SettledIn(const TCellPair& Pair, bool PairSettled) const override;
  // The comparison's correlation as the last Undecided's looks took it.
  double SettledWith() const override { return FRunCorrelation; }

private:
  double FMinEffect;
  TClock FClock;
  // The last Undecided's pairs, with what each needs; and every pair's cells and
  // settled cells.
  std::vector<std::pair<TCellPair, int>> FNeeded;
  std::vector<std::pair<TCellPair, std::pair<int, int>>> FCounts;
  double FRunCorrelation = -1.0;
};
