// Summarize: the run's figures, ranges, comparisons and warnings, worked out once.
#include "run_summary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "drift_guard.h"
#include "run_engine.h"
#include "run_plan.h"
#include "start_index.h"

const TCellSummary* TRunSummary::Cell(int Test, int Mode) const {
  const auto Found = FCellIndex.find({Test, Mode});
  return Found == FCellIndex.end() ? nullptr : &FCells[Found->second];
}

int AllocatorFamilySize(const std::vector<TRunTest>& Tests) {
  TRunRecord Plan;
  Plan.FTests = Tests;
  int Cells = 0;
  for (const TCellPair& Cell : PairCells(Plan)) Cells += Cell.FBaseTest >= 0 && Cell.FOtherTest >= 0 ? 1 : 0;
  return Cells;
}

int FixedPlanAllocatorFamily() { return AllocatorFamilySize(MakeTestPlan(false)); }

namespace {

double FillrateOf(const TRunTest& Plan, double Seconds) {
  return ResultFigures(Seconds, Plan.FWidth, Plan.FHeight, Plan.FCount).FFillrate;
}

std::optional<TValueRange> RangeOf(const std::vector<double>& Values) {
  if (Values.size() < 2) return std::nullopt;
  const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
  return TValueRange{*Low, *High};
}

TCellSummary SummarizeCell(const TRunRecord& Record, const TStartIndex& Starts, const std::string& Needs, int Test,
                           int Mode) {
  TCellSummary Cell;
  Cell.FTest = Test;
  Cell.FMode = Mode;
  Cell.FNeeds = Needs;
  const TRunTest& Plan = TestOf(Record, Test);
  std::vector<double> Seconds, CpuSeconds, RunFillrates;
  // Only the range of the samples' fill rates is shown: a file read back may hold
  // millions of samples, and no list of them is made.
  TValueRange SampleRange{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  int Samples = 0;
  const TStartRecord* Single = nullptr;
  for (const TStartRecord* Start : Starts.Of(Test, Mode)) {
    if (Start->FHaveResult) Single = Start;
    if (!Start->FSeconds) continue;
    if (const std::optional<double> Cpu = ClockSeconds(*Start, TClock::Processor)) CpuSeconds.push_back(*Cpu);
    Seconds.push_back(PreciseSeconds(Start->FSeconds.value_or(0.0), Start->FSamples));
    if (*Start->FSeconds > 0.0) RunFillrates.push_back(FillrateOf(Plan, Seconds.back()));
    for (const double Sample : Start->FSamples) {
      if (!(Sample > 0.0)) continue;
      const double Fillrate = FillrateOf(Plan, Sample);
      SampleRange.FLow = std::min(SampleRange.FLow, Fillrate);
      SampleRange.FHigh = std::max(SampleRange.FHigh, Fillrate);
      ++Samples;
    }
  }
  Cell.FRuns = static_cast<int>(Seconds.size());
  if (!CpuSeconds.empty() && CpuSeconds.size() == Seconds.size()) Cell.FMedianCpuSeconds = Median(CpuSeconds);
  Cell.FSampleCount = Samples;
  Cell.FRunFillrates = RangeOf(RunFillrates);
  if (Samples >= 2) Cell.FSampleFillrates = SampleRange;
  if (Record.FRepeat <= 1) {
    // A single run shows the child's own texts, even one whose seconds ended the run.
    if (Single == nullptr) return Cell;
    Cell.FHave = true;
    Cell.FSeconds = Single->FSecondsText;
    Cell.FBps = Single->FBpsText;
    Cell.FFillrate = Single->FFillrateText;
  } else {
    if (Seconds.empty()) return Cell;
    Cell.FHave = true;
    const TResultTexts Texts = ResultTexts(Median(Seconds), Plan.FWidth, Plan.FHeight, Plan.FCount);
    Cell.FSeconds = Texts.FSeconds;
    Cell.FBps = Texts.FBps;
    Cell.FFillrate = Texts.FFillrate;
    Cell.FDisagree = CoefficientOfVariation(Seconds) > DisagreeingVariation;
  }
  if (!Seconds.empty()) {
    Cell.FMedianSeconds = Median(Seconds);
    Cell.FFillrateValue = FillrateOf(Plan, Cell.FMedianSeconds);
  }
  return Cell;
}

// A cell of a comparison of Test and Mode, as the plan has it.
TComparisonCell ComparedCell(const TRunRecord& Record, int Test, int Mode) {
  const TRunTest& Plan = TestOf(Record, Test);
  TComparisonCell Cell;
  Cell.FTest = Test;
  Cell.FMode = Mode;
  Cell.FAllocator = Plan.FAllocator;
  Cell.FWidth = Plan.FWidth;
  Cell.FHeight = Plan.FHeight;
  Cell.FCount = Plan.FCount;
  return Cell;
}

// A cell of a comparison: what the answer needs beyond its verdict, its pairs' log
// ratios, how they scatter (their standard deviation; NaN below two pairs) and the
// seconds one pair of starts took.
struct TCellCost {
  std::vector<double> FLogRatios;
  double FScatter = std::nan("");
  double FSecondsPerPair = 0.0;
};

TCellCost CostOf(const TRepetitionPairs& Pairs,
                 std::initializer_list<std::reference_wrapper<const std::vector<const TStartRecord*>>> Sides) {
  TCellCost Cost;
  std::vector<double>& LogRatios = Cost.FLogRatios;
  for (std::size_t I = 0; I < Pairs.FFirst.size(); ++I)
    if (Pairs.FFirst[I] > 0.0 && Pairs.FSecond[I] > 0.0) LogRatios.push_back(std::log(Pairs.FSecond[I] / Pairs.FFirst[I]));
  // The scatter of the pairs a verdict uses: those caught by a speed step are set aside.
  const std::vector<double> Kept = KeepPairs(LogRatios).FKept;
  if (Kept.size() >= 2) {
    double Mean = 0.0, Variance = 0.0;
    MeanAndVariance(Kept, Mean, Variance);
    Cost.FScatter = std::sqrt(Variance);
  }
  double Seconds = 0.0;
  for (const std::vector<const TStartRecord*>& Side : Sides)
    for (const TStartRecord* Start : Side) Seconds += std::max(0.0, Start->FOutcome.FWallSeconds);
  if (!Pairs.FFirst.empty()) Cost.FSecondsPerPair = Seconds / static_cast<double>(Pairs.FFirst.size());
  return Cost;
}

// The round after which the cell pair holding Test's Mode left a comparison in rounds.
int LastRound(const TRunRecord& Record, int Test, int Mode) {
  for (const TCellRounds& Rounds : Record.FCellRounds)
    if (Rounds.FCell.FMode == Mode && (Rounds.FCell.FBaseTest == Test || Rounds.FCell.FOtherTest == Test))
      return Rounds.FRounds;
  return Record.FRounds;
}

// The comparison's correlation as the look that settled the cell pair holding Test's
// Mode took it; negative where none is kept.
double SettledRunCorrelation(const TRunRecord& Record, int Test, int Mode) {
  for (const TCellRounds& Rounds : Record.FCellRounds)
    if (Rounds.FCell.FMode == Mode && (Rounds.FCell.FBaseTest == Test || Rounds.FCell.FOtherTest == Test))
      return Rounds.FSettled ? Rounds.FRunCorrelation : -1.0;
  return -1.0;
}

// The looks a comparison in rounds had, by the plan its record keeps: its first round's
// pairs, then the repetitions per round it ran with up to its bound, or past it as far
// as a cell went. A file that predates the plan's keys is read with the plan of then,
// never with today's defaults, so that a change of them does not judge an old run anew.
TLookPlan RoundsLookPlan(const TRunRecord& Record) {
  TLookPlan Plan;
  Plan.FFirstPairs = std::max(Record.FRepeat, 1);
  Plan.FPairsPerRound = std::max(Record.FRoundRepetitions, 1);
  Plan.FMaxPairs = std::max(Record.FMaxRepetitions, Plan.FFirstPairs);
  for (const TCellRounds& Rounds : Record.FCellRounds) Plan.FMaxPairs = std::max(Plan.FMaxPairs, Rounds.FRepetitions);
  return Plan;
}

// A run in rounds is judged by the sequential rule at each cell's last look; any other
// by the paired rule at its one look.
void Judge(const TRunRecord& Record, TComparison& Comparison, const std::vector<TRepetitionPairs>& Pairs) {
  if (Record.FRounds <= 0) {
    JudgePaired(Comparison, Pairs);
    return;
  }
  std::vector<int> Looks;
  std::vector<double> RunTaken;
  for (const TComparisonCell& Cell : Comparison.FCells) {
    Looks.push_back(LastRound(Record, Cell.FTest, Cell.FMode));
    // The rounds kept the correlation of the comparison they were run for.
    const bool Asked = Comparison.FKind != TComparisonKind::Allocators || Record.FAgainstDir.empty();
    RunTaken.push_back(Asked ? SettledRunCorrelation(Record, Cell.FTest, Cell.FMode) : -1.0);
  }
  JudgeSequential(Comparison, Pairs, Looks, RoundsLookPlan(Record), RunTaken);
}

// On processor time, each cell whose pairs give a wall-clock ratio outside its interval
// keeps that ratio: the pairs the verdict used, on the other clock.
void MarkOtherClock(TComparison& Comparison, const std::vector<TRepetitionPairs>& WallPairs) {
  if (Comparison.FClock != TClock::Processor) return;
  for (std::size_t I = 0; I < Comparison.FCells.size() && I < WallPairs.size(); ++I) {
    TComparisonCell& Cell = Comparison.FCells[I];
    const TRatioEstimate& Estimate = Cell.FEstimate;
    if (!std::isfinite(Estimate.FLow) || !std::isfinite(Estimate.FHigh)) continue;
    std::set<int> SetAside;
    for (const auto& [Repetition, Ratio] : Cell.FSetAside) SetAside.insert(Repetition);
    const TRepetitionPairs& Wall = WallPairs[I];
    double Sum = 0.0;
    int Count = 0;
    for (std::size_t J = 0; J < Wall.FFirst.size(); ++J)
      if (Wall.FFirst[J] > 0.0 && Wall.FSecond[J] > 0.0 && !SetAside.contains(Wall.FRepetitions[J])) {
        Sum += std::log(Wall.FSecond[J] / Wall.FFirst[J]);
        ++Count;
      }
    if (Count == 0) continue;
    const double Ratio = std::exp(Sum / Count);
    if (Ratio < Estimate.FLow || Ratio > Estimate.FHigh) Cell.FWallRatio = Ratio;
  }
}

// FastMM over Default in every cell both ran, their runs paired by repetition: Default's
// run r and FastMM's run r ran side by side.
TComparison CompareAllocators(const TRunRecord& Record, const std::vector<TCellPair>& Cells, const TStartIndex& Starts,
                              double MinEffect, TClock Clock, std::vector<TCellCost>& Costs) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Allocators;
  Comparison.FRule.FMinEffect = MinEffect;
  Comparison.FSetsExitStatus = false;
  ChooseClock(Comparison, Clock, UsableClock(TClock::Processor, {&Record.FStarts}) == TClock::Processor);
  std::vector<TRepetitionPairs> Pairs, WallPairs;
  for (const TCellPair& Pair : Cells) {
    if (Pair.FBaseTest < 0 || Pair.FOtherTest < 0) continue;
    TRepetitionPairs Paired = PairByRepetition(Starts.SecondsByRepetition(Pair.FBaseTest, Pair.FMode, Comparison.FClock),
                                               Starts.SecondsByRepetition(Pair.FOtherTest, Pair.FMode, Comparison.FClock));
    if (Paired.FFirst.empty()) continue;
    WallPairs.push_back(PairByRepetition(Starts.SecondsByRepetition(Pair.FBaseTest, Pair.FMode),
                                         Starts.SecondsByRepetition(Pair.FOtherTest, Pair.FMode)));
    TComparisonCell Cell = ComparedCell(Record, Pair.FBaseTest, Pair.FMode);
    Cell.FOtherTest = Pair.FOtherTest;
    Cell.FAllocator.clear();
    Comparison.FCells.push_back(std::move(Cell));
    Costs.push_back(CostOf(Paired, {Starts.Of(Pair.FBaseTest, Pair.FMode), Starts.Of(Pair.FOtherTest, Pair.FMode)}));
    Pairs.push_back(std::move(Paired));
  }
  Judge(Record, Comparison, Pairs);
  MarkOtherClock(Comparison, WallPairs);
  return Comparison;
}

// The kernel code the starts of a cell report; none when no start does, or when they
// disagree (the build's file was replaced during the run).
std::optional<TKernelCode> CellCode(const std::vector<const TStartRecord*>& Starts) {
  std::optional<TKernelCode> Code;
  for (const TStartRecord* Start : Starts) {
    if (!Start->FCode) continue;
    if (Code && !(*Code == *Start->FCode)) return std::nullopt;
    Code = Start->FCode;
  }
  return Code;
}

// A called cell whose kernel is the same code in both builds moved, it did not change.
void MarkMovedCode(TComparison& Comparison, const TStartIndex& This, const TStartIndex& Other) {
  for (TComparisonCell& Cell : Comparison.FCells) {
    switch (Cell.FEstimate.FVerdict) {
      case TVerdict::Faster:
      case TVerdict::Slower:
      case TVerdict::SlightlyFaster:
      case TVerdict::SlightlySlower:
      case TVerdict::FasterUnsized:
      case TVerdict::SlowerUnsized: break;
      case TVerdict::Same:
      case TVerdict::NoClearDifference: continue;
    }
    const std::optional<TKernelCode> Mine = CellCode(This.Of(Cell.FTest, Cell.FMode));
    const std::optional<TKernelCode> Theirs = CellCode(Other.Of(Cell.FTest, Cell.FMode));
    if (Mine && Theirs && Mine->FFingerprint == Theirs->FFingerprint && Mine->FBytes == Theirs->FBytes)
      Cell.FMovedCode = std::make_pair(Theirs->FStart, Mine->FStart);
  }
}

// This build over the other in every cell both ran, paired by repetition.
TComparison CompareBuilds(const TRunRecord& Record, const TStartIndex& Starts, double MinEffect, TClock Clock,
                          std::vector<TCellCost>& Costs) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Build;
  Comparison.FSource = Record.FAgainstDir;
  Comparison.FRule.FMinEffect = MinEffect;
  ChooseClock(Comparison, Clock,
              UsableClock(TClock::Processor, {&Record.FStarts, &Record.FAgainstStarts}) == TClock::Processor);
  const TStartIndex Others(Record.FAgainstStarts);
  std::vector<TRepetitionPairs> Pairs, WallPairs;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test)
    for (const int Mode : Record.FTests[Test].FModes) {
      const int TestIndex = static_cast<int>(Test);
      TRepetitionPairs Paired = PairByRepetition(Others.SecondsByRepetition(TestIndex, Mode, Comparison.FClock),
                                                 Starts.SecondsByRepetition(TestIndex, Mode, Comparison.FClock));
      if (Paired.FFirst.empty()) continue;
      WallPairs.push_back(
          PairByRepetition(Others.SecondsByRepetition(TestIndex, Mode), Starts.SecondsByRepetition(TestIndex, Mode)));
      Comparison.FCells.push_back(ComparedCell(Record, TestIndex, Mode));
      Costs.push_back(CostOf(Paired, {Starts.Of(TestIndex, Mode), Others.Of(TestIndex, Mode)}));
      Pairs.push_back(std::move(Paired));
    }
  Judge(Record, Comparison, Pairs);
  MarkOtherClock(Comparison, WallPairs);
  MarkMovedCode(Comparison, Starts, Others);
  return Comparison;
}

