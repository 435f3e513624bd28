// Summarize: the run's figures, ranges, comparisons and warnings, worked out once.
#include "run_summary.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include "child_fate.h"
#include "drawing_modes.h"
#include "drift_guard.h"
#include "fixed_text.h"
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

// Names joined by ", ", in first-seen order without repeats.
std::string JoinUnique(const std::vector<std::string>& Names) {
  std::string Text;
  std::set<std::string> Seen;
  for (const std::string& Name : Names) {
    if (!Seen.insert(Name).second) continue;
    if (!Text.empty()) Text += ", ";
    Text += Name;
  }
  return Text;
}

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
  std::vector<double> Seconds, CpuSeconds, RunFillrates, SampleFillrates;
  const TStartRecord* Single = nullptr;
  for (const TStartRecord* Start : Starts.Of(Test, Mode)) {
    if (Start->FHaveResult) Single = Start;
    if (!Start->FSeconds) continue;
    if (const std::optional<double> Cpu = ClockSeconds(*Start, TClock::Processor)) CpuSeconds.push_back(*Cpu);
    Seconds.push_back(PreciseSeconds(Start->FSeconds.value_or(0.0), Start->FSamples));
    if (*Start->FSeconds > 0.0) RunFillrates.push_back(FillrateOf(Plan, Seconds.back()));
    for (const double Sample : Start->FSamples)
      if (Sample > 0.0) SampleFillrates.push_back(FillrateOf(Plan, Sample));
  }
  Cell.FRuns = static_cast<int>(Seconds.size());
  if (!CpuSeconds.empty() && CpuSeconds.size() == Seconds.size()) Cell.FMedianCpuSeconds = Median(CpuSeconds);
  Cell.FSampleCount = static_cast<int>(SampleFillrates.size());
  Cell.FRunFillrates = RangeOf(RunFillrates);
  Cell.FSampleFillrates = RangeOf(SampleFillrates);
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
  if (LogRatios.size() >= 2) {
    double Mean = 0.0, Variance = 0.0;
    MeanAndVariance(LogRatios, Mean, Variance);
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

// The looks a comparison in rounds had: its first round's pairs, then the repetitions
// per round it ran with up to its bound (the engine's defaults for a record that does
// not keep them), or past it as far as a cell went.
TLookPlan RoundsLookPlan(const TRunRecord& Record) {
  const TRunOptions Defaults;
  TLookPlan Plan;
  Plan.FFirstPairs = std::max(Record.FRepeat, 1);
  Plan.FPairsPerRound =
      std::max(Record.FRoundRepetitions > 0 ? Record.FRoundRepetitions : Defaults.FRoundRepetitions, 1);
  Plan.FMaxPairs =
      std::max(Record.FMaxRepetitions > 0 ? Record.FMaxRepetitions : Defaults.FMaxRepetitions, Plan.FFirstPairs);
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
  for (const TComparisonCell& Cell : Comparison.FCells) Looks.push_back(LastRound(Record, Cell.FTest, Cell.FMode));
  JudgeSequential(Comparison, Pairs, Looks, RoundsLookPlan(Record));
}

// The comparison's clock: Asked where every start of Sides has figures on it.
void ChooseClock(TComparison& Comparison, TClock Asked,
                 const std::vector<const std::vector<TStartRecord>*>& Sides) {
  Comparison.FClock = UsableClock(Asked, Sides);
  Comparison.FClockFellBack = Comparison.FClock != Asked;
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
  ChooseClock(Comparison, Clock, {&Record.FStarts});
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

// This build over the other in every cell both ran, paired by repetition.
TComparison CompareBuilds(const TRunRecord& Record, const TStartIndex& Starts, double MinEffect, TClock Clock,
                          std::vector<TCellCost>& Costs) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Build;
  Comparison.FSource = Record.FAgainstDir;
  Comparison.FRule.FMinEffect = MinEffect;
  ChooseClock(Comparison, Clock, {&Record.FStarts, &Record.FAgainstStarts});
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
  return Comparison;
}

std::vector<std::string> SilentStarts(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FOutcome.FStarted && Start.FOutput.empty())
      Lines.push_back(ChildCaption(Start.FCommand) + ": printed no result");
  return Lines;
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
std::vector<std::string> ChecksumGaps(const TRunRecord& Record, const std::vector<TCellPair>& Pairs,
                                      const TStartIndex& Index) {
  std::vector<std::string> Lines;
  for (const TCellPair& Cell : Pairs) {
    const std::vector<const TStartRecord*> Starts = StartsOfPair(Index, Cell);
    bool AnySum = false;
    for (const TStartRecord* Start : Starts) AnySum = AnySum || Start->FChecksum;
    if (!AnySum) continue;
    for (const TStartRecord* Start : Starts)
      if (Start->FHaveResult && !Start->FChecksum)
        Lines.push_back(ChildCaption(Start->FCommand) + ": no checksum line; the pictures of " +
                        CellName(Record, Start->FTest, Start->FMode) + " were not compared");
  }
  return Lines;
}

// A seconds text is read by its digits and its first decimal mark alone: "1e308"
// reads as 1308, "-5.0" as 5. Such a text is told, not refused.
std::vector<std::string> OddSecondsTexts(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TStartRecord& Start : Record.FStarts) {
    if (!Start.FHaveResult || !Start.FSeconds) continue;
    int Marks = 0;
    bool Odd = false;
    for (const char C : Start.FSecondsText) {
      if (C == '.' || C == ',') ++Marks;
      else if (C < '0' || C > '9') Odd = true;
    }
    if (Odd || Marks > 1)
      Lines.push_back("The seconds text \"" + Start.FSecondsText + "\" of " + ChildCaption(Start.FCommand) +
                      " was read as " + FormatFixed(*Start.FSeconds, 4) +
                      ": only its digits and its first decimal mark count");
  }
  return Lines;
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

std::vector<std::string> ChecksumMismatches(const TRunRecord& Record, const std::vector<TCellPair>& Pairs,
                                            const TStartIndex& Index) {
  std::vector<std::string> Lines;
  for (const TCellPair& Cell : Pairs) {
    std::map<uint32_t, std::vector<std::string>> Sums;
    for (const TStartRecord* Start : StartsOfPair(Index, Cell))
      if (Start->FChecksum)
        Sums[*Start->FChecksum].push_back(Record.FTests[static_cast<std::size_t>(Start->FTest)].FAllocator);
    if (Sums.size() < 2) continue;
    const int AnyTest = Cell.FBaseTest >= 0 ? Cell.FBaseTest : Cell.FOtherTest;
    std::string Line = "Checksums differ for " + CellName(Record, AnyTest, Cell.FMode) + ":";
    const char* Separator = " ";
    for (const auto& [Sum, Allocators] : Sums) {
      Line += Separator + FormatChecksumLine(Sum).substr(ChecksumLinePrefix.size()) + " from " +
              JoinUnique(Allocators);
      Separator = "; ";
    }
    Lines.push_back(Line);
  }
  return Lines;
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

// "other programs took 23% of processor 1".
std::string BusyText(const TRunRecord& Record, double Others) {
  return "other programs took " + FormatFixed(100.0 * Others / Record.FBusySpanSeconds, 0) +
         "% of processor " + std::to_string(Record.FPinnedCpu);
}

std::vector<std::string> ReliabilityWarnings(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  // Processors that differ: one run's figure depends on where its child ran.
  if (Record.FProbes.size() >= 2) {
    const auto [Fast, Slow] = std::minmax_element(
        Record.FProbes.begin(), Record.FProbes.end(),
        [](const TProbeFigure& A, const TProbeFigure& B) { return A.FSeconds < B.FSeconds; });
    if (Fast->FSeconds > 0.0 && Slow->FSeconds > Fast->FSeconds * (1.0 + UnlikeProcessors))
      Lines.push_back("The processors differ: processor " + std::to_string(Slow->FCpu) + " took " +
                      FormatFixed(Slow->FSeconds / Fast->FSeconds, 2) + " times as long as processor " +
                      std::to_string(Fast->FCpu) + " in the memory probe" +
                      (Record.FPinnedCpu >= 0
                           ? "; every child ran on processor " + std::to_string(Record.FPinnedCpu)
                           : "; the children were not pinned"));
  }

  // Other programs took the processor: the child was runnable but not running.
  std::vector<std::string> Busy;
  for (const TStartRecord& Start : Record.FStarts) {
    const TChildOutcome& O = Start.FOutcome;
    if (!O.FStarted || O.FWallSeconds < 0.05) continue;
    if (O.FUserSeconds + O.FSystemSeconds < 0.85 * O.FWallSeconds)
      Busy.push_back(CellName(Record, Start.FTest, Start.FMode) + " (" +
                     Record.FTests[static_cast<std::size_t>(Start.FTest)].FAllocator + ")");
  }
  if (!Busy.empty())
    Lines.push_back("Other programs took the processor from: " + JoinUnique(Busy) +
                    "; those figures are too slow");
  if (const std::optional<double> Others = OtherProgramsSeconds(Record))
    Lines.push_back("The machine was busy: " + BusyText(Record, *Others) + " during the run (" + FormatFixed(*Others, 1) + " s of " +
                    FormatFixed(Record.FBusySpanSeconds, 1) + " s)");

  // The pinned processor changed speed: starts whose probe strayed from the run's
  // typical probe.
  std::vector<double> Probes;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FProbeSeconds > 0.0) Probes.push_back(Start.FProbeSeconds);
  if (Probes.size() >= 2) {
    const double Typical = Median(Probes);
    std::vector<std::string> Moved;
    for (const TStartRecord& Start : Record.FStarts)
      if (Start.FProbeSeconds > 0.0 && std::fabs(Start.FProbeSeconds / Typical - 1.0) > DriftLimit)
        Moved.push_back(CellName(Record, Start.FTest, Start.FMode));
    if (!Moved.empty()) {
      const auto [Low, High] = std::minmax_element(Probes.begin(), Probes.end());
      Lines.push_back("Processor " + std::to_string(Record.FPinnedCpu) +
                      " changed speed during the run (memory probe " + FormatFixed(*Low * 1e3, 3) + " to " +
                      FormatFixed(*High * 1e3, 3) + " ms); affected: " + JoinUnique(Moved));
    }
  }
  return Lines;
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
void WarnSetAside(const TRunRecord& Record, const TComparison& Comparison, const std::string& Lead,
                  const std::string& Ratio, TRunSummary& Summary) {
  std::vector<std::string> SetAside;
  for (const TComparisonCell& Cell : Comparison.FCells)
    for (const auto& [Repetition, Value] : Cell.FSetAside)
      SetAside.push_back((Cell.FAllocator.empty() ? "" : Cell.FAllocator + " ") +
                         CellName(Record, Cell.FTest, Cell.FMode) + " repetition " + std::to_string(Repetition + 1) +
                         " (" + Ratio + " " + FormatFixed(Value, 2) + ")");
  if (!SetAside.empty()) Summary.FWarnings.push_back(Lead + JoinUnique(SetAside));
}

// "3 cells" or "1 cell".
std::string CellCount(int Count) { return std::to_string(Count) + (Count == 1 ? " cell" : " cells"); }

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
      Need.FPairs = LookAtCell(Costs[I].FLogRatios, 1, Plan, Comparison.FRule).FPairsToSettle;
      Need.FHeld = Pairs;
    }
    // A next run starts from nothing: it needs the pairs held and the more.
    Need.FBeyondCap = Need.FPairs < 0 || Need.FHeld + Need.FPairs > Cap;
    Need.FSecondsPerPair = I < Costs.size() ? Costs[I].FSecondsPerPair : 0.0;
    Needs.push_back(Need);
  }
  return Needs;
}

