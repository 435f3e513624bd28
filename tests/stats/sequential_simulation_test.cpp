// The stopping rule in simulated comparisons of identical programs, drawn from pair
// log ratios recorded on this kind of machine (identical_pairs.txt): calling any cell
// faster or slower, looking after every round and stopping each cell at its first
// verdict, stays within the family's 5% where the fixed-size interval looked at as often
// does not; declaring "same" for a difference of the min effect stays within 5% too.
// It also prints the power at known differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/beta.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_dir.h"
#include "run_stats.h"
#include "sequential.h"

namespace {

// The recorded cells: each one's log ratios ln(other / base) in the order measured,
// the same repetitions for every cell.
struct TRecorded {
  std::vector<std::string> FNames;
  std::vector<std::vector<double>> FLogs;
};

TRecorded ReadRecorded() {
  std::istringstream Lines(ReadFile(IDENTICAL_PAIRS_PATH));
  std::map<std::string, std::size_t> Index;
  TRecorded Recorded;
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream Fields(Line);
    std::string Cell;
    int Repetition;
    double Base, Other;
    if (!(Fields >> Cell >> Repetition >> Base >> Other)) throw std::runtime_error("bad fixture line: " + Line);
    if (!Index.count(Cell)) {
      Index[Cell] = Recorded.FNames.size();
      Recorded.FNames.push_back(Cell);
      Recorded.FLogs.emplace_back();
    }
    Recorded.FLogs[Index[Cell]].push_back(std::log(Other / Base));
  }
  // Whole repetitions only, so a drawn repetition holds every cell.
  std::size_t Shortest = Recorded.FLogs.empty() ? 0 : Recorded.FLogs.front().size();
  for (const auto& Logs : Recorded.FLogs) Shortest = std::min(Shortest, Logs.size());
  for (auto& Logs : Recorded.FLogs) Logs.resize(Shortest);
  return Recorded;
}

// 1.4826 median absolute deviations: the scatter of a cell without its steps.
double RobustScatter(const std::vector<double>& Logs) {
  const double Middle = Median(Logs);
  std::vector<double> Deviations;
  for (const double Log : Logs) Deviations.push_back(std::fabs(Log - Middle));
  return 1.4826 * Median(Deviations);
}

// The recorded cells centred and, for Scatter > 0, scaled to that robust scatter, steps
// and all. A cell is centred on the mean of the pairs the step set-aside keeps of its
// whole record: that is what the comparison estimates, while the mean of all pairs
// lies off the bulk by the few steps of a short record (4% in one cell). With the
// swaps of DrawRepetitions the true ratio is then exactly 1.
std::vector<std::vector<double>> Centred(const TRecorded& Recorded, double Scatter) {
  std::vector<std::vector<double>> Cells;
  for (const auto& Logs : Recorded.FLogs) {
    const std::vector<std::size_t> Far = StepSetAside(Logs);
    std::vector<double> Kept;
    for (std::size_t I = 0; I < Logs.size(); ++I)
      if (std::find(Far.begin(), Far.end(), I) == Far.end()) Kept.push_back(Logs[I]);
    double Mean, Variance;
    MeanAndVariance(Kept, Mean, Variance);
    std::vector<double> Cell;
    for (const double Log : Logs) Cell.push_back(Log - Mean);
    if (Scatter > 0.0) {
      const double Scale = Scatter / RobustScatter(Cell);
      for (double& Log : Cell) Log *= Scale;
    }
    Cells.push_back(std::move(Cell));
  }
  return Cells;
}

// Repetitions are drawn in blocks of this many neighbours, the same ones for every
// cell: a speed step lasting a minute moves neighbouring repetitions, and all cells of
// them.
constexpr std::size_t BlockLength = 4;

// One pair of a simulated comparison: the recorded repetition it comes from, and
// whether base and other trade places. Identical programs may trade places, and doing
// so for half the blocks makes every cell's draws symmetric about 0: the true ratio is
// exactly 1.
struct TDrawnPair {
  std::size_t FRepetition;
  bool FSwapped;
};

// The record cut into blocks at a random phase (circularly), the blocks shuffled: each
// recorded repetition is drawn once before any is drawn again. Drawn with replacement,
// a record of 40 repetitions would hand many comparisons the same block twice, pairs
// identical to the last digit that no machine gives, and too narrow an interval.
std::vector<TDrawnPair> DrawRepetitions(std::size_t Recorded, int Pairs, std::mt19937_64& Random) {
  std::bernoulli_distribution Swap(0.5);
  std::vector<TDrawnPair> Drawn;
  while (Drawn.size() < static_cast<std::size_t>(Pairs)) {
    const std::size_t Phase = std::uniform_int_distribution<std::size_t>(0, BlockLength - 1)(Random);
    std::vector<std::size_t> Starts;
    for (std::size_t Start = 0; Start < Recorded; Start += BlockLength) Starts.push_back(Start);
    std::shuffle(Starts.begin(), Starts.end(), Random);
    for (const std::size_t Start : Starts) {
      const bool Swapped = Swap(Random);
      for (std::size_t I = Start; I < std::min(Start + BlockLength, Recorded); ++I)
        Drawn.push_back({(I + Phase) % Recorded, Swapped});
    }
  }
  Drawn.resize(static_cast<std::size_t>(Pairs));
  return Drawn;
}