// Where Start is in the record's starts.
int StartIndexOf(const TRunRecord& Record, const TStartRecord* Start) {
  return static_cast<int>(Start - Record.FStarts.data());
}

std::vector<int> SilentStarts(const TRunRecord& Record) {
  std::vector<int> Starts;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FOutcome.FStarted && Start.FOutput.empty()) Starts.push_back(StartIndexOf(Record, &Start));
  return Starts;
}

// The starts of both allocators in one cell, in run order.
std::vector<const TStartRecord*> StartsOfPair(const TStartIndex& Index, const TCellPair& Cell) {
  std::vector<const TStartRecord*> Starts;
  for (const int Test : {Cell.FBaseTest, Cell.FOtherTest}) {
    if (Test < 0) continue;
    const std::vector<const TStartRecord*>& Of = Index.Of(Test, Cell.FMode);
    Starts.insert(Starts.end(), Of.begin(), Of.end());
  }
  std::sort(Starts.begin(), Starts.end());
  return Starts;
}

// Within a cell where some start gave a checksum, every start with a result must.
std::vector<int> ChecksumGaps(const TRunRecord& Record, const std::vector<TCellPair>& Pairs,
                              const TStartIndex& Index) {
  std::vector<int> Gaps;
  for (const TCellPair& Cell : Pairs) {
    const std::vector<const TStartRecord*> Starts = StartsOfPair(Index, Cell);
    bool AnySum = false;
    for (const TStartRecord* Start : Starts) AnySum = AnySum || Start->FChecksum;
    if (!AnySum) continue;
    for (const TStartRecord* Start : Starts)
      if (Start->FHaveResult && !Start->FChecksum) Gaps.push_back(StartIndexOf(Record, Start));
  }
  return Gaps;
}

