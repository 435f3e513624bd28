// Summarize: the run's figures, spreads, comparisons and warnings, worked out once.
#include "run_summary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "child_fate.h"
#include "drawing_modes.h"
#include "fixed_text.h"

bool HasRegression(const TBuildComparison& Comparison) {
  for (const TBuildCell& Cell : Comparison.FCells)
    if (Cell.FEstimate.FVerdict == TVerdict::Slower) return true;
  return false;
}

const TCellSummary* TRunSummary::Cell(int Test, int Mode) const {
  for (const TCellSummary& Cell : FCells)
    if (Cell.FTest == Test && Cell.FMode == Mode) return &Cell;
  return nullptr;
}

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

std::optional<TSpread> SpreadOf(const std::vector<double>& Values) {
  if (Values.size() < 2) return std::nullopt;
  const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
  return TSpread{*Low, *High};
}

TCellSummary SummarizeCell(const TRunRecord& Record, int Test, int Mode) {
  TCellSummary Cell;
  Cell.FTest = Test;
  Cell.FMode = Mode;
  for (const TUnsupportedCell& Unsupported : Record.FUnsupported)
    if (Unsupported.FTest == Test && Unsupported.FMode == Mode) Cell.FNeeds = Unsupported.FNeeds;
  const TRunTest& Plan = TestOf(Record, Test);
  std::vector<double> Seconds, RunFillrates, SampleFillrates;
  const TStartRecord* Single = nullptr;
  for (const TStartRecord& Start : Record.FStarts) {
    if (Start.FTest != Test || Start.FMode != Mode) continue;
    if (Start.FHaveResult) Single = &Start;
    if (!Start.FSeconds) continue;
    Seconds.push_back(PreciseSeconds(Start.FSeconds.value_or(0.0), Start.FSamples));
    if (*Start.FSeconds > 0.0) RunFillrates.push_back(FillrateOf(Plan, Seconds.back()));
    for (const double Sample : Start.FSamples)
      if (Sample > 0.0) SampleFillrates.push_back(FillrateOf(Plan, Sample));
  }
  Cell.FRuns = static_cast<int>(Seconds.size());
  Cell.FSampleCount = static_cast<int>(SampleFillrates.size());
  Cell.FRunFillrates = SpreadOf(RunFillrates);
  Cell.FSampleFillrates = SpreadOf(SampleFillrates);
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
    Cell.FDisagree = CoefficientOfVariation(Seconds) > DisagreeingSpread;
  }
  if (!Seconds.empty()) {
    Cell.FMedianSeconds = Median(Seconds);
    Cell.FFillrateValue = FillrateOf(Plan, Cell.FMedianSeconds);
  }
  return Cell;
}

std::map<int, double> SecondsByRepetition(const std::vector<TStartRecord>& Starts, int Test, int Mode) {
  std::map<int, double> Seconds;
  for (const TStartRecord& Start : Starts)
    if (Start.FTest == Test && Start.FMode == Mode && Start.FSeconds)
      Seconds[Start.FRepetition] = PreciseSeconds(*Start.FSeconds, Start.FSamples);
  return Seconds;
}

// The seconds of the repetitions both sides ran, in repetition order: each pair ran
// side by side.
struct TRepetitionPairs {
  std::vector<double> FFirst;
  std::vector<double> FSecond;
  std::vector<int> FRepetitions;
};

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

