// The stopping rule as the engine runs it, simulated: the first round, the rounds that
// share their time by the cells' real costs, a look at every open cell after each round
// with the correlation pooled over the whole comparison, each cell leaving at its
// verdict and judged at the end as it settled. Comparisons of identical programs,
// the pairs drawn normal at several scatters, heavy-tailed, with speed steps, correlated
// in every cell or in one, and from pairs recorded on this kind of machine: every
// verdict that claims a direction, when a cell settles or at the end, is a false call,
// and the upper 95% bound of the family's rate of them stays within its 5%. The rule
// before (a first round of 8, two pairs a round for every cell, the correlation taken
// per cell with a margin) is held to fail where neighbours follow each other. The table
// printed gives both rules' false calls and child seconds to a verdict.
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
#include "round_shares.h"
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

// The recorded cells, each centred on the mean of the pairs the step set-aside keeps of
// its whole record: that is what a comparison estimates, while the mean of all pairs
// lies off the bulk by the few steps of a short record. With the swaps of
// DrawRepetitions the true ratio is then exactly 1.
std::vector<std::vector<double>> Centred(const TRecorded& Recorded) {
  std::vector<std::vector<double>> Cells;
  for (const auto& Logs : Recorded.FLogs) {
    const TKeptPairs Kept = KeepPairs(Logs);
    double Mean, Variance;
    MeanAndVariance(Kept.FKept, Mean, Variance);
    std::vector<double> Cell;
    for (const double Log : Logs) Cell.push_back(Log - Mean);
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
// so for half the blocks makes every cell's draws symmetric about 0.
struct TDrawnPair {
  std::size_t FRepetition;
  bool FSwapped;
};

// The record cut into blocks at a random phase (circularly), the blocks shuffled: each
// recorded repetition is drawn once before any is drawn again, so that no comparison
// is handed the same block twice in a row.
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

// The Clopper-Pearson 95% interval of a rate of Count in Trials.
double RateLow(int Count, int Trials) {
  return Count == 0 ? 0.0 : boost::math::ibeta_inv(Count, Trials - Count + 1, 0.025);
}
double RateHigh(int Count, int Trials) {
  return Count == Trials ? 1.0 : boost::math::ibeta_inv(Count + 1, Trials - Count, 0.975);
}

// A cell of the fixed plan as measured here (processor time, a quiet machine): the
// seconds one pair of its starts takes and the scatter of its pairs' log ratios.
struct TPlanCell {
  double FSecondsPerPair;
  double FScatter;
};

// In the order of the recorded pairs: Draw (copy), Draw alpha, Draw alpha (MMX), Fill
// MMX, Fill SSE at 256x256, then Draw (copy), Draw alpha, Draw alpha (MMX) at 800x600.
const TPlanCell PlanCells[] = {{0.046, 0.025}, {0.6, 0.0085}, {0.5, 0.0085}, {0.046, 0.025},
                               {0.046, 0.025}, {0.28, 0.025}, {2.6, 0.0045}, {2.2, 0.0045}};

// The cell whose pairs follow each other where only one does: the costliest, which
// settles within few pairs, where its own correlation cannot be seen.
constexpr int LoneCorrelatedCell = 6;

// How a simulated cell's pair log ratios are drawn.
enum class TDraw {
  Normal,
  // Student's t with 3 degrees of freedom, scaled to the scatter's standard deviation.
  HeavyTails,
  // Normal, and a speed step of 20% now and then that slows one program for a few pairs
  // running, or that falls between the two starts of single pairs (both programs
  // slowed, the pairs it splits moved).
  StepInOne,
  StepInBoth,
  // Normal, each pair correlated with the one before (a first-order autoregression), in
  // every cell or in LoneCorrelatedCell only.
  Correlated,
  CorrelatedInOne,
  // The recorded pairs of identical programs, in blocks of neighbours.
  Recorded,
};

struct TScenario {
  const char* FName;
  TDraw FDraw;
  // The standard deviation of a pair's log ratio; 0: each cell's own (PlanCells).
  double FScatter;
  double FCorrelation;
  int FCells;
};

// A stopping rule as a whole: the first round, how rounds share their time, the
// mixture's precision and how correlation is taken.
struct TStopRule {
  const char* FName;
  int FFirstRound;
  // By the cells' costs and needs (PairsThisRound); otherwise 2 pairs to every open cell.
  bool FByCost;
  TLookContext FContext;
  // The verdicts before said "same" of an interval within 1 +- the min effect even when
  // it lay clear of 1; a direction was claimed only outside it.
  bool FSameFirst;
};

const TStopRule NewRule{"now", DefaultFirstRound, true, {}, false};
const TStopRule EarlierRule{"before", 8, false, {{}, -1.0, TCorrelationRule::CellMargin, 1.0}, true};

// What one simulated comparison gave: a false call among its cells (a direction claimed
// when a cell settled or at the end), whether every cell ended "same", and the child
// seconds until every cell settled (or the limit).
struct TOutcome {
  bool FFalseCall = false;
  bool FAllSame = false;
  bool FAnySame = false;
  double FSeconds = 0.0;
};

// Child seconds a comparison may take: --max-time 120; and the engine's bound on a
// cell's pairs, which ends a comparison without a time limit.
constexpr double LimitSeconds = 120.0;
constexpr double NoLimit = 1e9;
constexpr int MaxPairs = 1000;

class TPairSource {
public:
  TPairSource(const TScenario& Scenario, const std::vector<std::vector<double>>& Recorded, double Limit,
              std::mt19937_64& Random)
      : FScenario(Scenario), FRecorded(Recorded), FLimit(Limit), FRandom(Random) {}

  // Cell Cell's pairs, as many as a comparison may take.
  std::vector<double> Draw(int Cell) {
    const TPlanCell& Plan = PlanCells[Cell % 8];
    const double Scatter = FScenario.FScatter > 0.0 ? FScenario.FScatter : Plan.FScatter;
    const int Most = static_cast<int>(std::min<double>(MaxPairs, FLimit / Plan.FSecondsPerPair + 64));
    std::vector<double> Pairs(static_cast<std::size_t>(Most));
    std::normal_distribution<double> Normal(0.0, 1.0);
    std::student_t_distribution<double> Student(3.0);
    std::bernoulli_distribution Sign(0.5);
    const double Step = std::log(1.2);
    switch (FScenario.FDraw) {
      case TDraw::Normal:
        for (double& Pair : Pairs) Pair = Scatter * Normal(FRandom);
        break;
      case TDraw::HeavyTails:
        for (double& Pair : Pairs) Pair = Scatter * Student(FRandom) / std::sqrt(3.0);
        break;
      case TDraw::StepInOne: {
        // A step begins at a pair with a chance of 1 in 50 and lasts 1 to 4 pairs.
        std::bernoulli_distribution Begins(0.02);
        std::uniform_int_distribution<int> Lasts(1, 4);
        int Left = 0;
        double Shift = 0.0;
        for (double& Pair : Pairs) {
          if (Left == 0 && Begins(FRandom)) {
            Left = Lasts(FRandom);
            Shift = Sign(FRandom) ? Step : -Step;
          }
          Pair = Scatter * Normal(FRandom) + (Left > 0 ? Shift : 0.0);
          Left = std::max(0, Left - 1);
        }
        break;
      }
      case TDraw::StepInBoth: {
        std::bernoulli_distribution Splits(0.04);
        for (double& Pair : Pairs) Pair = Scatter * Normal(FRandom) + (Splits(FRandom) ? (Sign(FRandom) ? Step : -Step) : 0.0);
        break;
      }
      case TDraw::Correlated:
      case TDraw::CorrelatedInOne: {
        const double Rho = FScenario.FDraw == TDraw::Correlated || Cell == LoneCorrelatedCell ? FScenario.FCorrelation : 0.0;
        double Previous = Normal(FRandom);
        for (double& Pair : Pairs) {
          Pair = Scatter * Previous;
          Previous = Rho * Previous + std::sqrt(1.0 - Rho * Rho) * Normal(FRandom);
        }
        break;
      }
      case TDraw::Recorded: {
        // Each group of 8 cells draws its own repetitions, every cell of it the same ones.
        if (Cell % 8 == 0) FDrawn = DrawRepetitions(FRecorded.front().size(), MaxPairs, FRandom);
        const std::vector<double>& Source = FRecorded[static_cast<std::size_t>(Cell % 8)];
        for (std::size_t I = 0; I < Pairs.size(); ++I)
          Pairs[I] = (FDrawn[I].FSwapped ? -1.0 : 1.0) * Source[FDrawn[I].FRepetition];
        break;
      }
    }
    return Pairs;
  }

private:
  const TScenario& FScenario;
  const std::vector<std::vector<double>>& FRecorded;
  double FLimit;
  std::mt19937_64& FRandom;
  std::vector<TDrawnPair> FDrawn;
};

bool ClaimsDirection(const TStopRule& Rule, const TRatioEstimate& Estimate, double MinEffect) {
  if (!Rule.FSameFirst) return HasDirection(Estimate.FVerdict);
  const bool Within = Estimate.FLow >= 1.0 - MinEffect && Estimate.FHigh <= 1.0 + MinEffect;
  return HasDirection(Estimate.FVerdict) && !Within;
}

// One comparison of identical programs (plus Shift on the log scale in every cell),
// as the engine runs it under Rule.
TOutcome SimulateComparison(const TScenario& Scenario, const TStopRule& Rule, double Shift, double Limit,
                            const std::vector<std::vector<double>>& Recorded, std::mt19937_64& Random) {
  const int Cells = Scenario.FCells;
  TVerdictRule Verdicts;
  Verdicts.FCells = Cells;
  const TLookPlan Plan{Rule.FFirstRound, 2, MaxPairs};
  TPairSource Source(Scenario, Recorded, Limit, Random);
  std::vector<std::vector<double>> Drawn;
  for (int Cell = 0; Cell < Cells; ++Cell) {
    Drawn.push_back(Source.Draw(Cell));
    for (double& Pair : Drawn.back()) Pair += Shift;
  }
  std::vector<int> Held(static_cast<std::size_t>(Cells), 0);
  std::vector<int> Count(static_cast<std::size_t>(Cells), Rule.FFirstRound);
  std::vector<bool> Open(static_cast<std::size_t>(Cells), true);
  std::vector<TLagSums> Sums(static_cast<std::size_t>(Cells));
  // A cell that settled is judged again as its look took the comparison's correlation.
  std::vector<double> SettledWith(static_cast<std::size_t>(Cells), -1.0);
  TOutcome Outcome;
  const auto Pairs = [&](int Cell) {
    const std::vector<double>& All = Drawn[static_cast<std::size_t>(Cell)];
    return std::vector<double>(All.begin(), All.begin() + Held[static_cast<std::size_t>(Cell)]);
  };
  const auto Context = [&]() {
    TLookContext Pooled = Rule.FContext;
    for (const TLagSums& Cell : Sums) Pooled.FRun.Pool(Cell);
    return Pooled;
  };
  for (;;) {
    // The round, each open cell its pairs; it is begun only if it fits the limit.
    double RoundSeconds = 0.0;
    for (int Cell = 0; Cell < Cells; ++Cell)
      if (Open[static_cast<std::size_t>(Cell)])
        RoundSeconds += Count[static_cast<std::size_t>(Cell)] * PlanCells[Cell % 8].FSecondsPerPair;
    if (Outcome.FSeconds > 0.0 && Outcome.FSeconds + RoundSeconds > Limit) break;
    Outcome.FSeconds += RoundSeconds;
    bool Grew = false;
    for (int Cell = 0; Cell < Cells; ++Cell) {
      const auto At = static_cast<std::size_t>(Cell);
      if (!Open[At]) continue;
      const int Room = static_cast<int>(Drawn[At].size()) - Held[At];
      Held[At] += std::min(Count[At], Room);
      Grew = Grew || std::min(Count[At], Room) > 0;
      Sums[At] = KeepPairs(Pairs(Cell)).FSums;
    }
    if (!Grew) break;
    const TLookContext Now = Context();
    std::vector<TOpenCell> Next;
    std::vector<int> Which;
    for (int Cell = 0; Cell < Cells; ++Cell) {
      const auto At = static_cast<std::size_t>(Cell);
      if (!Open[At]) continue;
      const TSequentialLook Look = LookAtCell(Pairs(Cell), Plan, Verdicts, Now);
      if (Look.FEstimate.FVerdict != TVerdict::NoClearDifference) {
        Open[At] = false;
        SettledWith[At] = RunCorrelation(Now);
        Outcome.FFalseCall = Outcome.FFalseCall || ClaimsDirection(Rule, Look.FEstimate, Verdicts.FMinEffect);
        continue;
      }
      Next.push_back({PlanCells[Cell % 8].FSecondsPerPair, Held[At], Look.FPairsToSettle});
      Which.push_back(Cell);
    }
    if (Which.empty()) break;
    std::vector<int> Counts = PairsThisRound(Next, 2, MaxPairs);

    if (!Rule.FByCost) std::fill(Counts.begin(), Counts.end(), 2);
    for (std::size_t I = 0; I < Which.size(); ++I) Count[static_cast<std::size_t>(Which[I])] = Counts[I];
  }
  // The end judges every cell again: a settled one as it settled, the others with the
  // whole comparison's pairs.
  Outcome.FAllSame = true;
  for (int Cell = 0; Cell < Cells; ++Cell) {
    TLookContext End = Context();
    End.FRunTaken = SettledWith[static_cast<std::size_t>(Cell)];
    const TRatioEstimate Estimate = LookAtCell(Pairs(Cell), Plan, Verdicts, End).FEstimate;
    Outcome.FFalseCall = Outcome.FFalseCall || ClaimsDirection(Rule, Estimate, Verdicts.FMinEffect);
    Outcome.FAllSame = Outcome.FAllSame && Estimate.FVerdict == TVerdict::Same;
    Outcome.FAnySame = Outcome.FAnySame || Estimate.FVerdict == TVerdict::Same;
  }
  return Outcome;
}

// Many comparisons of one scenario under one rule.
struct TTally {
  int FComparisons = 0;
  int FFalseCalls = 0;
  int FAllSame = 0;
  std::vector<double> FSeconds;
  double MedianSeconds() const { return Median(FSeconds); }
};

TTally Simulate(const TScenario& Scenario, const TStopRule& Rule, double Shift, int Comparisons,
                const std::vector<std::vector<double>>& Recorded, unsigned Seed, double Limit = LimitSeconds) {
  std::mt19937_64 Random(Seed);
  TTally Tally;
  for (int Comparison = 0; Comparison < Comparisons; ++Comparison) {
    const TOutcome Outcome = SimulateComparison(Scenario, Rule, Shift, Limit, Recorded, Random);
    ++Tally.FComparisons;
    Tally.FFalseCalls += Outcome.FFalseCall ? 1 : 0;
    Tally.FAllSame += Outcome.FAllSame ? 1 : 0;
    Tally.FSeconds.push_back(Outcome.FSeconds);
  }
  return Tally;
}

TEST(SequentialSimulation, FixtureHoldsSeveralCellsOfMeasuredPairs) {
  const TRecorded Recorded = ReadRecorded();
  ASSERT_EQ(Recorded.FNames.size(), std::size(PlanCells));
  ASSERT_GE(Recorded.FLogs.front().size() * Recorded.FNames.size(), 200u);
  // Steps are in it: pairs far out beyond the cell's own scatter.
  int Stepped = 0;
  for (const auto& Logs : Recorded.FLogs) Stepped += static_cast<int>(StepSetAside(Logs).size());
  EXPECT_GT(Stepped, 0);
}

// Identical programs: the upper 95% bound of the chance of any false call stays within
// the family's 5% for the rule now, in every scenario, within --max-time 120 and, in the
// scenarios that matter most, without a time limit (each cell up to the engine's 1000
// pairs). The rule before is printed beside it within 120 s, and is held to fail where
// neighbours follow each other and it may look to the end of its plan (16 cells: 9%
// of 300 comparisons; 5% with 8).
TEST(SequentialSimulation, FamilyFalseCallsStayWithinTheFamilyError) {
  const auto Recorded = Centred(ReadRecorded());
  const struct {
    TScenario FScenario;
    // Also simulated without a time limit (the slow part of this test: cells of 20%
    // scatter run to the bound); and the rule before is known to fail here given the
    // looks of its whole plan.
    bool FNoLimit;
    bool FEarlierFails;
  } Cases[] = {
      {{"normal 1%", TDraw::Normal, 0.01, 0.0, 8}, false, false},
      {{"normal 3%", TDraw::Normal, 0.03, 0.0, 8}, true, false},
      {{"normal 10%", TDraw::Normal, 0.10, 0.0, 8}, false, false},
      {{"normal 20%", TDraw::Normal, 0.20, 0.0, 8}, false, false},
      {{"t3, own scatter", TDraw::HeavyTails, 0.0, 0.0, 8}, true, false},
      {{"step in one", TDraw::StepInOne, 0.0, 0.0, 8}, true, false},
      {{"step in both", TDraw::StepInBoth, 0.0, 0.0, 8}, false, false},
      {{"lag-1 0.3, all", TDraw::Correlated, 0.0, 0.3, 8}, false, false},
      {{"lag-1 0.6, all", TDraw::Correlated, 0.0, 0.6, 8}, true, false},
      {{"lag-1 0.3, one", TDraw::CorrelatedInOne, 0.0, 0.3, 8}, false, false},
      {{"lag-1 0.6, one", TDraw::CorrelatedInOne, 0.0, 0.6, 8}, true, false},
      {{"recorded", TDraw::Recorded, 0.0, 0.0, 8}, true, false},
      {{"normal 3%", TDraw::Normal, 0.03, 0.0, 16}, false, false},
      {{"normal 20%", TDraw::Normal, 0.20, 0.0, 16}, false, false},
      {{"t3, own scatter", TDraw::HeavyTails, 0.0, 0.0, 16}, false, false},
      {{"step in one", TDraw::StepInOne, 0.0, 0.0, 16}, false, false},
      {{"lag-1 0.6, all", TDraw::Correlated, 0.0, 0.6, 16}, true, true},
      {{"lag-1 0.6, one", TDraw::CorrelatedInOne, 0.0, 0.6, 16}, false, false},
      {{"recorded", TDraw::Recorded, 0.0, 0.0, 16}, false, false},
  };
  unsigned Seed = 1;
  std::printf("scenario          cells  false calls now, 120 s (95%% bound)  median s | before, 120 s  median s "
              "| now, no limit (95%% bound)\n");
  for (const auto& Case : Cases) {
    const TScenario& Scenario = Case.FScenario;
    SCOPED_TRACE(std::string(Scenario.FName) + ", " + std::to_string(Scenario.FCells) + " cells");
    const TTally Now = Simulate(Scenario, NewRule, 0.0, 2000, Recorded, ++Seed);
    const TTally Before = Simulate(Scenario, EarlierRule, 0.0, 200, Recorded, ++Seed);
    std::printf("%-16s  %5d  %5.2f%% (%5.2f%%)  %8.1f | %5.2f%%  %8.1f", Scenario.FName, Scenario.FCells,
                100.0 * Now.FFalseCalls / Now.FComparisons, 100.0 * RateHigh(Now.FFalseCalls, Now.FComparisons),
                Now.MedianSeconds(), 100.0 * Before.FFalseCalls / Before.FComparisons, Before.MedianSeconds());
    EXPECT_LE(RateHigh(Now.FFalseCalls, Now.FComparisons), FamilyError);
    if (Case.FNoLimit) {
      const TTally Long = Simulate(Scenario, NewRule, 0.0, 600, Recorded, ++Seed, NoLimit);
      std::printf(" | %5.2f%% (%5.2f%%)", 100.0 * Long.FFalseCalls / Long.FComparisons,
                  100.0 * RateHigh(Long.FFalseCalls, Long.FComparisons));
      EXPECT_LE(RateHigh(Long.FFalseCalls, Long.FComparisons), FamilyError);
    }
    if (Case.FEarlierFails) {
      const TTally Unlimited = Simulate(Scenario, EarlierRule, 0.0, 300, Recorded, ++Seed, NoLimit);
      std::printf(" | before, no limit: %5.2f%% (at least %5.2f%%)",
                  100.0 * Unlimited.FFalseCalls / Unlimited.FComparisons,
                  100.0 * RateLow(Unlimited.FFalseCalls, Unlimited.FComparisons));
      EXPECT_GT(RateLow(Unlimited.FFalseCalls, Unlimited.FComparisons), FamilyError);
    }
    std::printf("\n");
  }
}

// A true difference of exactly the min effect, either way, in every cell: "same" claims
// the difference is under it, so a comparison that says "same" of any cell is wrong;
// the upper 95% bound of that chance stays within 5%.
TEST(SequentialSimulation, SameForTheMinEffectStaysWithinTheFamilyError) {
  const auto Recorded = Centred(ReadRecorded());
  unsigned Seed = 100;
  for (const TScenario& Scenario : {TScenario{"normal, own scatter", TDraw::Normal, 0.0, 0.0, 8},
                                    TScenario{"normal 3%", TDraw::Normal, 0.03, 0.0, 8},
                                    TScenario{"t3, own scatter", TDraw::HeavyTails, 0.0, 0.0, 8}})
    for (const double Shift : {std::log1p(DefaultMinEffect), -std::log1p(DefaultMinEffect)}) {
      SCOPED_TRACE(std::string(Scenario.FName) + (Shift > 0 ? " slower" : " faster"));
      std::mt19937_64 Random(++Seed);
      int Same = 0;
      constexpr int Comparisons = 800;
      for (int I = 0; I < Comparisons; ++I)
        Same += SimulateComparison(Scenario, NewRule, Shift, LimitSeconds, Recorded, Random).FAnySame ? 1 : 0;
      std::printf("%-20s at %+.0f%%: same in %d of %d comparisons\n", Scenario.FName, 100 * std::expm1(Shift), Same,
                  Comparisons);
      EXPECT_LE(RateHigh(Same, Comparisons), FamilyError);
    }
}

// The child seconds to a verdict at known differences in every cell, on the cells'
// own scatter, and how often the verdict is the right direction: printed for the
// record, the rule now against the rule before; checked only for sense.
TEST(SequentialSimulation, SecondsToAVerdictAtKnownDifferences) {
  const auto Recorded = Centred(ReadRecorded());
  const TScenario Own{"own scatter", TDraw::Normal, 0.0, 0.0, 8};
  unsigned Seed = 200;
  std::printf("difference  median s now  median s before\n");
  for (const double Difference : {0.0, 0.02, 0.03, 0.06, 0.10}) {
    const TTally Now = Simulate(Own, NewRule, std::log1p(Difference), 300, Recorded, ++Seed);
    const TTally Before = Simulate(Own, EarlierRule, std::log1p(Difference), 200, Recorded, ++Seed);
    std::printf("%9.0f%%  %12.1f  %15.1f\n", 100 * Difference, Now.MedianSeconds(), Before.MedianSeconds());
    EXPECT_LE(Now.MedianSeconds(), Before.MedianSeconds() + 1.0) << Difference;
  }
}

}  // namespace