// A seconds text is read by its digits and its first decimal mark alone: "1e308"
// reads as 1308, "-5.0" as 5. Such a text is told, not refused.
std::vector<TRunWarning> OddSecondsTexts(const TRunRecord& Record) {
  std::vector<TRunWarning> Warnings;
  for (const TStartRecord& Start : Record.FStarts) {
    if (!Start.FHaveResult || !Start.FSeconds) continue;
    int Marks = 0;
    bool Odd = false;
    for (const char C : Start.FSecondsText) {
      if (C == '.' || C == ',') ++Marks;
      else if (C < '0' || C > '9') Odd = true;
    }
    if (Odd || Marks > 1)
      Warnings.push_back(
          {.FKind = TWarningKind::OddSeconds, .FStart = StartIndexOf(Record, &Start), .FValue = *Start.FSeconds});
  }
  return Warnings;
}

std::vector<std::pair<std::string, std::string>> StartFailures(const TRunRecord& Record) {
  std::vector<std::pair<std::string, std::string>> Failures;
  for (const std::vector<TStartRecord>* Starts : {&Record.FStarts, &Record.FAgainstStarts})
    for (const TStartRecord& Start : *Starts) {
      if (Start.FOutcome.FStarted) continue;
      const std::pair<std::string, std::string> Failure{Start.FCommand.FProgram, Start.FOutcome.FStartError};
      if (std::find(Failures.begin(), Failures.end(), Failure) == Failures.end()) Failures.push_back(Failure);
    }
  return Failures;
}