enum class TStopRule {
  // The tool's: the confidence sequence at each look.
  Sequential,
  // The fixed-size paired interval of ComparePaired, looked at as often.
  FixedLookedAgain,
};

TVerdict Decide(TStopRule Stop, const std::vector<double>& Logs, int Look, const TLookPlan& Plan,
                const TVerdictRule& Rule) {
  if (Stop == TStopRule::Sequential) return LookAtCell(Logs, Look, Plan, Rule).FEstimate.FVerdict;
  std::vector<double> Base(Logs.size(), 1.0);
  std::vector<double> Other;
  for (const double Log : Logs) Other.push_back(std::exp(Log));
  return ComparePaired(Base, Other, Rule).FEstimate.FVerdict;
}

// What many simulated comparisons of all cells gave.
struct TTally {
  int FComparisons = 0;
  // Comparisons with one cell or more called faster or slower, or declared same.
  int FAnyCalled = 0;
  int FAnySame = 0;
  // Cells with the verdict given for a difference (slower for a positive one), and the
  // pairs every cell used.
  int FCells = 0;
  int FRight = 0;
  long FPairs = 0;
};

// Comparisons of every cell of Cells with the true log ratio Shift added, each cell
// stopping at its first verdict over the plan's looks.
TTally Simulate(const std::vector<std::vector<double>>& Cells, double Shift, int Comparisons, TStopRule Stop,
                const TLookPlan& Plan, double MinEffect, unsigned Seed) {
  TVerdictRule Rule;
  Rule.FCells = static_cast<int>(Cells.size());
  Rule.FMinEffect = MinEffect;
  std::mt19937_64 Random(Seed);
  TTally Tally;
  const TVerdict Right = Shift > 0 ? TVerdict::Slower : Shift < 0 ? TVerdict::Faster : TVerdict::Same;
  for (int Comparison = 0; Comparison < Comparisons; ++Comparison) {
    const std::vector<TDrawnPair> Drawn = DrawRepetitions(Cells.front().size(), Plan.FMaxPairs, Random);
    bool Called = false, Same = false;
    for (const auto& Cell : Cells) {
      std::vector<double> Logs;
      TVerdict Verdict = TVerdict::NoClearDifference;
      for (int Look = 1; Look <= Plan.Looks() && Verdict == TVerdict::NoClearDifference; ++Look) {
        while (static_cast<int>(Logs.size()) < Plan.PairsAt(Look)) {
          const TDrawnPair& Pair = Drawn[Logs.size()];
          Logs.push_back((Pair.FSwapped ? -1.0 : 1.0) * Cell[Pair.FRepetition] + Shift);
        }
        Verdict = Decide(Stop, Logs, Look, Plan, Rule);
      }
      Called = Called || Verdict == TVerdict::Faster || Verdict == TVerdict::Slower;
      Same = Same || Verdict == TVerdict::Same;
      ++Tally.FCells;
      Tally.FRight += Verdict == Right ? 1 : 0;
      Tally.FPairs += static_cast<long>(Logs.size());
    }
    ++Tally.FComparisons;
    Tally.FAnyCalled += Called ? 1 : 0;
    Tally.FAnySame += Same ? 1 : 0;
  }
  return Tally;
}

// The Clopper-Pearson 95% interval of a rate of Count in Trials.
double RateLow(int Count, int Trials) {
  return Count == 0 ? 0.0 : boost::math::ibeta_inv(Count, Trials - Count + 1, 0.025);
}
double RateHigh(int Count, int Trials) {
  return Count == Trials ? 1.0 : boost::math::ibeta_inv(Count + 1, Trials - Count, 0.975);
}

const TLookPlan Plan{3, 1, 40};

struct TScenario {
  const char* FName;
  // The robust scatter of the log ratios; 0: as recorded.
  double FScatter;
  // The fixed-size interval looked at after every pair calls more than 5% here (at 1%
  // scatter a 3% ratio is out of its reach; at 3% it called 3.7% of 300 comparisons).
  bool FFixedFails;
};

const TScenario Scenarios[] = {
    {"as recorded", 0.0, true}, {"1% scatter", 0.01, false}, {"3% scatter", 0.03, false},
    {"6% scatter", 0.06, true}, {"20% scatter", 0.20, true},
};

