// JSON from the record and its summary, and the record read back from it.
#include "json_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "comparison_rows.h"
#include "csv_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "report_text.h"
#include "run_plan.h"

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

// The processor record's yes/no fields by their names in the file.
struct TFlagField {
  const char* FName;
  bool QVX_CPU_INFO::*FField;
};
constexpr TFlagField FlagFields[] = {
    {"mmx", &QVX_CPU_INFO::HasMMX},       {"mmx_ext", &QVX_CPU_INFO::HasMMXExt},
    {"sse", &QVX_CPU_INFO::HasSSE},       {"sse2", &QVX_CPU_INFO::HasSSE2},
    {"sse3", &QVX_CPU_INFO::HasSSE3},     {"ssse3", &QVX_CPU_INFO::HasSSSE3},
    {"sse41", &QVX_CPU_INFO::HasSSE41},   {"sse42", &QVX_CPU_INFO::HasSSE42},
    {"sse4a", &QVX_CPU_INFO::HasSSE4A},   {"avx", &QVX_CPU_INFO::HasAVX},
    {"popcnt", &QVX_CPU_INFO::HasPOPCNT}, {"x64", &QVX_CPU_INFO::Has64Bit},
    {"fpu", &QVX_CPU_INFO::HasFPU},       {"tsc", &QVX_CPU_INFO::HasTSC},
    {"msr", &QVX_CPU_INFO::HasMSR},       {"cx8", &QVX_CPU_INFO::HasCX8},
    {"cx16", &QVX_CPU_INFO::HasCX16},     {"sep", &QVX_CPU_INFO::HasSEP},
    {"cmov", &QVX_CPU_INFO::HasCMOV},     {"fxsr", &QVX_CPU_INFO::HasFXSR},
    {"monitor", &QVX_CPU_INFO::HasMONITOR}, {"3dnow", &QVX_CPU_INFO::Has3DNow},
    {"3dnow_ext", &QVX_CPU_INFO::Has3DNowExt}, {"ymm_state", &QVX_CPU_INFO::HasYMMState},
    {"avx2", &QVX_CPU_INFO::HasAVX2},
};

std::string JoinList(const json& Items) {
  std::string List;
  for (const json& Item : Items) List += (List.empty() ? "" : ", ") + Item.get<std::string>();
  return List;
}

// "\"/dir/bench_std.exe\" /mode=draw /size=256x256@2000" back into its parts.
TChildCommand CommandFromLine(const std::string& Line) {
  TChildCommand Command;
  std::size_t Rest = 0;
  if (Line.size() >= 2 && Line[0] == '"') {
    const std::size_t Quote = Line.find('"', 1);
    Command.FProgram = Line.substr(1, Quote == std::string::npos ? std::string::npos : Quote - 1);
    Rest = Quote == std::string::npos ? Line.size() : Quote + 1;
  }
  std::istringstream Arguments(Line.substr(Rest));
  for (std::string Argument; Arguments >> Argument;) Command.FArguments.push_back(Argument);
  return Command;
}

template <typename T>
T Optional(const json& Object, const char* Key, T Default) {
  const auto Found = Object.find(Key);
  return Found == Object.end() || Found->is_null() ? Default : Found->get<T>();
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

json ReferencesJson(const TReferenceTimes& Times, const TRunSummary& Summary) {
  json Workloads = json::array();
  for (const TReferenceFigures& Figures : Summary.FReferences)
    Workloads.push_back({{"name", ReferenceName(Figures.FKind)},
                         {"seconds", Times.Of(Figures.FKind)},
                         {"median", OptionalNumber(Figures.FMedian)},
                         {"spread", OptionalNumber(Figures.FScatter)}});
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
                        {"spread", M.FScatter},
                        {"baseline_spread", M.FBaseScatter}});
  return {{"state", DriftStateName(Guard.FState)},
          {"measures", std::move(Measures)},
          {"moved", NumberOrNull(Guard.FMoved)},
          {"threshold", NumberOrNull(Guard.FThreshold)},
          {"limit", TooMuchDrift},
          {"guard_factor", DriftGuardFactor},
          {"lines", DriftLines(Guard, Rule)}};
}

}  // namespace