std::vector<TChecksumMismatch> ChecksumMismatches(const TRunRecord& Record, const std::vector<TCellPair>& Pairs,
                                                  const TStartIndex& Index) {
  std::vector<TChecksumMismatch> Mismatches;
  for (const TCellPair& Cell : Pairs) {
    std::map<uint32_t, std::vector<std::string>> Sums;
    for (const TStartRecord* Start : StartsOfPair(Index, Cell))
      if (Start->FChecksum) {
        std::vector<std::string>& Allocators = Sums[*Start->FChecksum];
        const std::string& Allocator = Record.FTests[static_cast<std::size_t>(Start->FTest)].FAllocator;
        if (std::find(Allocators.begin(), Allocators.end(), Allocator) == Allocators.end())
          Allocators.push_back(Allocator);
      }
    if (Sums.size() < 2) continue;
    Mismatches.push_back({Cell.FBaseTest >= 0 ? Cell.FBaseTest : Cell.FOtherTest, Cell.FMode, {Sums.begin(), Sums.end()}});
  }
  return Mismatches;
}

// The pinned processor's busy time that neither the children nor the launcher used
// went to other programs while the run measured: its seconds, when more than
// OtherWorkLimit of the span.
std::optional<double> OtherProgramsSeconds(const TRunRecord& Record) {
  if (Record.FPinnedBusySeconds < 0.0 || Record.FBusySpanSeconds <= 0.0) return std::nullopt;
  double Ours = Record.FLauncherCpuSeconds;
  // The other build's children ran on the same processor: their time is the run's too.
  for (const std::vector<TStartRecord>* Starts : {&Record.FStarts, &Record.FAgainstStarts})
    for (const TStartRecord& Start : *Starts) Ours += Start.FOutcome.FUserSeconds + Start.FOutcome.FSystemSeconds;
  const double Others = std::max(0.0, Record.FPinnedBusySeconds - Ours);
  if (Others <= OtherWorkLimit * Record.FBusySpanSeconds) return std::nullopt;
  return Others;
}