std::vector<TAllocatorComparison> CompareAllocators(const TRunRecord& Record, TVerdictRule& Rule) {
  std::vector<TAllocatorComparison> Result;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Pairs;
  std::vector<std::vector<int>> Repetitions;
  for (const TCellPair& Cell : PairCells(Record)) {
    if (Cell.FBaseTest < 0 || Cell.FOtherTest < 0) continue;
    // Runs pair up by repetition: Default's run r and FastMM's run r ran side by side.
    TRepetitionPairs Paired = PairByRepetition(SecondsByRepetition(Record.FStarts, Cell.FBaseTest, Cell.FMode),
                                               SecondsByRepetition(Record.FStarts, Cell.FOtherTest, Cell.FMode));
    if (Paired.FFirst.empty()) continue;
    TAllocatorComparison Comparison;
    Comparison.FCell = Cell;
    Comparison.FSize = TestOf(Record, Cell.FBaseTest).Dimensions();
    Result.push_back(Comparison);
    Pairs.emplace_back(std::move(Paired.FFirst), std::move(Paired.FSecond));
    Repetitions.push_back(std::move(Paired.FRepetitions));
  }
  // The family: every cell that can be called at all.
  Rule.FCells = 0;
  for (const auto& [Base, Other] : Pairs) Rule.FCells += Base.size() >= 2 ? 1 : 0;
  for (std::size_t I = 0; I < Result.size(); ++I) {
    const TPairedEstimate Paired = ComparePaired(Pairs[I].first, Pairs[I].second, Rule);
    Result[I].FEstimate = Paired.FEstimate;
    Result[I].FPairs = Paired.FUsed;
    for (const int Pair : Paired.FSetAside)
      Result[I].FSetAside.emplace_back(Repetitions[I][static_cast<std::size_t>(Pair)],
                                        Pairs[I].second[static_cast<std::size_t>(Pair)] /
                                            Pairs[I].first[static_cast<std::size_t>(Pair)]);
  }
  return Result;
}

std::vector<std::string> SilentStarts(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TStartRecord& Start : Record.FStarts)
    if (Start.FOutcome.FStarted && Start.FOutput.empty())
      Lines.push_back(ChildCaption(Start.FCommand) + ": printed no result");
  return Lines;
}

