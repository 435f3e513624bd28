// JSON from the record and its summary.
#include "json_report.h"

#include <cmath>
#include <cstdio>

#include "csv_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "processor_flags.h"
#include "report_text.h"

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

// Six significant digits: what the child's samples can tell, no more.
json SignificantNumber(double Value) {
  const std::string Text = FormatSignificant(Value, 6);
  return Text.empty() ? json(nullptr) : json(std::stod(Text));
}

json NumberOrNull(double Value) { return std::isfinite(Value) ? json(Value) : json(nullptr); }

json EstimateJson(const TRatioEstimate& E) {
  return {{"ratio", NumberOrNull(E.FRatio)},
          {"low", NumberOrNull(E.FLow)},
          {"high", NumberOrNull(E.FHigh)},
          {"smallest_callable", NumberOrNull(E.FSmallestCallable)}};
}

json RuleJson(const TVerdictRule& Rule, const std::string& Method) {
  return {{"method", Method + "; " + FamilyMethodText(Rule)},
          {"family", FamilyMethodName()},
          {"cells", Rule.FCells},
          {"cell_confidence", Rule.CellConfidence()},
          {"min_effect", Rule.FMinEffect}};
}

json ReferencesJson(const TReferenceTimes& Times) {
  json Workloads = json::array();
  for (const TReferenceKind Kind : ReferenceKinds) {
    const std::vector<double>& Seconds = Times.Of(Kind);
    Workloads.push_back({{"name", ReferenceName(Kind)},
                         {"seconds", Seconds},
                         {"median", Seconds.empty() ? json(nullptr) : json(Median(Seconds))},
                         {"spread", Seconds.empty() ? json(nullptr) : json(ReferenceSpread(Seconds))}});
  }
  return {{"version", Times.FVersion}, {"method", ReferenceMethodText()}, {"workloads", std::move(Workloads)}};
}

const char* DriftStateName(TDriftState State) {
  switch (State) {
    case TDriftState::Judged: return "judged";
    case TDriftState::TooMuch: return "too_much";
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
                        {"spread", M.FSpread},
                        {"baseline_spread", M.FBaseSpread}});
  return {{"state", DriftStateName(Guard.FState)},
          {"measures", std::move(Measures)},
          {"moved", NumberOrNull(Guard.FMoved)},
          {"threshold", NumberOrNull(Guard.FThreshold)},
          {"limit", TooMuchDrift},
          {"guard_factor", DriftGuardFactor},
          {"lines", DriftLines(Guard, Rule)}};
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
  for (const TSavedCell& Cell : Saved.FCells)
    Cells.push_back({{"allocator", Cell.FAllocator},
                     {"mode", Cell.FMode},
                     {"width", Cell.FWidth},
                     {"height", Cell.FHeight},
                     {"count", Cell.FCount},
                     {"seconds", Cell.FSeconds},
                     {"samples", Cell.FSamples}});
  json Result = {{"file", Saved.FFile},
                 {"processor", Saved.FCpuName},
                 {"plan", Saved.FPlan},
                 {"repeat", Saved.FRepeat},
                 {"cells", std::move(Cells)},
                 {"shares", Saved.FShares}};
  if (Saved.FReferences) Result["references"] = ReferencesJson(*Saved.FReferences);
  return Result;
}

