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

namespace {

// The rule before the widening for correlated neighbours and the late set-aside, for
// comparison: steps set aside from 3 pairs on, the sequence on the variance as seen, a
// call only for a difference of the min effect or more.
TVerdict EarlierRule(const std::vector<double>& Logs, const TVerdictRule& Rule) {
  const std::vector<std::size_t> Far = StepSetAside(Logs);
  std::vector<double> Kept;
  for (std::size_t I = 0; I < Logs.size(); ++I)
    if (std::find(Far.begin(), Far.end(), I) == Far.end()) Kept.push_back(Logs[I]);
  if (Kept.size() < 2) return TVerdict::NoClearDifference;
  double Mean, Variance;
  MeanAndVariance(Kept, Mean, Variance);
  const double HalfWidth = SequenceHalfWidth(static_cast<int>(Kept.size()), Variance, 1.0 - Rule.CellConfidence());
  if (!std::isfinite(HalfWidth)) return TVerdict::NoClearDifference;
  TRatioEstimate Estimate;
  SetIntervalAndVerdict(Estimate, Mean, HalfWidth, Rule.FMinEffect);
  const TVerdict Verdict = Estimate.FVerdict;
  return Verdict == TVerdict::SlightlyFaster || Verdict == TVerdict::SlightlySlower ? TVerdict::NoClearDifference
                                                                                     : Verdict;
}

// How a simulated cell's pair log ratios are drawn.
enum class TDraw {
  Normal,
  // Student's t with 3 degrees of freedom, scaled to the scatter's standard deviation:
  // heavy tails, as the steps give.
  HeavyTails,
  // Normal, each pair correlated 0.3 with the one before (a first-order autoregression).
  Correlated,
  // The recorded pairs of identical programs, in blocks of neighbours (DrawRepetitions).
  Recorded,
};

struct TFamilyScenario {
  const char* FName;
  TDraw FDraw;
  // The standard deviation of a pair's log ratio; unused for recorded pairs.
  double FScatter;
  int FCells;
};

// What the new and the earlier rule gave in one scenario: comparisons with a false call.
struct TFamilyTally {
  int FComparisons = 0;
  int FNew = 0;
  int FEarlier = 0;
  long FNewPairs = 0;
};

// The rounds of the engine: a first round of 8 pairs, 2 more per round, looked at up to
// 200 pairs (97 looks).
const TLookPlan RoundsPlan{8, 2, 200};

// Comparisons of identical programs (a true ratio of 1, plus Shift on the log scale) by
// both rules, each cell stopping at its first verdict; Earlier false leaves the earlier
// rule out.
TFamilyTally SimulateFamily(const TFamilyScenario& Scenario, const TRecorded& Recorded, int Comparisons,
                            bool Earlier, unsigned Seed) {
  TVerdictRule Rule;
  Rule.FCells = Scenario.FCells;
  std::mt19937_64 Random(Seed);
  std::normal_distribution<double> Normal(0.0, 1.0);
  std::student_t_distribution<double> Student(3.0);
  const auto RecordedCells = Centred(Recorded, 0.0);
  TFamilyTally Tally;
  std::vector<double> Pairs(static_cast<std::size_t>(RoundsPlan.FMaxPairs));
  for (int Comparison = 0; Comparison < Comparisons; ++Comparison) {
    bool NewCalled = false, EarlierCalled = false;
    std::vector<std::vector<TDrawnPair>> Drawn;
    for (int Cell = 0; Cell < Scenario.FCells; ++Cell) {
      const std::size_t Recorded8 = RecordedCells.size();
      if (Scenario.FDraw == TDraw::Recorded && Cell % static_cast<int>(Recorded8) == 0)
        Drawn.push_back(DrawRepetitions(RecordedCells.front().size(), RoundsPlan.FMaxPairs, Random));
      double Previous = 0.0;
      for (std::size_t I = 0; I < Pairs.size(); ++I) {
        switch (Scenario.FDraw) {
          case TDraw::Normal: Pairs[I] = Scenario.FScatter * Normal(Random); break;
          case TDraw::HeavyTails: Pairs[I] = Scenario.FScatter * Student(Random) / std::sqrt(3.0); break;
          case TDraw::Correlated:
            Previous = I == 0 ? Normal(Random) : 0.3 * Previous + std::sqrt(1.0 - 0.09) * Normal(Random);
            Pairs[I] = Scenario.FScatter * Previous;
            break;
          case TDraw::Recorded: {
            const TDrawnPair& Pair = Drawn.back()[I];
            Pairs[I] = (Pair.FSwapped ? -1.0 : 1.0) *
                       RecordedCells[static_cast<std::size_t>(Cell) % Recorded8][Pair.FRepetition];
            break;
          }
        }
      }
      std::vector<double> Logs;
      for (int Look = 1; Look <= RoundsPlan.Looks(); ++Look) {
        Logs.assign(Pairs.begin(), Pairs.begin() + RoundsPlan.PairsAt(Look));
        const TVerdict Verdict = LookAtCell(Logs, Look, RoundsPlan, Rule).FEstimate.FVerdict;
        if (Verdict == TVerdict::NoClearDifference) continue;
        NewCalled = NewCalled || HasDirection(Verdict);
        break;
      }
      Tally.FNewPairs += static_cast<long>(Logs.size());
      for (int Look = 1; Earlier && Look <= RoundsPlan.Looks(); ++Look) {
        Logs.assign(Pairs.begin(), Pairs.begin() + RoundsPlan.PairsAt(Look));
        const TVerdict Verdict = EarlierRule(Logs, Rule);
        if (Verdict == TVerdict::NoClearDifference) continue;
        EarlierCalled = EarlierCalled || HasDirection(Verdict);
        break;
      }
    }
    ++Tally.FComparisons;
    Tally.FNew += NewCalled ? 1 : 0;
    Tally.FEarlier += EarlierCalled ? 1 : 0;
  }
  return Tally;
}

// "3%".
std::string FormatPercent(double Fraction) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%.0f%%", 100.0 * Fraction);
  return Text;
}