// "2 cells" or "1 cell" and its verb.
std::string CellsNeed(int Count, const std::string& Plural, const std::string& Singular) {
  return CellCount(Count) + " " + (Count == 1 ? Singular : Plural);
}

// Whole minutes of Seconds, 1 at least.
int Minutes(double Seconds) { return std::max(1, static_cast<int>(std::ceil(Seconds / 60.0))); }

std::string MinutesText(int Count) { return std::to_string(Count) + (Count == 1 ? " minute" : " minutes"); }

// The --filter that runs the cells Reached of Comparison and no undecided cell outside
// them, with the seconds a run of it would take (each cell it runs, settled ones again,
// its pairs held and needed at its seconds per pair); empty when no pattern does.
std::pair<std::string, double> FilterFor(const TRunRecord& Record, const TComparison& Comparison,
                                         const std::vector<TCellNeed>& Needs, const std::vector<std::size_t>& Reached,
                                         const std::vector<TCellCost>& Costs) {
  std::vector<std::string> Modes, Sizes;
  const auto Add = [](std::vector<std::string>& Names, const std::string& Name) {
    if (std::find(Names.begin(), Names.end(), Name) == Names.end()) Names.push_back(Name);
  };
  std::set<std::size_t> Wanted;
  for (const std::size_t I : Reached) {
    const TComparisonCell& Cell = Comparison.FCells[Needs[I].FCell];
    Add(Modes, ModeAt(Cell.FMode).FSwitch);
    Add(Sizes, TestOf(Record, Cell.FTest).Dimensions());
    Wanted.insert(Needs[I].FCell);
  }
  if (Modes.empty()) return {};
  double Seconds = 0.0;
  for (std::size_t I = 0; I < Comparison.FCells.size(); ++I) {
    const TComparisonCell& Cell = Comparison.FCells[I];
    if (std::find(Modes.begin(), Modes.end(), ModeAt(Cell.FMode).FSwitch) == Modes.end() ||
        std::find(Sizes.begin(), Sizes.end(), TestOf(Record, Cell.FTest).Dimensions()) == Sizes.end())
      continue;
    const bool Open = Cell.FEstimate.FVerdict == TVerdict::NoClearDifference;
    if (Open && !Wanted.count(I)) return {};
    int Pairs = Cell.FPairs + static_cast<int>(Cell.FSetAside.size());
    for (const TCellNeed& Need : Needs)
      if (Need.FCell == I) Pairs += Need.FPairs;
    Seconds += Pairs * (I < Costs.size() ? Costs[I].FSecondsPerPair : 0.0);
  }
  std::string Pattern;
  for (const std::vector<std::string>* Names : {&Modes, &Sizes})
    for (const std::string& Name : *Names) Pattern += (Pattern.empty() ? "" : ",") + Name;
  return {Pattern, Seconds};
}

