// How a comparison in rounds shares a round's time among its open cells: each open cell
// gets about the time the costliest of them takes for the round's pairs, as pairs of
// its own cost, no more than it is expected to need. A cheap cell that needs a hundred
// pairs does not wait a round of the costly cells for every two of them, and a costly
// cell close to settling runs only what it needs.
#pragma once

#include <vector>

// The first round of a comparison in rounds when none is given: every cell's scatter and
// cost are known after it, and the confidence sequence of its cells is bounded from the
// 6th pair on (8 cells; the 7th with 16), so a cell that needs few pairs can settle in
// the next round. Chosen by simulation of the engine's plan on the cells' real costs.
inline constexpr int DefaultFirstRound = 4;

// The most pairs one cell runs in one round: a cell whose need is misjudged (a few
// pairs far out) comes back to the judge within seconds.
inline constexpr int MostPairsPerRound = 64;

// An open cell as the next round is planned: the seconds one pair of it took so far,
// the pairs it holds, and the pairs the judge expects it to need (-1: not known).
struct TOpenCell {
  double FSecondsPerPair = 0.0;
  int FHeld = 0;
  int FNeeded = -1;
};

// The pairs each of Cells runs in the next round (in their order, 0 for none): the
// round lasts about RoundPairs pairs of the costliest open cell; each cell gets the
// pairs of its own cost that fit that time, RoundPairs at least and MostPairsPerRound
// at most, no more than it needs (1 at least), and never past MaxPairs in all. The
// allocators take turns first by repetition, so an odd count keeps them alike within a
// pair.
std::vector<int> PairsThisRound(const std::vector<TOpenCell>& Cells, int RoundPairs, int MaxPairs);