std::optional<TBusyMachine> BusyMachine(const TRunRecord& Record) {
  const std::optional<double> Others = OtherProgramsSeconds(Record);
  if (!Others) return std::nullopt;
  return TBusyMachine{*Others, Record.FBusySpanSeconds, Record.FPinnedCpu};
}

std::vector<TRunWarning> ReliabilityWarnings(const TRunRecord& Record) {
  std::vector<TRunWarning> Warnings;
  // Processors that differ: one run's figure depends on where its child ran.
  if (Record.FProbes.size() >= 2) {
    const auto [Fast, Slow] = std::minmax_element(
        Record.FProbes.begin(), Record.FProbes.end(),
        [](const TProbeFigure& A, const TProbeFigure& B) { return A.FSeconds < B.FSeconds; });
    if (Fast->FSeconds > 0.0 && Slow->FSeconds > Fast->FSeconds * (1.0 + UnlikeProcessors))
      Warnings.push_back({.FKind = TWarningKind::UnlikeProcessors,
                          .FCpu = Slow->FCpu,
                          .FOtherCpu = Fast->FCpu,
                          .FPinnedCpu = Record.FPinnedCpu,
                          .FRatio = Slow->FSeconds / Fast->FSeconds});
  }

  // Other programs took the processor: the child was runnable but not running.
  std::vector<TCellRef> Busy;
  for (const TStartRecord& Start : Record.FStarts) {
    const TChildOutcome& O = Start.FOutcome;
    if (!O.FStarted || O.FWallSeconds < 0.05) continue;
    if (O.FUserSeconds + O.FSystemSeconds < 0.85 * O.FWallSeconds)
      Busy.push_back({Start.FTest, Start.FMode, TestOf(Record, Start.FTest).FAllocator});
  }
  if (!Busy.empty()) Warnings.push_back({.FKind = TWarningKind::ProcessorTaken, .FCells = std::move(Busy)});
  if (const std::optional<TBusyMachine> Machine = BusyMachine(Record))
    Warnings.push_back({.FKind = TWarningKind::BusyMachine, .FBusy = *Machine});

  // The pinned processor changed speed: starts whose probe strayed from the run's
  // typical probe.
  std::vector<double> Probes;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FProbeSeconds > 0.0) Probes.push_back(Start.FProbeSeconds);
  if (Probes.size() >= 2) {
    const double Typical = Median(Probes);
    std::vector<TCellRef> Moved;
    for (const TStartRecord& Start : Record.FStarts)
      if (Start.FProbeSeconds > 0.0 && std::fabs(Start.FProbeSeconds / Typical - 1.0) > DriftLimit)
        Moved.push_back({Start.FTest, Start.FMode, ""});
    if (!Moved.empty()) {
      const auto [Low, High] = std::minmax_element(Probes.begin(), Probes.end());
      Warnings.push_back({.FKind = TWarningKind::SpeedChanged,
                          .FCpu = Record.FPinnedCpu,
                          .FLow = *Low,
                          .FHigh = *High,
                          .FCells = std::move(Moved)});
    }
  }
  return Warnings;
}

}  // namespace

