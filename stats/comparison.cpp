// What the three comparisons share: the pairing by repetition, the family and the
// paired verdict.
#include "comparison.h"

#include <algorithm>
#include <cmath>

void ChooseClock(TComparison& Comparison, TClock Asked, bool AllTimedByProcessor) {
  Comparison.FClock = Asked == TClock::Processor && !AllTimedByProcessor ? TClock::Wall : Asked;
  Comparison.FClockFellBack = Comparison.FClock != Asked;
}

bool HasRegression(const TComparison& Comparison) {
  for (const TComparisonCell& Cell : Comparison.FCells) {
    const TRatioEstimate& Estimate = Cell.FEstimate;
    if (Estimate.FVerdict == TVerdict::Slower) return true;
    // Slower for sure, by a size that may matter and most likely does.
    if (Estimate.FVerdict == TVerdict::SlowerUnsized && Estimate.FRatio >= 1.0 + Comparison.FRule.FMinEffect)
      return true;
  }
  return false;
}

TRepetitionPairs PairByRepetition(const std::map<int, double>& First, const std::map<int, double>& Second) {
  TRepetitionPairs Pairs;
  for (const auto& [Number, Seconds] : First) {
    const auto Match = Second.find(Number);
    if (Match == Second.end()) continue;
    Pairs.FFirst.push_back(Seconds);
    Pairs.FSecond.push_back(Match->second);
    Pairs.FRepetitions.push_back(Number);
  }
  return Pairs;
}

int FamilySize(const std::vector<std::pair<std::vector<double>, std::vector<double>>>& Sides) {
  int Cells = 0;
  for (const auto& [First, Second] : Sides) Cells += First.size() >= 2 && Second.size() >= 2 ? 1 : 0;
  return Cells;
}

namespace {

// What either rule found for a cell, set on it: the estimate, the pairs it rests on and
// the pairs set aside (indexes into Cell's pairs) with their ratios. The one place a
// cell takes its figures from its pairs, whichever rule judged it.
void SetJudged(TComparisonCell& Target, const TRepetitionPairs& Cell, const TRatioEstimate& Estimate, int Used,
               const std::vector<std::size_t>& SetAside) {
  Target.FEstimate = Estimate;
  Target.FPairs = Used;
  for (const std::size_t At : SetAside)
    Target.FSetAside.emplace_back(Cell.FRepetitions[At], Cell.FSecond[At] / Cell.FFirst[At]);
}

}  // namespace

void JudgePaired(TComparison& Comparison, const std::vector<TRepetitionPairs>& Pairs) {
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Sides;
  for (const TRepetitionPairs& Cell : Pairs) Sides.emplace_back(Cell.FFirst, Cell.FSecond);
  Comparison.FRule.FCells = FamilySize(Sides);
  for (std::size_t I = 0; I < Pairs.size(); ++I) {
    const TRepetitionPairs& Cell = Pairs[I];
    const TPairedEstimate Paired = ComparePaired(Cell.FFirst, Cell.FSecond, Comparison.FRule);
    std::vector<std::size_t> SetAside;
    for (const int Pair : Paired.FSetAside) SetAside.push_back(static_cast<std::size_t>(Pair));
    SetJudged(Comparison.FCells[I], Cell, Paired.FEstimate, Paired.FUsed, SetAside);
  }
}

void JudgeSequential(TComparison& Comparison, const std::vector<TRepetitionPairs>& Pairs,
                     const std::vector<int>& Looks, const TLookPlan& Plan, const std::vector<double>& RunTaken) {
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Sides;
  for (const TRepetitionPairs& Cell : Pairs) Sides.emplace_back(Cell.FFirst, Cell.FSecond);
  Comparison.FRule.FCells = FamilySize(Sides);
  Comparison.FSequential = true;
  Comparison.FMethod = SequentialMethodName();
  // A pair with a side of no time has no ratio.
  std::vector<std::vector<double>> LogRatios(Pairs.size());
  std::vector<std::vector<std::size_t>> From(Pairs.size());
  TLookContext Context;
  for (std::size_t I = 0; I < Pairs.size(); ++I) {
    const TRepetitionPairs& Cell = Pairs[I];
    for (std::size_t J = 0; J < Cell.FFirst.size(); ++J)
      if (Cell.FFirst[J] > 0.0 && Cell.FSecond[J] > 0.0) {
        LogRatios[I].push_back(std::log(Cell.FSecond[J] / Cell.FFirst[J]));
        From[I].push_back(J);
      }
    // The correlation of neighbours is the machine's, so every cell's pairs tell of it.
    Context.FRun.Pool(KeepPairs(LogRatios[I]).FSums);
  }
  Comparison.FRunCorrelation = RunCorrelation(Context);
  for (std::size_t I = 0; I < Pairs.size(); ++I) {
    TComparisonCell& Target = Comparison.FCells[I];
    Target.FLook = std::max(Looks[I], 1);
    TLookContext Own = Context;
    if (I < RunTaken.size()) Own.FRunTaken = RunTaken[I];
    const TSequentialLook Look = LookAtCell(LogRatios[I], Plan, Comparison.FRule, Own);
    std::vector<std::size_t> SetAside;
    for (const int Pair : Look.FSetAside) SetAside.push_back(From[I][static_cast<std::size_t>(Pair)]);
    SetJudged(Target, Pairs[I], Look.FEstimate, Look.FUsed, SetAside);
    Target.FSettled = Look.FEstimate.FVerdict != TVerdict::NoClearDifference;
    Target.FPairsToSettle = Look.FPairsToSettle;
    Target.FBeyondPlan = !Target.FSettled && Look.FBeyondPlan;
    Target.FCorrelation = Look.FCorrelation;
    Target.FWidening = Look.FWidening;
  }
}