namespace {

json Flags(const QVX_CPU_INFO& Info) {
  json Result = json::object();
  for (const TFlagField& Flag : FlagFields) Result[Flag.FName] = Info.*Flag.FField;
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
                    {"checksum", Start.FChecksum ? json(ChecksumText(Start)) : json(nullptr)},
                    {"wall_seconds", Start.FOutcome.FWallSeconds},
                    {"error_lines", Start.FErrorLines}});
  json Result = RuleJson(Against.FRule, BuildMethodText());
  Result["programs_dir"] = Against.FSource;
  Result["cells"] = ComparisonCellsJson(Record, Against);
  Result["runs"] = std::move(Runs);
  return Result;
}

json BaselineJson(const TRunRecord& Record, const TComparison& Baseline) {
  return {{"file", Baseline.FSource},
          {"cells", ComparisonCellsJson(Record, Baseline)},
          {"warnings", Baseline.FWarnings},
          {"rule", RuleJson(Baseline.FRule, BaselineMethodText())},
          {"drift", DriftJson(Baseline.FDrift, Baseline.FRule)}};
}

// The sections of the three comparisons the run holds.
void AddComparisons(const TRunRecord& Record, const TRunSummary& Summary, json& Result) {
  if (Record.FRepeat >= 2) {
    Result["comparison"] = ComparisonCellsJson(Record, Summary.FAllocators);
    Result["comparison_rule"] = RuleJson(Summary.FAllocators.FRule, AllocatorMethodText());
  }
  if (Summary.FAgainst) Result["against"] = AgainstJson(Record, *Summary.FAgainst);
  if (Summary.FBaseline) Result["baseline"] = BaselineJson(Record, *Summary.FBaseline);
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
      {"warnings", Summary.FWarnings},
      {"end_error", Record.FEndError},
  };
  // A run read from a file saved before the references were measured has none.
  if (Record.FReferences.FVersion != 0) Result["references"] = ReferencesJson(Record.FReferences, Summary);
  AddComparisons(Record, Summary, Result);
  return Result;
}