namespace {

// The cells the run reached, test by test, with the total of the seconds column.
void SummarizeCells(const TRunRecord& Record, const TStartIndex& Starts, TRunSummary& Summary) {
  // A run that ended early shows the tests it reached.
  int Reached = static_cast<int>(Record.FTests.size()) - 1;
  if (!Summary.FComplete) {
    Reached = -1;
    for (const TStartRecord& Start : Record.FStarts) Reached = std::max(Reached, Start.FTest);
  }
  std::map<std::pair<int, int>, std::string> Needs;
  for (const TUnsupportedCell& Unsupported : Record.FUnsupported)
    Needs[{Unsupported.FTest, Unsupported.FMode}] = Unsupported.FNeeds;
  for (int Test = 0; Test <= Reached; ++Test) {
    for (const int Mode : TestOf(Record, Test).FModes) {
      const auto Need = Needs.find({Test, Mode});
      TCellSummary Cell = SummarizeCell(Record, Starts, Need == Needs.end() ? "" : Need->second, Test, Mode);
      if (Cell.FHave && Cell.FNeeds.empty()) {
        if (Record.FRepeat <= 1) {
          for (const TStartRecord* Start : Starts.Of(Test, Mode))
            if (Start->FSeconds) Summary.FTotalTime += *Start->FSeconds;
        } else {
          Summary.FTotalTime += Cell.FMedianSeconds;
        }
      }
      Summary.FAnyDisagree = Summary.FAnyDisagree || Cell.FDisagree;
      Summary.FCellIndex[{Test, Mode}] = Summary.FCells.size();
      Summary.FCells.push_back(std::move(Cell));
    }
  }
}

// Each start's seconds for the statistics, and the reference workloads' medians and
// scatter.
void SummarizeMeasures(const TRunRecord& Record, TRunSummary& Summary) {
  for (const TStartRecord& Start : Record.FStarts) {
    Summary.FStartSeconds.push_back(ClockSeconds(Start, TClock::Wall));
    Summary.FStartCpuSeconds.push_back(ClockSeconds(Start, TClock::Processor));
  }
  for (const TReferenceKind Kind : ReferenceKinds) {
    const std::vector<double>& Seconds = Record.FReferences.Of(Kind);
    TReferenceFigures Figures;
    Figures.FKind = Kind;
    if (!Seconds.empty()) {
      Figures.FMedian = Median(Seconds);
      Figures.FScatter = ReferenceScatter(Seconds);
    }
    Summary.FReferences.push_back(Figures);
  }
}

// The warning naming the pairs a comparison set aside, if any, with their ratios.
void WarnSetAside(const TComparison& Comparison, TRunSummary& Summary) {
  std::vector<TSetAsidePair> SetAside;
  for (const TComparisonCell& Cell : Comparison.FCells)
    for (const auto& [Repetition, Value] : Cell.FSetAside)
      SetAside.push_back({{Cell.FTest, Cell.FMode, Cell.FAllocator}, Repetition, Value});
  if (!SetAside.empty())
    Summary.FWarnings.push_back(
        {.FKind = TWarningKind::PairsSetAside, .FComparison = Comparison.FKind, .FSetAside = std::move(SetAside)});
}

// What an undecided cell needs: about how many more pairs would settle it, by the
// sequential rule on its pairs so far (a fixed run's cells too: the next run would go
// in rounds; -1 when none can tell), the pairs it holds, what a pair of it costs, and
// whether a run's pair cap is too small for it.
struct TCellNeed {
  std::size_t FCell = 0;
  int FPairs = -1;
  int FHeld = 0;
  double FSecondsPerPair = 0.0;
  bool FBeyondCap = false;
};

std::vector<TCellNeed> MorePairs(const TRunRecord& Record, const TComparison& Comparison,
                                 const std::vector<TCellCost>& Costs) {
  const int Cap = Record.FMaxRepetitions > 0 ? Record.FMaxRepetitions : TRunOptions().FMaxRepetitions;
  std::vector<TCellNeed> Needs;
  // A paired comparison at one look: what more pairs would settle, judged as the rounds
  // would judge them.
  TLookContext Context;
  if (!Comparison.FSequential)
    for (const TCellCost& Cost : Costs) Context.FRun.Pool(KeepPairs(Cost.FLogRatios).FSums);
  for (std::size_t I = 0; I < Comparison.FCells.size(); ++I) {
    const TComparisonCell& Cell = Comparison.FCells[I];
    if (Cell.FEstimate.FVerdict != TVerdict::NoClearDifference) continue;
    TCellNeed Need;
    Need.FCell = I;
    Need.FPairs = Cell.FPairsToSettle;
    Need.FHeld = Cell.FPairs + static_cast<int>(Cell.FSetAside.size());
    if (!Comparison.FSequential && I < Costs.size() && !Costs[I].FLogRatios.empty()) {
      const int Pairs = static_cast<int>(Costs[I].FLogRatios.size());
      const TLookPlan Plan{Pairs, 1, std::max(Pairs, MaxPairsToSettle)};
      Need.FPairs = LookAtCell(Costs[I].FLogRatios, Plan, Comparison.FRule, Context).FPairsToSettle;
      Need.FHeld = Pairs;
    }
    // A next run starts from nothing: it needs the pairs held and the more.
    Need.FBeyondCap = Need.FPairs < 0 || Need.FHeld + Need.FPairs > Cap;
    Need.FSecondsPerPair = I < Costs.size() ? Costs[I].FSecondsPerPair : 0.0;
    Needs.push_back(Need);
  }
  return Needs;
}

// Whole minutes of Seconds, 1 at least.
int Minutes(double Seconds) { return std::max(1, static_cast<int>(std::ceil(Seconds / 60.0))); }

}  // namespace

// The rounds stop before a round expected to overrun the limit: a run that repeats
// this one's times within a tenth still fits.
int FittingLimit(double Seconds) {
  // Eleven tenths in tens of seconds: Seconds * 11 / 100 tens, which 1.1 / 10 would
  // carry past a whole number (3600 s would get 3970).
  const double Tens = std::ceil(std::max(0.0, Seconds) * 11.0 / 100.0);
  return std::max(10, static_cast<int>(Tens) * 10);
}