// "; next: about 15 more pairs, about 6 minutes (--max-time 360), or run when the
// machine is idle": the pairs from this run's own scatter, the time from its own
// seconds per pair of each undecided cell, added to what this run took, as a new run
// starts from nothing. A step is offered for the cells that an hour settles, the
// cheapest first; the others are counted, as a next run would not settle them, and
// when there are such, the --filter that runs only the cells the hour settles, with
// its cost. A cell that the pairs a run may take cannot settle is counted apart.
std::string NextStep(const TRunRecord& Record, const TComparison& Comparison, const std::vector<TCellCost>& Costs) {
  constexpr double Practical = 3600.0;
  const std::string Idle = "run when the machine is idle";
  const int Cap = Record.FMaxRepetitions > 0 ? Record.FMaxRepetitions : TRunOptions().FMaxRepetitions;
  std::vector<TCellNeed> Needs = MorePairs(Record, Comparison, Costs);
  const int Capped = static_cast<int>(std::count_if(Needs.begin(), Needs.end(), [](const TCellNeed& Need) {
    return Need.FBeyondCap && Need.FPairs >= 0;
  }));
  std::sort(Needs.begin(), Needs.end(), [](const TCellNeed& A, const TCellNeed& B) {
    const bool AOut = A.FBeyondCap, BOut = B.FBeyondCap;
    return AOut != BOut ? BOut : A.FPairs * A.FSecondsPerPair < B.FPairs * B.FSecondsPerPair;
  });
  double Total = std::max(0.0, Record.FWallSeconds);
  int More = 0;
  std::vector<std::size_t> Reached;
  for (std::size_t I = 0; I < Needs.size() && !Needs[I].FBeyondCap && Needs[I].FPairs > 0; ++I) {
    const double With = Total + Needs[I].FPairs * Needs[I].FSecondsPerPair;
    if (std::ceil(With / 60.0) * 60.0 > Practical) break;
    Total = With;
    More = std::max(More, Needs[I].FPairs);
    Reached.push_back(I);
  }
  // A cell without a pair to judge (its seconds unusable, its starts failed) is told
  // by its error lines; more pairs of it would settle nothing.
  const int Empty = static_cast<int>(
      std::count_if(Needs.begin(), Needs.end(), [](const TCellNeed& Need) { return Need.FHeld == 0; }));
  const int Beyond = static_cast<int>(Needs.size() - Reached.size()) - Capped - Empty;
  std::string Rest;
  if (Empty > 0) Rest += "; " + CellsNeed(Empty, "have", "has") + " no pairs to judge";
  if (Capped > 0)
    Rest += "; " + CellsNeed(Capped, "cannot", "cannot") + " settle within the " + std::to_string(Cap) +
            " pairs a run may take";
  if (Beyond > 0) Rest += "; " + CellsNeed(Beyond, "need", "needs") + " more than an hour";
  if ((Beyond > 0 || Capped > 0) && !Reached.empty()) {
    const auto [Pattern, Seconds] = FilterFor(Record, Comparison, Needs, Reached, Costs);
    if (!Pattern.empty()) {
      const int Filtered = Minutes(Seconds);
      Rest += "; --filter \"" + Pattern + "\" settles the others in about " + MinutesText(Filtered) +
              " (--max-time " + std::to_string(Filtered * 60) + ")";
    }
  }
  if (More <= 0 || Costs.empty()) return "; next: " + Idle + Rest;
  const int Whole = Minutes(Total);
  return "; next: about " + std::to_string(More) + (More == 1 ? " more pair" : " more pairs") + ", about " +
         MinutesText(Whole) + " (--max-time " + std::to_string(Whole * 60) + "), or " + Idle + Rest;
}

