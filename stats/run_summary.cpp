// Summarize: the run's figures, ranges, comparisons and warnings, worked out once.
#include "run_summary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "child_fate.h"
#include "drawing_modes.h"
#include "drift_guard.h"
#include "fixed_text.h"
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
  std::vector<double> Seconds, RunFillrates, SampleFillrates;
  const TStartRecord* Single = nullptr;
  for (const TStartRecord* Start : Starts.Of(Test, Mode)) {
    if (Start->FHaveResult) Single = Start;
    if (!Start->FSeconds) continue;
    Seconds.push_back(PreciseSeconds(Start->FSeconds.value_or(0.0), Start->FSamples));
    if (*Start->FSeconds > 0.0) RunFillrates.push_back(FillrateOf(Plan, Seconds.back()));
    for (const double Sample : Start->FSamples)
      if (Sample > 0.0) SampleFillrates.push_back(FillrateOf(Plan, Sample));
  }
  Cell.FRuns = static_cast<int>(Seconds.size());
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

// FastMM over Default in every cell both ran, their runs paired by repetition: Default's
// run r and FastMM's run r ran side by side.
TComparison CompareAllocators(const TRunRecord& Record, const std::vector<TCellPair>& Cells, const TStartIndex& Starts,
                              double MinEffect) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Allocators;
  Comparison.FRule.FMinEffect = MinEffect;
  Comparison.FSetsExitStatus = false;
  std::vector<TRepetitionPairs> Pairs;
  for (const TCellPair& Pair : Cells) {
    if (Pair.FBaseTest < 0 || Pair.FOtherTest < 0) continue;
    TRepetitionPairs Paired = PairByRepetition(Starts.SecondsByRepetition(Pair.FBaseTest, Pair.FMode),
                                               Starts.SecondsByRepetition(Pair.FOtherTest, Pair.FMode));
    if (Paired.FFirst.empty()) continue;
    TComparisonCell Cell = ComparedCell(Record, Pair.FBaseTest, Pair.FMode);
    Cell.FOtherTest = Pair.FOtherTest;
    Cell.FAllocator.clear();
    Comparison.FCells.push_back(std::move(Cell));
    Pairs.push_back(std::move(Paired));
  }
  JudgePaired(Comparison, Pairs);
  return Comparison;
}

// This build over the other in every cell both ran, paired by repetition.
TComparison CompareBuilds(const TRunRecord& Record, const TStartIndex& Starts, double MinEffect) {
  TComparison Comparison;
  Comparison.FKind = TComparisonKind::Build;
  Comparison.FSource = Record.FAgainstDir;
  Comparison.FRule.FMinEffect = MinEffect;
  const TStartIndex Others(Record.FAgainstStarts);
  std::vector<TRepetitionPairs> Pairs;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test)
    for (const int Mode : Record.FTests[Test].FModes) {
      const int TestIndex = static_cast<int>(Test);
      TRepetitionPairs Paired = PairByRepetition(Others.SecondsByRepetition(TestIndex, Mode),
                                                 Starts.SecondsByRepetition(TestIndex, Mode));
      if (Paired.FFirst.empty()) continue;
      Comparison.FCells.push_back(ComparedCell(Record, TestIndex, Mode));
      Pairs.push_back(std::move(Paired));
    }
  JudgePaired(Comparison, Pairs);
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
  // The pinned processor's busy time that neither the children nor the launcher used
  // went to other programs while the run measured.
  if (Record.FPinnedBusySeconds >= 0.0 && Record.FBusySpanSeconds > 0.0) {
    double Ours = Record.FLauncherCpuSeconds;
    for (const TStartRecord& Start : Record.FStarts)
      Ours += Start.FOutcome.FUserSeconds + Start.FOutcome.FSystemSeconds;
    const double Others = std::max(0.0, Record.FPinnedBusySeconds - Ours);
    if (Others > OtherWorkLimit * Record.FBusySpanSeconds)
      Lines.push_back("The machine was busy: other programs took " +
                      FormatFixed(100.0 * Others / Record.FBusySpanSeconds, 0) + "% of processor " +
                      std::to_string(Record.FPinnedCpu) + " during the run (" + FormatFixed(Others, 1) + " s of " +
                      FormatFixed(Record.FBusySpanSeconds, 1) + " s)");
  }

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
  for (const TStartRecord& Start : Record.FStarts)
    Summary.FStartSeconds.push_back(Start.FSeconds ? std::optional(PreciseSeconds(*Start.FSeconds, Start.FSamples))
                                                   : std::nullopt);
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

}  // namespace

TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline, double MinEffect) {
  TRunSummary Summary;
  Summary.FComplete = Record.FEndError.empty();
  const TStartIndex Starts(Record.FStarts);
  const std::vector<TCellPair> Pairs = PairCells(Record);
  SummarizeCells(Record, Starts, Summary);
  SummarizeMeasures(Record, Summary);
  Summary.FAllocators = CompareAllocators(Record, Pairs, Starts, MinEffect);
  if (Baseline != nullptr) Summary.FBaseline = CompareWithBaseline(Record, *Baseline, MinEffect);
  if (Baseline != nullptr) Summary.FBaselineRun = *Baseline;
  Summary.FErrors = RunErrorLines(Record);
  Summary.FWarnings = ReliabilityWarnings(Record);
  for (std::string& Line : OddSecondsTexts(Record)) Summary.FWarnings.push_back(std::move(Line));
  Summary.FSilentStarts = SilentStarts(Record);
  Summary.FChecksumGaps = ChecksumGaps(Record, Pairs, Starts);
  WarnSetAside(Record, Summary.FAllocators, "Pairs set aside as caught by a step in the machine's speed: ",
               "FastMM/Default", Summary);
  if (!Record.FAgainstDir.empty()) {
    Summary.FAgainst = CompareBuilds(Record, Starts, MinEffect);
    WarnSetAside(Record, *Summary.FAgainst,
                 "Pairs of the two builds set aside as caught by a step in the machine's speed: ", "this/other",
                 Summary);
  }
  Summary.FChecksumMismatches = ChecksumMismatches(Record, Pairs, Starts);
  Summary.FStartFailures = StartFailures(Record);
  return Summary;
}