// Within a cell where some start gave a checksum, every start with a result must.
std::vector<std::string> ChecksumGaps(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TCellPair& Cell : PairCells(Record)) {
    const auto InCell = [&](const TStartRecord& Start) {
      return Start.FMode == Cell.FMode && (Start.FTest == Cell.FBaseTest || Start.FTest == Cell.FOtherTest);
    };
    bool AnySum = false;
    for (const TStartRecord& Start : Record.FStarts) AnySum = AnySum || (InCell(Start) && Start.FChecksum);
    if (!AnySum) continue;
    for (const TStartRecord& Start : Record.FStarts)
      if (InCell(Start) && Start.FHaveResult && !Start.FChecksum)
        Lines.push_back(ChildCaption(Start.FCommand) + ": no checksum line; the pictures of " +
                        CellName(Record, Start.FTest, Start.FMode) + " were not compared");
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

// Each start's seconds by repetition, for one test and mode.
TBuildComparison CompareBuilds(const TRunRecord& Record, double MinEffect) {
  TBuildComparison Comparison;
  Comparison.FDir = Record.FAgainstDir;
  Comparison.FRule.FMinEffect = MinEffect;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> Pairs;
  std::vector<std::vector<int>> Repetitions;
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    for (const int Mode : Record.FTests[Test].FModes) {
      const int TestIndex = static_cast<int>(Test);
      TRepetitionPairs Paired = PairByRepetition(SecondsByRepetition(Record.FAgainstStarts, TestIndex, Mode),
                                                 SecondsByRepetition(Record.FStarts, TestIndex, Mode));
      if (Paired.FFirst.empty()) continue;
      TBuildCell Cell;
      Cell.FTest = TestIndex;
      Cell.FMode = Mode;
      Comparison.FCells.push_back(Cell);
      Pairs.emplace_back(std::move(Paired.FFirst), std::move(Paired.FSecond));
      Repetitions.push_back(std::move(Paired.FRepetitions));
    }
  }
  Comparison.FRule.FCells = 0;
  for (const auto& [Other, This] : Pairs) Comparison.FRule.FCells += Other.size() >= 2 ? 1 : 0;
  for (std::size_t I = 0; I < Pairs.size(); ++I) {
    const TPairedEstimate Paired = ComparePaired(Pairs[I].first, Pairs[I].second, Comparison.FRule);
    TBuildCell& Cell = Comparison.FCells[I];
    Cell.FEstimate = Paired.FEstimate;
    Cell.FPairs = Paired.FUsed;
    for (const int Pair : Paired.FSetAside)
      Cell.FSetAside.emplace_back(Repetitions[I][static_cast<std::size_t>(Pair)],
                                  Pairs[I].second[static_cast<std::size_t>(Pair)] /
                                      Pairs[I].first[static_cast<std::size_t>(Pair)]);
  }
  return Comparison;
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

std::vector<std::string> ChecksumMismatches(const TRunRecord& Record) {
  std::vector<std::string> Lines;
  for (const TCellPair& Cell : PairCells(Record)) {
    std::map<uint32_t, std::vector<std::string>> Sums;
    for (const TStartRecord& Start : Record.FStarts) {
      if (Start.FMode != Cell.FMode || !Start.FChecksum) continue;
      if (Start.FTest != Cell.FBaseTest && Start.FTest != Cell.FOtherTest) continue;
      Sums[*Start.FChecksum].push_back(Record.FTests[static_cast<std::size_t>(Start.FTest)].FAllocator);
    }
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

TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline, double MinEffect) {
  TRunSummary Summary;
  Summary.FAllocatorRule.FMinEffect = MinEffect;
  Summary.FComplete = Record.FEndError.empty();
  // A run that ended early shows the tests it reached.
  int Reached = static_cast<int>(Record.FTests.size()) - 1;
  if (!Summary.FComplete) {
    Reached = -1;
    for (const TStartRecord& Start : Record.FStarts) Reached = std::max(Reached, Start.FTest);
  }
  for (int Test = 0; Test <= Reached; ++Test) {
    for (const int Mode : TestOf(Record, Test).FModes) {
      TCellSummary Cell = SummarizeCell(Record, Test, Mode);
      if (Cell.FHave && Cell.FNeeds.empty()) {
        if (Record.FRepeat <= 1) {
          for (const TStartRecord& Start : Record.FStarts)
            if (Start.FTest == Test && Start.FMode == Mode && Start.FSeconds) Summary.FTotalTime += *Start.FSeconds;
        } else {
          Summary.FTotalTime += Cell.FMedianSeconds;
        }
      }
      Summary.FAnyDisagree = Summary.FAnyDisagree || Cell.FDisagree;
      Summary.FCells.push_back(std::move(Cell));
    }
  }
  Summary.FAllocators = CompareAllocators(Record, Summary.FAllocatorRule);
  if (Baseline != nullptr) Summary.FBaseline = CompareWithBaseline(Record, *Baseline, MinEffect);
  if (Baseline != nullptr) Summary.FBaselineRun = *Baseline;
  Summary.FErrors = RunErrorLines(Record);
  Summary.FWarnings = ReliabilityWarnings(Record);
  for (std::string& Line : OddSecondsTexts(Record)) Summary.FWarnings.push_back(std::move(Line));
  Summary.FSilentStarts = SilentStarts(Record);
  Summary.FChecksumGaps = ChecksumGaps(Record);
  std::vector<std::string> SetAside;
  for (const TAllocatorComparison& C : Summary.FAllocators)
    for (const auto& [Repetition, Ratio] : C.FSetAside)
      SetAside.push_back(CellName(Record, C.FCell.FBaseTest, C.FCell.FMode) + " repetition " +
                         std::to_string(Repetition + 1) + " (FastMM/Default " + FormatFixed(Ratio, 2) + ")");
  if (!SetAside.empty())
    Summary.FWarnings.push_back("Pairs set aside as caught by a step in the machine's speed: " + JoinUnique(SetAside));
  if (!Record.FAgainstDir.empty()) {
    Summary.FAgainst = CompareBuilds(Record, MinEffect);
    std::vector<std::string> BuildAside;
    for (const TBuildCell& Cell : Summary.FAgainst->FCells)
      for (const auto& [Repetition, Ratio] : Cell.FSetAside)
        BuildAside.push_back(TestOf(Record, Cell.FTest).FAllocator + " " + CellName(Record, Cell.FTest, Cell.FMode) +
                             " repetition " + std::to_string(Repetition + 1) + " (this/other " +
                             FormatFixed(Ratio, 2) + ")");
    if (!BuildAside.empty())
      Summary.FWarnings.push_back("Pairs of the two builds set aside as caught by a step in the machine's speed: " +
                                  JoinUnique(BuildAside));
  }
  Summary.FChecksumMismatches = ChecksumMismatches(Record);
  Summary.FStartFailures = StartFailures(Record);
  return Summary;
}
