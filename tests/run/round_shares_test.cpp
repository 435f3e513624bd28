// How a round's time is shared among the open cells: by their costs, capped by what
// each needs and by the bound.
#include <gtest/gtest.h>

#include <vector>

#include "round_shares.h"

namespace {

TEST(RoundShares, EachCellGetsTheTimeOfTheCostliestCellsPairs) {
  const struct {
    const char* FName;
    std::vector<TOpenCell> FCells;
    int FMaxPairs;
    std::vector<int> FPairs;
  } Cases[] = {
      // 2 pairs of 2.6 s: 5.2 s for each cell, in pairs of its own cost.
      {"by cost, needs unknown", {{2.6, 4, -1}, {0.5, 4, -1}, {0.046, 4, -1}}, 1000, {2, 10, 64}},
      {"no more than a cell needs, one at least", {{2.6, 4, 1}, {0.5, 4, 3}, {0.046, 4, 0}}, 1000, {1, 3, 1}},
      {"needs beyond the round's time wait for the next", {{2.6, 4, 30}, {0.5, 4, 30}}, 1000, {2, 10}},
      {"the bound cuts the last round", {{1.0, 8, -1}, {0.1, 995, -1}, {0.1, 1000, -1}}, 1000, {2, 5, 0}},
      {"equal costs: the round's pairs each", {{1.0, 4, -1}, {1.0, 4, -1}}, 1000, {2, 2}},
      {"no cost known yet: the round's pairs", {{0.0, 0, -1}, {0.0, 0, -1}}, 1000, {2, 2}},
      {"none open", {}, 1000, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(PairsThisRound(Case.FCells, 2, Case.FMaxPairs), Case.FPairs);
  }
}

}  // namespace
