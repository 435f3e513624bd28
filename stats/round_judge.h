// The judge of a comparison in rounds: between rounds it summarizes the record as it
// stands, with the same code as the finished run's summary, so that what the engine
// runs again and what the views show as undecided can never disagree.
#pragma once

#include <vector>

#include "run_engine.h"
#include "run_stats.h"

class TSequentialJudge final : public TRoundJudge {
public:
  explicit TSequentialJudge(double MinEffect = DefaultMinEffect) : FMinEffect(MinEffect) {}

  // The cell pairs with a cell of any comparison not settled: the allocators' cell of
  // the pair, or either of its cells against the other build.
  std::vector<TCellPair> Undecided(const TRunRecord& Record, int Round) override;

private:
  double FMinEffect;
};
