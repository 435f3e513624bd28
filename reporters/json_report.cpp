// JSON from the record and its summary.
#include "json_report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "answer_text.h"
#include "comparison_rows.h"
#include "csv_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "processor_flags.h"
#include "report_text.h"
#include "run_plan.h"
#include "warning_text.h"

namespace {

using nlohmann::json;

std::vector<std::string> SplitList(const std::string& List) {
  std::vector<std::string> Items;
  std::size_t Start = 0;
  while (Start < List.size()) {
    std::size_t End = List.find(", ", Start);
    if (End == std::string::npos) End = List.size();
    Items.push_back(List.substr(Start, End - Start));
    Start = End + 2;
  }
  return Items;
}

// Six significant digits: what the child's samples can tell, no more. strtod reads
// every text to_chars writes, subnormal numbers too, where it only sets errno.
json SignificantNumber(double Value) {
  const std::string Text = FormatSignificant(Value, 6);
  if (Text.empty()) return nullptr;
  const int Saved = errno;
  const double Rounded = std::strtod(Text.c_str(), nullptr);
  errno = Saved;
  return Rounded;
}

json NumberOrNull(double Value) { return std::isfinite(Value) ? json(Value) : json(nullptr); }

json RuleJson(const TVerdictRule& Rule, const std::string& Method) {
  return {{"method", Method + "; " + FamilyMethodText(Rule)},
          {"family", FamilyMethodName()},
          {"cells", Rule.FCells},
          {"cell_confidence", Rule.CellConfidence()},
          {"min_effect", Rule.FMinEffect}};
}

json OptionalNumber(const std::optional<double>& Value) { return Value ? json(*Value) : json(nullptr); }

// The rule of a comparison, with the clock its figures were read on and whether that is
// the wall clock only because a side had no processor time.
json ComparisonRuleJson(const TComparison& Comparison) {
  json Result = RuleJson(Comparison.FRule, ComparisonMethodText(Comparison));
  Result["clock"] = ClockName(Comparison.FClock);
  Result["clock_fell_back"] = Comparison.FClockFellBack;
  return Result;
}

json ReferencesJson(const TReferenceTimes& Times, const TRunSummary& Summary) {
  json Workloads = json::array();
  for (const TReferenceFigures& Figures : Summary.FReferences)
    Workloads.push_back({{"name", ReferenceName(Figures.FKind)},
                         {"seconds", Times.Of(Figures.FKind)},
                         {"processor_seconds", Times.Of(Figures.FKind, TClock::Processor)},
                         {"median", OptionalNumber(Figures.FMedian)},
                         {"spread", OptionalNumber(Figures.FScatter)}});
  return {{"version", Times.FVersion}, {"method", ReferenceMethodText()}, {"workloads", std::move(Workloads)}};
}

const char* DriftStateName(TDriftState State) {
  switch (State) {
    case TDriftState::Judged: return "judged";
    case TDriftState::NoReferences: break;
  }
  return "no_references";
}

const char* DriftSourceName(TDriftSource Source) {
  switch (Source) {
    case TDriftSource::Arithmetic: return ReferenceName(TReferenceKind::Arithmetic);
    case TDriftSource::Memory: return ReferenceName(TReferenceKind::Memory);
    case TDriftSource::ProcessorShare: break;
  }
  return "processor_share";
}

json DriftJson(const TDriftGuard& Guard, const TVerdictRule& Rule) {
  json Measures = json::array();
  for (const TDriftMeasure& M : Guard.FMeasures)
    Measures.push_back({{"name", DriftSourceName(M.FSource)},
                        {"median", M.FMedian},
                        {"baseline_median", M.FBaseMedian},
                        {"ratio", M.FRatio},
                        {"spread", M.FScatter},
                        {"baseline_spread", M.FBaseScatter}});
  return {{"state", DriftStateName(Guard.FState)},
          {"measures", std::move(Measures)},
          {"moved", NumberOrNull(Guard.FMoved)},
          {"threshold", NumberOrNull(Guard.FThreshold)},
          {"guard_factor", DriftGuardFactor},
          {"lines", DriftLines(Guard, Rule)}};
}

}  // namespace