// What the comparisons were made from besides the record's own starts: the smallest
// difference that mattered, the other build's outcomes and the saved run, so that a
// saved run draws the same comparisons again.
void AddComparisonInputs(json& Result, const TRunRecord& Record, const TRunSummary& Summary) {
  Result["min_effect"] = Summary.FAllocatorRule.FMinEffect;
  if (Result.contains("against") && Result["against"].contains("runs"))
    AddAgainstOutcomes(Result["against"]["runs"], Record);
  if (Summary.FBaselineRun && Result.contains("baseline"))
    Result["baseline"]["saved"] = SavedRunJson(*Summary.FBaselineRun);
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

nlohmann::json RunJson(const TRunRecord& Record, const TRunSummary& Summary) {
  const TBaselineComparison* Baseline = Summary.FBaseline ? &*Summary.FBaseline : nullptr;
  json Probes = json::array();
  for (const TProbeFigure& Probe : Record.FProbes) Probes.push_back({{"cpu", Probe.FCpu}, {"seconds", Probe.FSeconds}});
  json Allocators = json::array();
  for (const auto& [Program, Version] : Record.FMachine.FAllocators)
    Allocators.push_back({{"program", Program}, {"version", Version}});

  json Cells = json::array();
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    for (const int ModeIndex : Plan.FModes) {
      json Runs = json::array();
      for (const TStartRecord& Start : Record.FStarts) {
        if (Start.FTest != static_cast<int>(Test) || Start.FMode != ModeIndex) continue;
        const TChildOutcome& O = Start.FOutcome;
        json Run = {
            {"repetition", Start.FRepetition},
            {"order", &Start - Record.FStarts.data()},
            {"command", Start.FCommand.CommandLine()},
            {"output", Start.FOutput},
            {"error_output", Start.FErrorOutput},
            {"result", Start.FHaveResult},
            {"seconds_text", Start.FSecondsText},
            {"bps_text", Start.FBpsText},
            {"fillrate_text", Start.FFillrateText},
            {"seconds", Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
            {"seconds_unreadable", Start.FSecondsUnreadable},
            {"seconds_precise", Start.FSeconds ? SignificantNumber(PreciseSeconds(*Start.FSeconds, Start.FSamples))
                                               : json(nullptr)},
            {"samples", Start.FSamples},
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
        if (Start.FSeconds && *Start.FSeconds > 0) {
          const TResultFigures Figures = ResultFigures(*Start.FSeconds, Plan.FWidth, Plan.FHeight, Plan.FCount);
          Run["bps"] = Figures.FBps;
          Run["fillrate"] = Figures.FFillrate;
        } else {
          Run["bps"] = nullptr;
          Run["fillrate"] = nullptr;
        }
        Runs.push_back(std::move(Run));
      }
      std::string Needs;
      for (const TUnsupportedCell& Cell : Record.FUnsupported)
        if (Cell.FTest == static_cast<int>(Test) && Cell.FMode == ModeIndex) Needs = Cell.FNeeds;
      Cells.push_back({{"test", Test + 1},
                       {"not_run_needs", Needs.empty() ? json(nullptr) : json(Needs)},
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

  json Result = {
      {"schema_version", ResultSchemaVersion},
      {"tool", {{"name", "test_qvx"}, {"version", Record.FMachine.FToolVersion}}},
      {"time", Record.FStartTime},
      {"processor", ProcessorJson(Record.FProcessor, Record.FCpuName)},
      {"allocators", std::move(Allocators)},
      {"machine",
       {{"kernel_release", Record.FMachine.FKernelRelease},
        {"core_count", Record.FMachine.FCoreCount},
        {"program_dir", Record.FProgramDir},
        {"pinned_busy_seconds", Record.FPinnedBusySeconds >= 0 ? json(Record.FPinnedBusySeconds) : json(nullptr)},
        {"launcher_cpu_seconds", Record.FLauncherCpuSeconds},
        {"busy_span_seconds", Record.FBusySpanSeconds},
        {"load_average_start", Record.FLoadAtStart},
        {"load_average_end", Record.FLoadAtEnd},
        {"pinned_cpu", Record.FPinnedCpu >= 0 ? json(Record.FPinnedCpu) : json(nullptr)},
        {"probes", std::move(Probes)}}},
      {"plan", Record.FPlan},
      {"repeat", Record.FRepeat},
      {"cells", std::move(Cells)},
      {"total_seconds", Summary.FTotalTime},
      {"wall_seconds", Record.FWallSeconds},
      {"errors", Summary.FErrors},
      {"warnings", Summary.FWarnings},
      {"end_error", Record.FEndError},
  };
  // A run read from a file saved before the references were measured has none.
  if (Record.FReferences.FVersion != 0) Result["references"] = ReferencesJson(Record.FReferences);
  if (Record.FRepeat >= 2) {
    json Comparison = json::array();
    for (const TAllocatorComparison& C : Summary.FAllocators) {
      json Entry = EstimateJson(C.FEstimate);
      Entry["mode"] = ModeAt(C.FCell.FMode).FSwitch;
      Entry["label"] = ModeAt(C.FCell.FMode).FLabel;
      Entry["size"] = C.FSize;
      Entry["pairs"] = C.FPairs;
      json SetAside = json::array();
      for (const auto& [Repetition, Ratio] : C.FSetAside)
        SetAside.push_back({{"repetition", Repetition}, {"ratio", Ratio}});
      Entry["set_aside"] = std::move(SetAside);
      Entry["verdict"] = VerdictText(C.FEstimate.FVerdict);
      Comparison.push_back(std::move(Entry));
    }
    Result["comparison"] = std::move(Comparison);
    Result["comparison_rule"] = RuleJson(Summary.FAllocatorRule, AllocatorMethodText());
  }
  if (Summary.FAgainst) {
    json AgainstCells = json::array();
    for (const TBuildCell& Cell : Summary.FAgainst->FCells) {
      const TRunTest& Plan = TestOf(Record, Cell.FTest);
      json Entry = EstimateJson(Cell.FEstimate);
      Entry["allocator"] = Plan.FAllocator;
      Entry["mode"] = ModeAt(Cell.FMode).FSwitch;
      Entry["width"] = Plan.FWidth;
      Entry["height"] = Plan.FHeight;
      Entry["count"] = Plan.FCount;
      Entry["pairs"] = Cell.FPairs;
      json SetAside = json::array();
      for (const auto& [Repetition, Ratio] : Cell.FSetAside)
        SetAside.push_back({{"repetition", Repetition}, {"ratio", Ratio}});
      Entry["set_aside"] = std::move(SetAside);
      Entry["verdict"] = BaselineVerdictText(Cell.FEstimate.FVerdict);
      AgainstCells.push_back(std::move(Entry));
    }
    json Runs = json::array();
    for (const TStartRecord& Start : Record.FAgainstStarts)
      Runs.push_back({{"test", Start.FTest + 1},
                      {"mode", ModeAt(Start.FMode).FSwitch},
                      {"repetition", Start.FRepetition},
                      {"command", Start.FCommand.CommandLine()},
                      {"seconds", Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
                      {"samples", Start.FSamples},
                      {"checksum", Start.FChecksum ? json(ChecksumText(Start)) : json(nullptr)},
                      {"wall_seconds", Start.FOutcome.FWallSeconds},
                      {"error_lines", Start.FErrorLines}});
    json Against = RuleJson(Summary.FAgainst->FRule, BuildMethodText());
    Against["programs_dir"] = Summary.FAgainst->FDir;
    Against["cells"] = std::move(AgainstCells);
    Against["runs"] = std::move(Runs);
    Result["against"] = std::move(Against);
  }
  if (Baseline != nullptr) {
    json Cells2 = json::array();
    for (const TBaselineCell& Cell : Baseline->FCells) {
      const TRunTest& Plan = TestOf(Record, Cell.FTest);
      json Entry = EstimateJson(Cell.FEstimate);
      Entry["allocator"] = Plan.FAllocator;
      Entry["mode"] = ModeAt(Cell.FMode).FSwitch;
      Entry["label"] = ModeAt(Cell.FMode).FLabel;
      Entry["size"] = Plan.Dimensions();
      Entry["baseline_seconds"] = Cell.FBaseSeconds;
      Entry["seconds"] = Cell.FSeconds;
      Entry["verdict"] = BaselineVerdictText(Cell.FEstimate.FVerdict);
      Cells2.push_back(std::move(Entry));
    }
    Result["baseline"] = {{"file", Baseline->FFile},
                          {"cells", std::move(Cells2)},
                          {"warnings", Baseline->FWarnings},
                          {"rule", RuleJson(Baseline->FRule, BaselineMethodText())},
                          {"drift", DriftJson(Baseline->FDrift, Baseline->FRule)}};
  }
  AddComparisonInputs(Result, Record, Summary);
  return Result;
}