TEST(SequentialSimulation, FixtureHoldsSeveralCellsOfMeasuredPairs) {
  const TRecorded Recorded = ReadRecorded();
  ASSERT_GE(Recorded.FNames.size(), 4u);
  ASSERT_GE(Recorded.FLogs.front().size() * Recorded.FNames.size(), 200u);
  // Steps are in it: pairs far out beyond the cell's own scatter.
  int Stepped = 0;
  for (const auto& Logs : Recorded.FLogs) Stepped += static_cast<int>(StepSetAside(Logs).size());
  EXPECT_GT(Stepped, 0);
}

// Identical programs: the chance of calling any cell faster or slower over all looks.
TEST(SequentialSimulation, FamilyFalseCallsStayWithinTheFamilyError) {
  const TRecorded Recorded = ReadRecorded();
  unsigned Seed = 1;
  for (const TScenario& Scenario : Scenarios) {
    SCOPED_TRACE(Scenario.FName);
    const auto Cells = Centred(Recorded, Scenario.FScatter);
    const TTally Sound = Simulate(Cells, 0.0, 2000, TStopRule::Sequential, Plan, DefaultMinEffect, ++Seed);
    std::printf("%-12s false calls: sequential %d of %d (%.1f%%, at most %.1f%%)\n", Scenario.FName,
                Sound.FAnyCalled, Sound.FComparisons, 100.0 * Sound.FAnyCalled / Sound.FComparisons,
                100.0 * RateHigh(Sound.FAnyCalled, Sound.FComparisons));
    EXPECT_LE(RateHigh(Sound.FAnyCalled, Sound.FComparisons), FamilyError);
    if (!Scenario.FFixedFails) continue;
    // Fewer: the fixed-size interval's quantiles are slow to compute, and its rate lies
    // far above 5%.
    const TTally Naive = Simulate(Cells, 0.0, 100, TStopRule::FixedLookedAgain, Plan, DefaultMinEffect, ++Seed);
    std::printf("%-12s false calls: fixed-size interval looked at as often %d of %d (%.1f%%, at least %.1f%%)\n",
                Scenario.FName, Naive.FAnyCalled, Naive.FComparisons, 100.0 * Naive.FAnyCalled / Naive.FComparisons,
                100.0 * RateLow(Naive.FAnyCalled, Naive.FComparisons));
    EXPECT_GT(RateLow(Naive.FAnyCalled, Naive.FComparisons), FamilyError);
  }
}

// A true difference of exactly the min effect, either way: the chance of declaring any
// cell "same".
TEST(SequentialSimulation, SameForTheMinEffectStaysWithinTheFamilyError) {
  const TRecorded Recorded = ReadRecorded();
  unsigned Seed = 100;
  for (const TScenario& Scenario : Scenarios)
    for (const double Shift : {std::log1p(DefaultMinEffect), std::log1p(-DefaultMinEffect)}) {
      SCOPED_TRACE(std::string(Scenario.FName) + (Shift > 0 ? " slower" : " faster"));
      const auto Cells = Centred(Recorded, Scenario.FScatter);
      const TTally Tally = Simulate(Cells, Shift, 600, TStopRule::Sequential, Plan, DefaultMinEffect, ++Seed);
      std::printf("%-12s at %+.0f%%: same in %d of %d comparisons\n", Scenario.FName, 100 * std::expm1(Shift),
                  Tally.FAnySame, Tally.FComparisons);
      EXPECT_LE(RateHigh(Tally.FAnySame, Tally.FComparisons), FamilyError);
    }
}

// The chance of the right call at known differences and the pairs a cell used
// (the plan allows 40), printed for the record; only checked for sense.
TEST(SequentialSimulation, PowerAtKnownDifferences) {
  const TRecorded Recorded = ReadRecorded();
  unsigned Seed = 200;
  std::printf("difference  scatter  right call  mean pairs\n");
  for (const double Scatter : {0.01, 0.03, 0.06}) {
    const auto Cells = Centred(Recorded, Scatter);
    double Previous = 0.0;
    for (const double Difference : {0.03, 0.06, 0.10}) {
      const TTally Tally =
          Simulate(Cells, std::log1p(Difference), 250, TStopRule::Sequential, Plan, DefaultMinEffect, ++Seed);
      const double Power = static_cast<double>(Tally.FRight) / Tally.FCells;
      std::printf("%9.0f%%  %6.0f%%  %9.1f%%  %10.1f\n", 100 * Difference, 100 * Scatter, 100 * Power,
                  static_cast<double>(Tally.FPairs) / Tally.FCells);
      EXPECT_GE(Power, Previous - 0.02) << Difference << " at " << Scatter;
      Previous = Power;
    }
    // 10% stands out of 1% or 3% scatter within the plan.
    if (Scatter < 0.05) {
      EXPECT_GT(Previous, 0.9) << Scatter;
    }
  }
}

}  // namespace