namespace {

json Flags(const QVX_CPU_INFO& Info) {
  json Result = json::object();
  for (const TProcessorFlag& Flag : ProcessorFlags) Result[Flag.FName] = Info.*Flag.FField;
  return Result;
}

json SystemCaches(const std::vector<TCacheLevel>& Caches) {
  json Result = json::array();
  for (const TCacheLevel& Cache : Caches)
    Result.push_back({{"level", Cache.FLevel}, {"type", Cache.FType}, {"size_kb", Cache.FSizeKB}});
  return Result;
}

}  // namespace

nlohmann::json ProcessorJson(const TCPUFacts& Info, const std::string& ProcessorName) {
  char Signature[16];
  std::snprintf(Signature, sizeof Signature, "0x%08X", static_cast<unsigned int>(Info.FSignature));
  return {
      {"name", ProcessorName},
      {"vendor", {{"text", CPUVendorText(Info.FVendor)}, {"id", Info.FVendor}}},
      {"family", Info.FFamily},
      {"model", Info.FModel},
      {"signature", Signature},
      {"caches_kb",
       {{"l1_code", Info.FL1CodeKB}, {"l1_data", Info.FL1DataKB}, {"l2", Info.FL2KB}, {"l3", Info.FL3KB}}},
      {"extensions", SplitList(Info.FInfo.ExtensionList)},
      {"features", SplitList(Info.FInfo.FeatureList)},
      {"lines", CPUReportLines(Info, ProcessorName)},
      {"flags", Flags(Info.FInfo)},
      {"display",
       {{"family", DisplayModelOf(Info.FSignature).FFamily},
        {"model", DisplayModelOf(Info.FSignature).FModel},
        {"stepping", DisplayModelOf(Info.FSignature).FStepping}}},
      {"system_caches", SystemCaches(Info.FSystemCaches)},
  };
}

namespace {

json StartJson(const TRunRecord& Record, const TRunSummary& Summary, std::size_t Index) {
  const TStartRecord& Start = Record.FStarts[Index];
  const TRunTest& Plan = TestOf(Record, Start.FTest);
  const TChildOutcome& O = Start.FOutcome;
  const bool Precise = Index < Summary.FStartSeconds.size() && Summary.FStartSeconds[Index];
  const bool Cpu = Index < Summary.FStartCpuSeconds.size() && Summary.FStartCpuSeconds[Index];
  json Run = {
      {"repetition", Start.FRepetition},
      {"order", Index},
      {"command", Start.FCommand.CommandLine()},
      {"output", Start.FOutput},
      {"error_output", Start.FErrorOutput},
      {"result", Start.FHaveResult},
      {"seconds_text", Start.FSecondsText},
      {"bps_text", Start.FBpsText},
      {"fillrate_text", Start.FFillrateText},
      {"seconds", Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
      {"seconds_unreadable", Start.FSecondsUnreadable},
      {"seconds_precise", Precise ? SignificantNumber(*Summary.FStartSeconds[Index]) : json(nullptr)},
      {"samples", Start.FSamples},
      {"processor_seconds", Cpu ? SignificantNumber(*Summary.FStartCpuSeconds[Index]) : json(nullptr)},
      {"processor_samples", Start.FCpuSamples},
      {"checksum", Start.FChecksum ? json(ChecksumText(Start)) : json(nullptr)},
      {"started", O.FStarted},
      {"start_error", O.FStartError},
      {"exit_status", O.FExited ? json(O.FExitStatus) : json(nullptr)},
      {"signal", O.FSignal != 0 ? json(O.FSignal) : json(nullptr)},
      {"timed_out", O.FTimedOut},
      {"output_cut", O.FOutputCut},
      {"descendants_ended", O.FDescendantsEnded},
      {"cpu_user_seconds", O.FUserSeconds},
      {"cpu_system_seconds", O.FSystemSeconds},
      {"involuntary_switches", O.FInvoluntarySwitches},
      {"wall_seconds", O.FWallSeconds},
      {"probe_seconds", Start.FProbeSeconds},
      {"error_lines", Start.FErrorLines},
  };
  Run["bps"] = nullptr;
  Run["fillrate"] = nullptr;
  if (Start.FSeconds && *Start.FSeconds > 0) {
    const TResultFigures Figures = ResultFigures(*Start.FSeconds, Plan.FWidth, Plan.FHeight, Plan.FCount);
    Run["bps"] = Figures.FBps;
    Run["fillrate"] = Figures.FFillrate;
  }
  return Run;
}

// Every cell of the plan with its starts in run order.
json CellsJson(const TRunRecord& Record, const TRunSummary& Summary) {
  std::map<std::pair<int, int>, std::vector<std::size_t>> StartsOf;
  for (std::size_t Index = 0; Index < Record.FStarts.size(); ++Index)
    StartsOf[{Record.FStarts[Index].FTest, Record.FStarts[Index].FMode}].push_back(Index);
  std::map<std::pair<int, int>, std::string> Needs;
  for (const TUnsupportedCell& Cell : Record.FUnsupported) Needs[{Cell.FTest, Cell.FMode}] = Cell.FNeeds;
  json Cells = json::array();
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int ModeIndex : Plan.FModes) {
      const std::pair<int, int> Key{static_cast<int>(Test), ModeIndex};
      json Runs = json::array();
      for (const std::size_t Index : StartsOf[Key]) Runs.push_back(StartJson(Record, Summary, Index));
      const auto Need = Needs.find(Key);
      Cells.push_back({{"test", Test + 1},
                       {"not_run_needs", Need == Needs.end() ? json(nullptr) : json(Need->second)},
                       {"caption", Plan.FCaption},
                       {"allocator", Plan.FAllocator},
                       {"program", Plan.FProgram},
                       {"mode", ModeAt(ModeIndex).FSwitch},
                       {"label", ModeAt(ModeIndex).FLabel},
                       {"width", Plan.FWidth},
                       {"height", Plan.FHeight},
                       {"count", Plan.FCount},
                       {"runs", std::move(Runs)}});
    }
  }
  return Cells;
}