TRunRecord RunFromJson(const nlohmann::json& Document) {
  TRunRecord Record;
  const json& Processor = Document.at("processor");
  Record.FCpuName = Processor.at("name").get<std::string>();
  TCPUFacts& Facts = Record.FProcessor;
  Facts.FVendor = Processor.at("vendor").at("id").get<uint8_t>();
  Facts.FFamily = Processor.at("family").get<uint8_t>();
  Facts.FModel = Processor.at("model").get<uint8_t>();
  Facts.FSignature = static_cast<uint32_t>(std::stoul(Processor.at("signature").get<std::string>(), nullptr, 16));
  const json& Caches = Processor.at("caches_kb");
  Facts.FL1CodeKB = Caches.at("l1_code").get<uint16_t>();
  Facts.FL1DataKB = Caches.at("l1_data").get<uint16_t>();
  Facts.FL2KB = Caches.at("l2").get<uint16_t>();
  Facts.FL3KB = Caches.at("l3").get<uint16_t>();
  Facts.FInfo.ExtensionList = JoinList(Processor.at("extensions"));
  Facts.FInfo.FeatureList = JoinList(Processor.at("features"));
  if (const auto Found = Processor.find("flags"); Found != Processor.end())
    for (const TFlagField& Flag : FlagFields) Facts.FInfo.*Flag.FField = Optional(*Found, Flag.FName, false);
  if (const auto Found = Processor.find("system_caches"); Found != Processor.end())
    for (const json& Cache : *Found)
      Facts.FSystemCaches.push_back(
          {Cache.at("level").get<int>(), Cache.at("type").get<std::string>(), Cache.at("size_kb").get<uint32_t>()});

  Record.FMachine.FToolVersion = Document.at("tool").at("version").get<std::string>();
  for (const json& Allocator : Document.at("allocators"))
    Record.FMachine.FAllocators.emplace_back(Allocator.at("program").get<std::string>(),
                                             Allocator.at("version").get<std::string>());
  const json& Machine = Document.at("machine");
  Record.FMachine.FKernelRelease = Machine.at("kernel_release").get<std::string>();
  Record.FMachine.FCoreCount = Machine.at("core_count").get<int>();
  Record.FProgramDir = Optional(Machine, "program_dir", std::string());
  Record.FPinnedBusySeconds = Optional(Machine, "pinned_busy_seconds", -1.0);
  Record.FLauncherCpuSeconds = Optional(Machine, "launcher_cpu_seconds", 0.0);
  Record.FBusySpanSeconds = Optional(Machine, "busy_span_seconds", 0.0);
  Record.FLoadAtStart = Machine.at("load_average_start").get<double>();
  Record.FLoadAtEnd = Machine.at("load_average_end").get<double>();
  Record.FPinnedCpu = Optional(Machine, "pinned_cpu", -1);
  for (const json& Probe : Machine.at("probes"))
    Record.FProbes.push_back({Probe.at("cpu").get<int>(), Probe.at("seconds").get<double>()});
  // A file saved before runs measured the reference workloads holds none.
  if (const auto Found = Document.find("references"); Found != Document.end()) {
    Record.FReferences.FVersion = Found->at("version").get<int>();
    for (const json& Workload : Found->at("workloads"))
      for (const TReferenceKind Kind : ReferenceKinds)
        if (Workload.at("name").get<std::string>() == ReferenceName(Kind))
          for (const json& Seconds : Workload.at("seconds")) {
            const double Value = Seconds.get<double>();
            if (!(Value > 0.0) || !std::isfinite(Value))
              throw std::invalid_argument("references: " + Seconds.dump() + " is not a time a run can take");
            Record.FReferences.Of(Kind).push_back(Value);
          }
  } else {
    Record.FReferences.FVersion = 0;
  }
  Record.FStartTime = Document.at("time").get<std::string>();
  Record.FPlan = Document.at("plan").get<std::string>();
  Record.FRepeat = Document.at("repeat").get<int>();
  Record.FWallSeconds = Document.at("wall_seconds").get<double>();
  Record.FEndError = Document.at("end_error").get<std::string>();

  // Each start with the position it had in the run, so that error lines and pairs keep
  // the run's order.
  std::vector<std::pair<long, TStartRecord>> Starts;
  for (const json& Cell : Document.at("cells")) {
    const std::size_t Test = Cell.at("test").get<std::size_t>() - 1;
    if (Test > Record.FTests.size())
      throw std::invalid_argument("cells: test " + std::to_string(Test + 1) + " out of order");
    if (Test == Record.FTests.size()) {
      TRunTest Plan;
      Plan.FCaption = Cell.at("caption").get<std::string>();
      Plan.FAllocator = Cell.at("allocator").get<std::string>();
      Plan.FProgram = Cell.at("program").get<std::string>();
      Plan.FWidth = Cell.at("width").get<int64_t>();
      Plan.FHeight = Cell.at("height").get<int64_t>();
      Plan.FCount = Cell.at("count").get<int64_t>();
      Record.FTests.push_back(std::move(Plan));
    }
    const std::string Switch = Cell.at("mode").get<std::string>();
    const TDrawingMode* Mode = FindModeBySwitch(Switch);
    if (Mode == nullptr) throw std::invalid_argument("cells: unknown mode '" + Switch + "'");
    const int ModeIndex = ::ModeIndex(*Mode);
    Record.FTests[Test].FModes.push_back(ModeIndex);
    if (!Cell.at("not_run_needs").is_null())
      Record.FUnsupported.push_back({static_cast<int>(Test), ModeIndex, Cell.at("not_run_needs").get<std::string>()});
    for (const json& Run : Cell.at("runs")) {
      TStartRecord Start;
      Start.FTest = static_cast<int>(Test);
      Start.FMode = ModeIndex;
      Start.FRepetition = Run.at("repetition").get<int>();
      Start.FCommand = CommandFromLine(Run.at("command").get<std::string>());
      Start.FOutput = Run.at("output").get<std::vector<std::string>>();
      Start.FErrorOutput = Run.at("error_output").get<std::vector<std::string>>();
      Start.FHaveResult = Run.at("result").get<bool>();
      Start.FSecondsText = Run.at("seconds_text").get<std::string>();
      Start.FBpsText = Run.at("bps_text").get<std::string>();
      Start.FFillrateText = Run.at("fillrate_text").get<std::string>();
      if (!Run.at("seconds").is_null()) Start.FSeconds = Run.at("seconds").get<double>();
      Start.FSecondsUnreadable = Optional(Run, "seconds_unreadable", false);
      Start.FSamples = Run.at("samples").get<std::vector<double>>();
      if (!Run.at("checksum").is_null())
        Start.FChecksum = static_cast<uint32_t>(std::stoul(Run.at("checksum").get<std::string>(), nullptr, 16));
      TChildOutcome& O = Start.FOutcome;
      O.FStarted = Run.at("started").get<bool>();
      O.FStartError = Run.at("start_error").get<std::string>();
      O.FExited = !Run.at("exit_status").is_null();
      O.FExitStatus = Optional(Run, "exit_status", 0);
      O.FSignal = Optional(Run, "signal", 0);
      O.FTimedOut = Run.at("timed_out").get<bool>();
      O.FOutputCut = Run.at("output_cut").get<bool>();
      O.FDescendantsEnded = Optional(Run, "descendants_ended", false);
      O.FUserSeconds = Run.at("cpu_user_seconds").get<double>();
      O.FSystemSeconds = Run.at("cpu_system_seconds").get<double>();
      O.FInvoluntarySwitches = Run.at("involuntary_switches").get<long>();
      O.FWallSeconds = Run.at("wall_seconds").get<double>();
      Start.FProbeSeconds = Run.at("probe_seconds").get<double>();
      Start.FErrorLines = Run.at("error_lines").get<std::vector<std::string>>();
      const long Order = Optional(Run, "order", static_cast<long>(Starts.size()));
      Starts.emplace_back(Order, std::move(Start));
    }
  }
  // The plan's texts that the file does not carry (the window's progress lines).
  const std::vector<TRunTest> Plan = MakeTestPlan(Record.FPlan == "full");
  if (Plan.size() == Record.FTests.size())
    for (std::size_t I = 0; I < Plan.size(); ++I) {
      Record.FTests[I].FMemoLine = Plan[I].FMemoLine;
      Record.FTests[I].FSkipFill = Plan[I].FSkipFill;
    }
  std::stable_sort(Starts.begin(), Starts.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [Order, Start] : Starts) Record.FStarts.push_back(std::move(Start));
  return Record;
}

TRunRecord ReadRunFile(const std::string& Path) {
  const std::string Name = "run file '" + Path + "': ";
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) throw TRunFileError(Name + "cannot read it: " + std::strerror(errno));
  std::stringstream Content;
  Content << Stream.rdbuf();
  json Document;
  try {
    Document = json::parse(Content.str());
  } catch (const json::parse_error&) {
    throw TRunFileError(Name + "not JSON");
  }
  if (!Document.is_object() || !Document.contains("schema_version"))
    throw TRunFileError(Name + "not a result file (no schema_version)");
  const json& Version = Document["schema_version"];
  if (!Version.is_number_integer() || Version < OldestResultSchemaVersion || Version > ResultSchemaVersion)
    throw TRunFileError(Name + "schema_version " + Version.dump() + " is unknown; " + ReadableVersionsText());
  try {
    return RunFromJson(Document);
  } catch (const std::exception& Error) {
    // json's messages name the missing key or the wrong type; one line is enough.
    std::string Why = Error.what();
    std::replace(Why.begin(), Why.end(), '\n', ' ');
    throw TRunFileError(Name + "broken (" + Why + ")");
  }
}