namespace {

// The cell a comparison's cell is, as an answer names it.
TCellRef RefOf(const TComparisonCell& Cell) { return {Cell.FTest, Cell.FMode, Cell.FAllocator}; }

// The cell filter that runs the cells Reached of Comparison and no undecided cell
// outside them, with the seconds a run of it would take (each cell it runs, settled
// ones again, its pairs held and needed at its seconds per pair); no modes when no
// pattern does.
void FilterFor(const TRunRecord& Record, const TComparison& Comparison, const std::vector<TCellNeed>& Needs,
               const std::vector<std::size_t>& Reached, const std::vector<TCellCost>& Costs, TNextStep& Step) {
  std::vector<int> Modes;
  std::vector<TPictureSize> Sizes;
  const auto SizeOf = [&Record](const TComparisonCell& Cell) {
    const TRunTest& Test = TestOf(Record, Cell.FTest);
    return TPictureSize{Test.FWidth, Test.FHeight};
  };
  const auto Add = [](auto& Values, const auto& Value) {
    if (std::find(Values.begin(), Values.end(), Value) == Values.end()) Values.push_back(Value);
  };
  std::set<std::size_t> Wanted;
  for (const std::size_t I : Reached) {
    const TComparisonCell& Cell = Comparison.FCells[Needs[I].FCell];
    Add(Modes, Cell.FMode);
    Add(Sizes, SizeOf(Cell));
    Wanted.insert(Needs[I].FCell);
  }
  if (Modes.empty()) return;
  double Seconds = 0.0;
  for (std::size_t I = 0; I < Comparison.FCells.size(); ++I) {
    const TComparisonCell& Cell = Comparison.FCells[I];
    if (std::find(Modes.begin(), Modes.end(), Cell.FMode) == Modes.end() ||
        std::find(Sizes.begin(), Sizes.end(), SizeOf(Cell)) == Sizes.end())
      continue;
    const bool Open = Cell.FEstimate.FVerdict == TVerdict::NoClearDifference;
    if (Open && !Wanted.count(I)) return;
    int Pairs = Cell.FPairs + static_cast<int>(Cell.FSetAside.size());
    for (const TCellNeed& Need : Needs)
      if (Need.FCell == I) Pairs += Need.FPairs;
    Seconds += Pairs * (I < Costs.size() ? Costs[I].FSecondsPerPair : 0.0);
  }
  Step.FFilterModes = std::move(Modes);
  Step.FFilterSizes = std::move(Sizes);
  Step.FFilterSeconds = Seconds;
  Step.FFilterMinutes = Minutes(Seconds);
  Step.FFilterMaxTime = FittingLimit(Seconds);
}

// The next step of Comparison: the pairs from this run's own scatter, the time from its
// own seconds per pair of each undecided cell, added to what this run took, as a new
// run starts from nothing. A step is offered for the cells that an hour settles, the
// cheapest first; the others are counted, as a next run would not settle them, and
// when there are such, the cell filter that runs only the cells the hour settles, with
// its cost. A cell that the pairs a run may take cannot settle is counted apart.
TNextStep NextStep(const TRunRecord& Record, const TComparison& Comparison, const std::vector<TCellCost>& Costs) {
  constexpr double Practical = 3600.0;
  TNextStep Step;
  Step.FPairCap = Record.FMaxRepetitions > 0 ? Record.FMaxRepetitions : TRunOptions().FMaxRepetitions;
  std::vector<TCellNeed> Needs = MorePairs(Record, Comparison, Costs);
  Step.FBeyondCap = static_cast<int>(std::count_if(Needs.begin(), Needs.end(), [](const TCellNeed& Need) {
    return Need.FBeyondCap && Need.FPairs >= 0;
  }));
  std::sort(Needs.begin(), Needs.end(), [](const TCellNeed& A, const TCellNeed& B) {
    const bool AOut = A.FBeyondCap, BOut = B.FBeyondCap;
    return AOut != BOut ? BOut : A.FPairs * A.FSecondsPerPair < B.FPairs * B.FSecondsPerPair;
  });
  const double Own = std::max(0.0, Record.FWallSeconds);
  double Total = Own;
  int More = 0;
  std::vector<std::size_t> Reached;
  for (std::size_t I = 0; I < Needs.size() && !Needs[I].FBeyondCap && Needs[I].FPairs > 0; ++I) {
    const double With = Total + Needs[I].FPairs * Needs[I].FSecondsPerPair;
    if (std::ceil(With / 60.0) * 60.0 > Practical) break;
    Total = With;
    More = std::max(More, Needs[I].FPairs);
    Reached.push_back(I);
    Step.FSettledCells.push_back(RefOf(Comparison.FCells[Needs[I].FCell]));
  }
  // A cell without a pair to judge (its seconds unusable, its starts failed) is told
  // by its error lines; more pairs of it would settle nothing.
  Step.FNoPairs = static_cast<int>(
      std::count_if(Needs.begin(), Needs.end(), [](const TCellNeed& Need) { return Need.FHeld == 0; }));
  Step.FBeyondHour = static_cast<int>(Needs.size() - Reached.size()) - Step.FBeyondCap - Step.FNoPairs;
  if ((Step.FBeyondHour > 0 || Step.FBeyondCap > 0) && !Reached.empty())
    FilterFor(Record, Comparison, Needs, Reached, Costs, Step);
  if (More > 0 && !Costs.empty()) {
    Step.FMorePairs = More;
    Step.FSeconds = Total;
    Step.FMinutes = Minutes(Total);
    Step.FPairSeconds = Total - Own;
    Step.FMaxTime = FittingLimit(Total);
  }
  return Step;
}

// What answers Comparison; Busy the busy machine, when it was busy.
std::optional<TAnswer> AnswerOf(const TComparison& Comparison, const std::vector<TCellCost>& Costs,
                                const std::optional<TBusyMachine>& Busy, const TRunRecord& Record) {
  if (Comparison.FCells.empty()) return std::nullopt;
  TAnswer Answer;
  Answer.FKind = Comparison.FKind;
  Answer.FClock = Comparison.FClock;
  Answer.FMinEffect = Comparison.FRule.FMinEffect;
  Answer.FBusy = Busy;
  const auto Widen = [](TValueRange& Range, double Low, double High) {
    Range.FLow = std::min(Range.FLow, Low);
    Range.FHigh = std::max(Range.FHigh, High);
  };
  for (const TComparisonCell& Cell : Comparison.FCells) {
    const TRatioEstimate& Estimate = Cell.FEstimate;
    if (Cell.FMovedCode) Answer.FMovedCode.emplace_back(RefOf(Cell), *Cell.FMovedCode);
    switch (Estimate.FVerdict) {
      case TVerdict::Faster: ++Answer.FFaster; Answer.FFasterCells.push_back(RefOf(Cell)); break;
      case TVerdict::Slower: ++Answer.FSlower; Answer.FSlowerCells.push_back(RefOf(Cell)); break;
      case TVerdict::Same: ++Answer.FSame; break;
      case TVerdict::SlightlyFaster:
        ++Answer.FSlightlyFaster;
        Answer.FSlightlyFasterCells.push_back(RefOf(Cell));
        Widen(Answer.FSlightlyFasterBy, 1.0 - Estimate.FHigh, 1.0 - Estimate.FLow);
        break;
      case TVerdict::SlightlySlower:
        ++Answer.FSlightlySlower;
        Answer.FSlightlySlowerCells.push_back(RefOf(Cell));
        Widen(Answer.FSlightlySlowerBy, Estimate.FLow - 1.0, Estimate.FHigh - 1.0);
        break;
      case TVerdict::FasterUnsized:
        ++Answer.FFasterUnsized;
        Answer.FFasterUnsizedCells.push_back(RefOf(Cell));
        Widen(Answer.FFasterUnsizedBy, 1.0 - Estimate.FHigh, 1.0 - Estimate.FLow);
        break;
      case TVerdict::SlowerUnsized:
        ++Answer.FSlowerUnsized;
        Answer.FSlowerUnsizedCells.push_back(RefOf(Cell));
        Widen(Answer.FSlowerUnsizedBy, Estimate.FLow - 1.0, Estimate.FHigh - 1.0);
        break;
      case TVerdict::NoClearDifference: ++Answer.FUndecided; break;
    }
  }
  const bool Paired = Comparison.FKind != TComparisonKind::Baseline;
  if (Answer.FUndecided > 0 && Paired) Answer.FNext = NextStep(Record, Comparison, Costs);
  if (Answer.FUndecided < static_cast<int>(Comparison.FCells.size())) return Answer;
  // Across time the drift decides first: without a judgement no cell can be called. On
  // the wall clock a busy machine explains a comparison that decided nothing; on
  // processor time, which leaves other programs' time out, the scatter does.
  std::vector<double> Scatters;
  for (const TCellCost& Cost : Costs)
    if (std::isfinite(Cost.FScatter)) Scatters.push_back(Cost.FScatter);
  if (!Paired && Comparison.FDrift.FState != TDriftState::Judged) Answer.FCannotTell = TCannotTell::DriftUnjudged;
  else if (Busy && Comparison.FClock != TClock::Processor) Answer.FCannotTell = TCannotTell::BusyOnWallClock;
  else if (Scatters.empty()) Answer.FCannotTell = TCannotTell::TooFewPairs;
  else {
    Answer.FCannotTell = TCannotTell::Scatter;
    Answer.FScatter = Median(Scatters);
  }
  return Answer;
}

}  // namespace

TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline, double MinEffect, TClock Clock) {
  TRunSummary Summary;
  Summary.FClock = Clock;
  Summary.FComplete = Record.FEndError.empty();
  const TStartIndex Starts(Record.FStarts);
  const std::vector<TCellPair> Pairs = PairCells(Record);
  SummarizeCells(Record, Starts, Summary);
  SummarizeMeasures(Record, Summary);
  std::vector<TCellCost> AllocatorCosts, BuildCosts;
  Summary.FAllocators = CompareAllocators(Record, Pairs, Starts, MinEffect, Clock, AllocatorCosts);
  if (Baseline != nullptr) Summary.FBaseline = CompareWithBaseline(Record, *Baseline, MinEffect, Clock);
  if (Baseline != nullptr) Summary.FBaselineRun = *Baseline;
  Summary.FErrors = RunErrorLines(Record);
  Summary.FWarnings = ReliabilityWarnings(Record);
  for (TRunWarning& Warning : OddSecondsTexts(Record)) Summary.FWarnings.push_back(std::move(Warning));
  Summary.FSilentStarts = SilentStarts(Record);
  Summary.FChecksumGaps = ChecksumGaps(Record, Pairs, Starts);
  WarnSetAside(Summary.FAllocators, Summary);
  if (!Record.FAgainstDir.empty()) {
    Summary.FAgainst = CompareBuilds(Record, Starts, MinEffect, Clock, BuildCosts);
    WarnSetAside(*Summary.FAgainst, Summary);
  }
  Summary.FChecksumMismatches = ChecksumMismatches(Record, Pairs, Starts);
  Summary.FStartFailures = StartFailures(Record);
  const std::optional<TBusyMachine> Busy = BusyMachine(Record);
  // The comparison the run was asked for answers: another build's, else the saved
  // run's, else the allocators' of a repeated run.
  if (Summary.FAgainst) Summary.FAnswer = AnswerOf(*Summary.FAgainst, BuildCosts, Busy, Record);
  else if (Summary.FBaseline) Summary.FAnswer = AnswerOf(*Summary.FBaseline, {}, Busy, Record);
  else if (Record.FRepeat >= 2 || Record.FRounds > 0)
    Summary.FAnswer = AnswerOf(Summary.FAllocators, AllocatorCosts, Busy, Record);
  return Summary;
}