json MachineJson(const TRunRecord& Record) {
  json Probes = json::array();
  for (const TProbeFigure& Probe : Record.FProbes) Probes.push_back({{"cpu", Probe.FCpu}, {"seconds", Probe.FSeconds}});
  return {{"kernel_release", Record.FMachine.FKernelRelease},
          {"core_count", Record.FMachine.FCoreCount},
          {"program_dir", Record.FProgramDir},
          {"pinned_busy_seconds", Record.FPinnedBusySeconds >= 0 ? json(Record.FPinnedBusySeconds) : json(nullptr)},
          {"launcher_cpu_seconds", Record.FLauncherCpuSeconds},
          {"busy_span_seconds", Record.FBusySpanSeconds},
          {"load_average_start", Record.FLoadAtStart},
          {"load_average_end", Record.FLoadAtEnd},
          {"pinned_cpu", Record.FPinnedCpu >= 0 ? json(Record.FPinnedCpu) : json(nullptr)},
          {"probes", std::move(Probes)}};
}

// A comparison's cells, each with the same keys for what is compared.
json ComparisonCellsJson(const TRunRecord& Record, const TComparison& Comparison) {
  json Cells = json::array();
  for (const TComparisonRow& Row : ComparisonRows(Record, Comparison)) Cells.push_back(Row.FFigures);
  return Cells;
}