// The Monte Carlo standard error of a rate of Count in Trials, in percent.
double PercentError(int Count, int Trials) {
  const double Rate = static_cast<double>(Count) / Trials;
  return 100.0 * std::sqrt(Rate * (1.0 - Rate) / Trials);
}

// Identical programs, pairs heavy-tailed, correlated, or recorded with their steps: the
// chance of calling any cell faster or slower (slightly or not) over the looks of the
// rounds stays within the family's 5%. The earlier rule, which set steps aside from 3
// pairs on and took neighbours as independent, did not; it runs on fewer comparisons,
// and is held to fail only where it fails by far. With 1000 comparisons a rate near 3%
// is known to about 0.5% (one standard error, printed).
TEST(SequentialSimulation, FamilyFalseCallsHoldOnTailsStepsAndCorrelation) {
  const TRecorded Recorded = ReadRecorded();
  const struct {
    TFamilyScenario FScenario;
    // The earlier rule's false calls lie far above 5% here (40% and 47% of 300
    // comparisons). Elsewhere, at these looks and on 300 comparisons each, it called
    // 5.3%, 4.3%, 1.0%, 4.0% and 1.7% with 8 cells (in the order below), 5.0%, 7.3%,
    // 0.7%, 3.3% and 1.3% with 16, each +- 0.5-1.5%; looked at after every pair, 6.0%
    // and 7.2% at normal 10% and 20% with 8 cells, 6.4% and 8.3% with 16.
    bool FEarlierFails;
  } Cases[] = {
      {{"normal 10%", TDraw::Normal, 0.10, 8}, false},
      {{"normal 20%", TDraw::Normal, 0.20, 8}, false},
      {{"t3 10%", TDraw::HeavyTails, 0.10, 8}, false},
      {{"t3 20%", TDraw::HeavyTails, 0.20, 8}, false},
      {{"lag-1 0.3, 10%", TDraw::Correlated, 0.10, 8}, true},
      {{"recorded", TDraw::Recorded, 0.0, 8}, false},
      {{"normal 10%", TDraw::Normal, 0.10, 16}, false},
      {{"normal 20%", TDraw::Normal, 0.20, 16}, false},
      {{"t3 10%", TDraw::HeavyTails, 0.10, 16}, false},
      {{"t3 20%", TDraw::HeavyTails, 0.20, 16}, false},
      {{"lag-1 0.3, 10%", TDraw::Correlated, 0.10, 16}, true},
      {{"recorded", TDraw::Recorded, 0.0, 16}, false},
  };
  unsigned Seed = 300;
  std::printf("scenario          cells  false calls, new rule      earlier rule\n");
  for (const auto& Case : Cases) {
    const TFamilyScenario& Scenario = Case.FScenario;
    SCOPED_TRACE(std::string(Scenario.FName) + ", " + std::to_string(Scenario.FCells) + " cells");
    const TFamilyTally New = SimulateFamily(Scenario, Recorded, 1000, false, ++Seed);
    std::printf("%-16s  %5d  %5.1f%% +- %.1f%% of %d", Scenario.FName, Scenario.FCells,
                100.0 * New.FNew / New.FComparisons, PercentError(New.FNew, New.FComparisons), New.FComparisons);
    EXPECT_LE(static_cast<double>(New.FNew) / New.FComparisons, FamilyError);
    if (!Case.FEarlierFails) {
      std::printf("\n");
      continue;
    }
    const TFamilyTally Both = SimulateFamily(Scenario, Recorded, 300, true, ++Seed);
    std::printf("    %5.1f%% +- %.1f%% of %d\n", 100.0 * Both.FEarlier / Both.FComparisons,
                PercentError(Both.FEarlier, Both.FComparisons), Both.FComparisons);
    EXPECT_GT(RateLow(Both.FEarlier, Both.FComparisons), FamilyError);
  }
}

}  // namespace