// The one line that answers Comparison; Busy is the busy-machine warning's figure,
// empty when the machine was not busy. On the wall clock a busy machine explains a
// comparison that decided nothing; on processor time, which leaves other programs'
// time out, it is named only beside the cells still undecided.
std::string AnswerOf(const TRunRecord& Record, const TComparison& Comparison, const std::vector<TCellCost>& Costs,
                     const std::string& Busy) {
  if (Comparison.FCells.empty()) return {};
  int Faster = 0, Slower = 0, Same = 0, Undecided = 0, SlightlyFaster = 0, SlightlySlower = 0;
  std::vector<std::string> FasterNames, SlowerNames, SlightlyFasterNames, SlightlySlowerNames;
  // The differences of the slight verdicts, as fractions: the least and the most their
  // intervals allow.
  TValueRange FasterBy{1.0, 0.0}, SlowerBy{1.0, 0.0};
  const auto Widen = [](TValueRange& Range, double Low, double High) {
    Range.FLow = std::min(Range.FLow, Low);
    Range.FHigh = std::max(Range.FHigh, High);
  };
  for (const TComparisonCell& Cell : Comparison.FCells) {
    const std::string Name =
        CellName(Record, Cell.FTest, Cell.FMode) + (Cell.FAllocator.empty() ? "" : " " + Cell.FAllocator);
    const TRatioEstimate& Estimate = Cell.FEstimate;
    switch (Estimate.FVerdict) {
      case TVerdict::Faster: ++Faster; FasterNames.push_back(Name); break;
      case TVerdict::Slower: ++Slower; SlowerNames.push_back(Name); break;
      case TVerdict::Same: ++Same; break;
      case TVerdict::SlightlyFaster:
        ++SlightlyFaster;
        SlightlyFasterNames.push_back(Name);
        Widen(FasterBy, 1.0 - Estimate.FHigh, 1.0 - Estimate.FLow);
        break;
      case TVerdict::SlightlySlower:
        ++SlightlySlower;
        SlightlySlowerNames.push_back(Name);
        Widen(SlowerBy, Estimate.FLow - 1.0, Estimate.FHigh - 1.0);
        break;
      case TVerdict::NoClearDifference: ++Undecided; break;
    }
  }
  const bool Paired = Comparison.FKind != TComparisonKind::Baseline;
  const std::string Next = Undecided > 0 && Paired ? NextStep(Record, Comparison, Costs) : "";
  const bool OnProcessor = Comparison.FClock == TClock::Processor;
  const std::string BusyNote = OnProcessor && !Busy.empty() ? " (the machine was busy: " + Busy + ")" : "";
  if (Faster + Slower + Same + SlightlyFaster + SlightlySlower == 0) {
    // Across time the drift decides first: without a judgement no cell can be called.
    if (!Paired && Comparison.FDrift.FState != TDriftState::Judged)
      return std::string("Cannot tell: the machine's drift since the saved run cannot be judged (a side holds no "
                         "reference workloads of this version); compare builds side by side: ") +
             SideBySideWays;
    if (!Busy.empty() && !OnProcessor) return "Cannot tell: the machine was busy (" + Busy + ")" + Next;
    std::vector<double> Scatters;
    for (const TCellCost& Cost : Costs)
      if (std::isfinite(Cost.FScatter)) Scatters.push_back(Cost.FScatter);
    if (Scatters.empty()) return std::string("Cannot tell: no cell has ") + (Paired ? "pairs" : "runs") +
                                 " enough to judge" + BusyNote + Next;
    const double Scatter = Median(Scatters);
    return "Cannot tell: the pairs scatter by " + FormatFixed(100.0 * Scatter, Scatter < 0.01 ? 1 : 0) + "%" +
           (OnProcessor ? " on processor time" : "") + BusyNote + Next;
  }
  // Cells of one build against another are named where they differ: those are what a
  // maintainer goes to look at.
  const bool Name = Comparison.FKind != TComparisonKind::Allocators;
  std::vector<std::string> Parts;
  const auto Add = [&](const std::string& Lead, int Count, const std::vector<std::string>& Names) {
    if (Count == 0) return;
    std::string Part = Lead + (Parts.empty() ? CellCount(Count) : std::to_string(Count));
    if (Name && !Names.empty()) Part += " (" + JoinUnique(Names) + ")";
    Parts.push_back(Part);
  };
  Add("faster in ", Faster, FasterNames);
  Add("slower in ", Slower, SlowerNames);
  // "slightly slower in 2 cells, by 1.2-2.9%, under the 3% that matters"
  const auto Under = [&](const TValueRange& By) {
    const double Least = 100.0 * Comparison.FRule.FMinEffect;
    return ", by " + FormatFixed(100.0 * std::max(0.0, By.FLow), 1) + "-" + FormatFixed(100.0 * By.FHigh, 1) +
           "%, under the " + FormatFixed(Least, std::fabs(Least - std::round(Least)) < 1e-9 ? 0 : 1) +
           "% that matters";
  };
  Add("slightly faster in ", SlightlyFaster, SlightlyFasterNames);
  if (SlightlyFaster > 0) Parts.back() += Under(FasterBy);
  Add("slightly slower in ", SlightlySlower, SlightlySlowerNames);
  if (SlightlySlower > 0) Parts.back() += Under(SlowerBy);
  Add("the same in ", Same, {});
  std::string Text = Comparison.FKind == TComparisonKind::Allocators ? "FastMM is "
                     : Comparison.FKind == TComparisonKind::Build    ? "This build is "
                                                                     : "This run is ";
  for (std::size_t I = 0; I < Parts.size(); ++I) Text += (I > 0 ? ", " : "") + Parts[I];
  if (Undecided > 0) Text += ", " + std::to_string(Undecided) + " undecided" + BusyNote;
  return Text + Next;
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
  for (std::string& Line : OddSecondsTexts(Record)) Summary.FWarnings.push_back(std::move(Line));
  Summary.FSilentStarts = SilentStarts(Record);
  Summary.FChecksumGaps = ChecksumGaps(Record, Pairs, Starts);
  WarnSetAside(Record, Summary.FAllocators, "Pairs set aside as caught by a step in the machine's speed: ",
               "FastMM/Default", Summary);
  if (!Record.FAgainstDir.empty()) {
    Summary.FAgainst = CompareBuilds(Record, Starts, MinEffect, Clock, BuildCosts);
    WarnSetAside(Record, *Summary.FAgainst,
                 "Pairs of the two builds set aside as caught by a step in the machine's speed: ", "this/other",
                 Summary);
  }
  Summary.FChecksumMismatches = ChecksumMismatches(Record, Pairs, Starts);
  Summary.FStartFailures = StartFailures(Record);
  const std::optional<double> Others = OtherProgramsSeconds(Record);
  const std::string Busy = Others ? BusyText(Record, *Others) : "";
  // The comparison the run was asked for answers: another build's, else the saved
  // run's, else the allocators' of a repeated run.
  if (Summary.FAgainst) Summary.FAnswer = AnswerOf(Record, *Summary.FAgainst, BuildCosts, Busy);
  else if (Summary.FBaseline) Summary.FAnswer = AnswerOf(Record, *Summary.FBaseline, {}, Busy);
  else if (Record.FRepeat >= 2 || Record.FRounds > 0)
    Summary.FAnswer = AnswerOf(Record, Summary.FAllocators, AllocatorCosts, Busy);
  return Summary;
}