json AgainstJson(const TRunRecord& Record, const TComparison& Against) {
  json Runs = json::array();
  for (const TStartRecord& Start : Record.FAgainstStarts)
    Runs.push_back({{"test", Start.FTest + 1},
                    {"mode", ModeAt(Start.FMode).FSwitch},
                    {"repetition", Start.FRepetition},
                    {"command", Start.FCommand.CommandLine()},
                    {"seconds", Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
                    {"samples", Start.FSamples},
                    {"processor_samples", Start.FCpuSamples},
                    {"checksum", Start.FChecksum ? json(ChecksumText(Start)) : json(nullptr)},
                    {"wall_seconds", Start.FOutcome.FWallSeconds},
                    {"error_lines", Start.FErrorLines}});
  json Result = ComparisonRuleJson(Against);
  Result["programs_dir"] = Against.FSource;
  Result["cells"] = ComparisonCellsJson(Record, Against);
  Result["runs"] = std::move(Runs);
  return Result;
}

json BaselineJson(const TRunRecord& Record, const TComparison& Baseline) {
  return {{"file", Baseline.FSource},
          {"cells", ComparisonCellsJson(Record, Baseline)},
          {"warnings", Baseline.FWarnings},
          {"rule", ComparisonRuleJson(Baseline)},
          {"drift", DriftJson(Baseline.FDrift, Baseline.FRule)}};
}

// The sections of the three comparisons the run holds.
void AddComparisons(const TRunRecord& Record, const TRunSummary& Summary, json& Result) {
  if (Record.FRepeat >= 2 || Record.FRounds > 0) {
    Result["comparison"] = ComparisonCellsJson(Record, Summary.FAllocators);
    Result["comparison_rule"] = ComparisonRuleJson(Summary.FAllocators);
  }
  if (Summary.FAgainst) Result["against"] = AgainstJson(Record, *Summary.FAgainst);
  if (Summary.FBaseline) Result["baseline"] = BaselineJson(Record, *Summary.FBaseline);
}


const char* RoundsEndName(TRoundsEnd End) {
  switch (End) {
    case TRoundsEnd::Settled: return "settled";
    case TRoundsEnd::TimeUp: return "time";
    case TRoundsEnd::Bound: return "bound";
    case TRoundsEnd::None: break;
  }
  return nullptr;
}

// How a comparison in rounds went, for a redraw to judge its cells at the same looks:
// the rounds, why they ended, the time limit and each cell pair's rounds.
void AddRounds(const TRunRecord& Record, json& Result) {
  if (!Record.FFilter.empty()) Result["filter"] = Record.FFilter;
  if (Record.FRounds <= 0) return;
  Result["rounds"] = Record.FRounds;
  const char* End = RoundsEndName(Record.FEndedBy);
  Result["ended_by"] = End != nullptr ? json(End) : json(nullptr);
  Result["max_time"] = Record.FMaxSeconds;
  // The plan the looks followed, so that a redraw judges with it.
  if (Record.FRoundRepetitions > 0) Result["round_pairs"] = Record.FRoundRepetitions;
  if (Record.FMaxRepetitions > 0) Result["max_pairs"] = Record.FMaxRepetitions;
  json Cells = json::array();
  for (const TCellRounds& Rounds : Record.FCellRounds) {
    const int Test = Rounds.FCell.AnyTest();
    if (Test < 0 || static_cast<std::size_t>(Test) >= Record.FTests.size() || Rounds.FCell.FMode < 0 ||
        static_cast<std::size_t>(Rounds.FCell.FMode) >= DrawingModes.size())
      continue;
    const TRunTest& Plan = TestOf(Record, Test);
    Cells.push_back({{"mode", ModeAt(Rounds.FCell.FMode).FSwitch},
                     {"size", Plan.Dimensions()},
                     {"width", Plan.FWidth},
                     {"height", Plan.FHeight},
                     {"count", Plan.FCount},
                     {"last_round", Rounds.FRounds},
                     {"repetitions", Rounds.FRepetitions},
                     {"settled", Rounds.FSettled}});
  }
  Result["cell_rounds"] = std::move(Cells);
}

// A saved run's reference times as they were read, for a redraw to judge the drift again.
json SavedReferencesJson(const TReferenceTimes& Times) {
  json Workloads = json::array();
  for (const TReferenceKind Kind : ReferenceKinds)
    Workloads.push_back({{"name", ReferenceName(Kind)},
                         {"seconds", Times.Of(Kind)},
                         {"processor_seconds", Times.Of(Kind, TClock::Processor)}});
  return {{"version", Times.FVersion}, {"workloads", std::move(Workloads)}};
}

// What the summary reads of the other build's starts beyond their figures: whether each
// started and how it ended, so that a redraw finds the same failures and verdicts.
// Runs holds one entry per start, in the record's order.
void AddAgainstOutcomes(json& Runs, const TRunRecord& Record) {
  for (std::size_t I = 0; I < Runs.size() && I < Record.FAgainstStarts.size(); ++I) {
    const TStartRecord& Start = Record.FAgainstStarts[I];
    const TChildOutcome& O = Start.FOutcome;
    json& Run = Runs[I];
    Run["started"] = O.FStarted;
    Run["start_error"] = O.FStartError;
    Run["seconds_unreadable"] = Start.FSecondsUnreadable;
    Run["exit_status"] = O.FExited ? json(O.FExitStatus) : json(nullptr);
    Run["signal"] = O.FSignal != 0 ? json(O.FSignal) : json(nullptr);
    Run["timed_out"] = O.FTimedOut;
    Run["output_cut"] = O.FOutputCut;
    Run["cpu_user_seconds"] = O.FUserSeconds;
    Run["cpu_system_seconds"] = O.FSystemSeconds;
  }
}

// The saved run a comparison across time was made with, as it was read: its cells'
// seconds and samples, its references and its processor shares.
json SavedRunJson(const TSavedRun& Saved) {
  json Cells = json::array();
  for (const TSavedCell& Cell : Saved.FCells) {
    json Saving = {{"allocator", Cell.FAllocator},
                   {"mode", Cell.FMode},
                   {"width", Cell.FWidth},
                   {"height", Cell.FHeight},
                   {"count", Cell.FCount},
                   {"seconds", Cell.FSeconds},
                   {"samples", Cell.FSamples}};
    // A saved run of an older build has no processor times.
    if (!Cell.FCpuSeconds.empty()) {
      Saving["processor_seconds"] = Cell.FCpuSeconds;
      Saving["processor_samples"] = Cell.FCpuSamples;
    }
    Cells.push_back(std::move(Saving));
  }
  json Result = {{"file", Saved.FFile},
                 {"processor", Saved.FCpuName},
                 {"plan", Saved.FPlan},
                 {"repeat", Saved.FRepeat},
                 {"cells", std::move(Cells)},
                 {"shares", Saved.FShares}};
  if (Saved.FReferences) Result["references"] = SavedReferencesJson(*Saved.FReferences);
  return Result;
}

// What the comparisons were made from besides the record's own starts: the smallest
// difference that mattered, the other build's outcomes and the saved run, so that a
// saved run draws the same comparisons again.
void AddComparisonInputs(json& Result, const TRunRecord& Record, const TRunSummary& Summary) {
  Result["min_effect"] = Summary.FAllocators.FRule.FMinEffect;
  Result["clock"] = ClockName(Summary.FClock);
  if (Result.contains("against") && Result["against"].contains("runs"))
    AddAgainstOutcomes(Result["against"]["runs"], Record);
  if (Summary.FBaselineRun && Result.contains("baseline"))
    Result["baseline"]["saved"] = SavedRunJson(*Summary.FBaselineRun);
}
}  // namespace

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary) {
  json Allocators = json::array();
  for (const auto& [Program, Version] : Record.FMachine.FAllocators)
    Allocators.push_back({{"program", Program}, {"version", Version}});
  json Result = {
      {"schema_version", ResultSchemaVersion},
      {"tool", {{"name", "test_qvx"}, {"version", Record.FMachine.FToolVersion}}},
      {"time", Record.FStartTime},
      {"processor", ProcessorJson(Record.FProcessor, Record.FCpuName)},
      {"allocators", std::move(Allocators)},
      {"machine", MachineJson(Record)},
      {"plan", Record.FPlan},
      {"repeat", Record.FRepeat},
      {"cells", CellsJson(Record, Summary)},
      {"total_seconds", Summary.FTotalTime},
      {"wall_seconds", Record.FWallSeconds},
      {"errors", Summary.FErrors},
      {"warnings", WarningTexts(Record, Summary)},
      {"end_error", Record.FEndError},
  };
  // A run read from a file saved before the references were measured has none.
  if (Record.FReferences.FVersion != 0) Result["references"] = ReferencesJson(Record.FReferences, Summary);
  if (Summary.FAnswer) Result["answer"] = AnswerText(Record, *Summary.FAnswer, TAudience::ConsoleRunner);
  AddRounds(Record, Result);
  // The comparisons first: their inputs go into the sections they open.
  AddComparisons(Record, Summary, Result);
  AddComparisonInputs(Result, Record, Summary);
  return Result;
}