namespace {

// The pairs a cell of 8 takes to its verdict, and how often that verdict is the right
// call, for the rule now and the earlier one, at known differences and scatters of
// normal pairs and on the recorded pairs with their steps (right: slower, by any
// amount): printed for the record, as what the error bought costs pairs. Checked only
// for sense.
TEST(SequentialSimulation, PairsToAVerdictBeforeAndAfter) {
  const TLookPlan Long{8, 2, 1000};
  TVerdictRule Rule;
  Rule.FCells = 8;
  const TRecorded Recorded = ReadRecorded();
  const auto RecordedCells = Centred(Recorded, 0.0);
  std::mt19937_64 Random(400);
  std::normal_distribution<double> Normal(0.0, 1.0);
  std::printf("difference  scatter     pairs now (right)   pairs before (right)\n");
  for (const double Scatter : {0.01, 0.03, 0.06, 0.0})
    for (const double Difference : {0.03, 0.06}) {
      constexpr int Cells = 200;
      long Pairs[2] = {0, 0};
      int Right[2] = {0, 0};
      for (int Cell = 0; Cell < Cells; ++Cell) {
        std::vector<double> Drawn;
        if (Scatter > 0.0) {
          for (int I = 0; I < Long.FMaxPairs; ++I) Drawn.push_back(std::log1p(Difference) + Scatter * Normal(Random));
        } else {
          const auto& Source = RecordedCells[static_cast<std::size_t>(Cell) % RecordedCells.size()];
          for (const TDrawnPair& Pair : DrawRepetitions(Source.size(), Long.FMaxPairs, Random))
            Drawn.push_back((Pair.FSwapped ? -1.0 : 1.0) * Source[Pair.FRepetition] + std::log1p(Difference));
        }
        for (int Which = 0; Which < 2; ++Which) {
          std::vector<double> Logs;
          TVerdict Verdict = TVerdict::NoClearDifference;
          for (int Look = 1; Look <= Long.Looks() && Verdict == TVerdict::NoClearDifference; ++Look) {
            Logs.assign(Drawn.begin(), Drawn.begin() + Long.PairsAt(Look));
            Verdict = Which == 0 ? LookAtCell(Logs, Look, Long, Rule).FEstimate.FVerdict : EarlierRule(Logs, Rule);
          }
          Pairs[Which] += static_cast<long>(Logs.size());
          Right[Which] += Verdict == TVerdict::Slower || Verdict == TVerdict::SlightlySlower ? 1 : 0;
        }
      }
      std::printf("%9.0f%%  %7s  %9.1f (%5.1f%%)  %12.1f (%5.1f%%)\n", 100 * Difference,
                  Scatter > 0.0 ? (FormatPercent(Scatter)).c_str() : "recorded", static_cast<double>(Pairs[0]) / Cells,
                  100.0 * Right[0] / Cells, static_cast<double>(Pairs[1]) / Cells, 100.0 * Right[1] / Cells);
      // A 6% difference stands out of 1% and 3% scatter for both.
      if (Difference > 0.05 && Scatter > 0.0 && Scatter < 0.05) {
        EXPECT_GT(Right[0], Cells * 9 / 10) << Scatter;
      }
    }
}

}  // namespace
