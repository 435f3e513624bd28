// The shares of a round's time among a comparison's open cells.
#include "round_shares.h"

#include <algorithm>
#include <cmath>

std::vector<int> PairsThisRound(const std::vector<TOpenCell>& Cells, int RoundPairs, int MaxPairs) {
  RoundPairs = std::max(RoundPairs, 1);
  double Costliest = 0.0;
  for (const TOpenCell& Cell : Cells) Costliest = std::max(Costliest, Cell.FSecondsPerPair);
  const double Budget = Costliest * RoundPairs;
  std::vector<int> Pairs;
  for (const TOpenCell& Cell : Cells) {
    int Count = RoundPairs;
    if (Cell.FSecondsPerPair > 0.0)
      Count = static_cast<int>(std::min<double>(MostPairsPerRound, std::floor(Budget / Cell.FSecondsPerPair)));
    Count = std::clamp(Count, RoundPairs, std::max(RoundPairs, MostPairsPerRound));
    // A cell close to settling runs what it needs: a pair of a costly cell is seconds.
    if (Cell.FNeeded >= 0) Count = std::min(Count, std::max(1, Cell.FNeeded));
    Pairs.push_back(std::clamp(Count, 0, std::max(0, MaxPairs - Cell.FHeld)));
  }
  return Pairs;
}
