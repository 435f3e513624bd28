// The result file's fields, one table: each field's key, its type, its bounds and the
// layout version that first wrote it. The codec (run_encode.cpp, run_decode.cpp) writes
// and reads every field through its row here, so a key, a bound or a version is stated
// once; the bounds the command line shares come from record_limits.h. A comparison
// cell's keys are the rows of comparison_columns.h.
#pragma once

#include <cstdint>
#include <limits>

#include "bench_protocol.h"
#include "record_limits.h"

// The layout version written, and the oldest still read. Version 2 gave every comparison
// cell the same keys and a saved run what its comparisons were made from; version 3 the
// children's processor times beside their wall times and the clock the comparisons read;
// version 4 keeps the three comparisons in one shape, a list under "comparisons". Older
// files read alike: without processor times the wall clock stands in.
inline constexpr int ResultSchemaVersion = 4;
inline constexpr int OldestResultSchemaVersion = 1;

// A comparison in rounds saved before the file kept its plan ran with these: the pairs a
// round added and the most a cell could have. Pinned here, not taken from today's
// defaults, so that a change of the defaults does not change how an old file is judged.
inline constexpr int OldRoundPairs = 2;
inline constexpr int OldMaxPairs = 1000;
// Likewise a file saved before it kept the smallest difference that matters was judged
// with 3%, and one saved before runs chose a clock (children then printed no processor
// time) on the wall clock.
inline constexpr double OldMinEffect = 0.03;
inline constexpr TClock OldClock = TClock::Wall;

enum class TFieldType {
  // A whole number from FLow to FHigh (a JSON integer or a number without a fraction).
  Whole,
  // A number from FLow to FHigh.
  Number,
  // A time a run can take (SmallestTime to LargestTime); where FZero, 0 too (nothing measured).
  Time,
  // A list of times.
  Times,
  // A text, cut to its bound; a list of texts (lines).
  Text,
  Texts,
  // true or false.
  Flag,
  // Hexadecimal digits, at most eight (after the prefix "0x" where FPrefixed).
  Hex,
  // An object or a list of further fields.
  Object,
  List,
};

// The ranges a field of a run can take. Sides and counts are the children's own limits;
// a time is at least the resolution of the samples' twelve decimals (a child's seconds
// have four: 0.0001 is a time) and at most about four months (SmallestTime and
// LargestTime, which the launcher checks a child's figures against).
inline constexpr int64_t LargestSide = 16384;
inline constexpr int64_t LargestCount = 1000000000;
inline constexpr int64_t LargestCpu = 1 << 20;
inline constexpr double LargestLoad = 1e6;
// A share of the processor over a start's wall time: one processor's worth, or more
// for a child with threads; no child has a thousand.
inline constexpr double LargestShare = 1000.0;
inline constexpr int64_t LargestInt = std::numeric_limits<int>::max();
inline constexpr int64_t LargestLong = std::numeric_limits<long>::max();
// A cell filter as long as a pattern given on a command line may be.
inline constexpr int64_t LongestFilter = 200;

struct TField {
  const char* FKey;
  TFieldType FType;
  // Whole: the bounds; Number: the same as doubles in FLowNumber and FHighNumber.
  int64_t FLow = 0;
  int64_t FHigh = 0;
  double FLowNumber = 0.0;
  double FHighNumber = 0.0;
  // Time: 0 is allowed. Hex: "0x" comes first.
  bool FZero = false;
  bool FPrefixed = false;
  int FSince = 1;
};

namespace FieldRows {
constexpr TField Whole(const char* Key, int64_t Low, int64_t High, int Since = 1) {
  return {Key, TFieldType::Whole, Low, High, 0.0, 0.0, false, false, Since};
}
constexpr TField Number(const char* Key, double Low, double High, int Since = 1) {
  return {Key, TFieldType::Number, 0, 0, Low, High, false, false, Since};
}
constexpr TField Time(const char* Key, bool Zero, int Since = 1) {
  return {Key, TFieldType::Time, 0, 0, 0.0, 0.0, Zero, false, Since};
}
constexpr TField Of(const char* Key, TFieldType Type, int Since = 1) {
  return {Key, Type, 0, 0, 0.0, 0.0, false, false, Since};
}
constexpr TField Hex(const char* Key, bool Prefixed) {
  return {Key, TFieldType::Hex, 0, 0, 0.0, 0.0, false, Prefixed, 1};
}
}  // namespace FieldRows

// Every field by where it stands. Bounds that depend on the file itself (a test number
// up to the tests seen, a repetition below the run's) are narrowed where they are read.
namespace Field {
using namespace FieldRows;
using T = TFieldType;
// The top level.
inline constexpr TField SchemaVersion = Whole("schema_version", OldestResultSchemaVersion, ResultSchemaVersion);
inline constexpr TField Tool = Of("tool", T::Object);
inline constexpr TField ToolName = Of("name", T::Text);
inline constexpr TField ToolVersion = Of("version", T::Text);
inline constexpr TField StartTime = Of("time", T::Text);
inline constexpr TField Processor = Of("processor", T::Object);
inline constexpr TField Allocators = Of("allocators", T::List);
inline constexpr TField AllocatorProgram = Of("program", T::Text);
inline constexpr TField AllocatorVersion = Of("version", T::Text);
inline constexpr TField Machine = Of("machine", T::Object);
inline constexpr TField References = Of("references", T::Object);
inline constexpr TField Plan = Of("plan", T::Text);
inline constexpr TField Repeat = Whole("repeat", 1, MostRepeat);
inline constexpr TField Cells = Of("cells", T::List);
inline constexpr TField TotalSeconds = Of("total_seconds", T::Number);
inline constexpr TField WallSeconds = Time("wall_seconds", true);
inline constexpr TField Errors = Of("errors", T::Texts);
inline constexpr TField Warnings = Of("warnings", T::Texts);
inline constexpr TField EndError = Of("end_error", T::Text);
inline constexpr TField Answer = Of("answer", T::Text, 2);
// The answer's record beside its sentence: written for other programs to read, not read
// back (a redraw answers again from the record).
inline constexpr TField AnswerFigures = Of("answer_figures", T::Object, 4);
inline constexpr TField AnswerKind = Of("kind", T::Text, 4);
inline constexpr TField AnswerClock = Of("clock", T::Text, 4);
inline constexpr TField AnswerMinEffect = Number("min_effect", LeastMinEffect, MostMinEffect, 4);
inline constexpr TField AnswerFaster = Whole("faster", 0, LargestInt, 4);
inline constexpr TField AnswerSlower = Whole("slower", 0, LargestInt, 4);
inline constexpr TField AnswerSame = Whole("same", 0, LargestInt, 4);
inline constexpr TField AnswerSlightlyFaster = Whole("slightly_faster", 0, LargestInt, 4);
inline constexpr TField AnswerSlightlySlower = Whole("slightly_slower", 0, LargestInt, 4);
inline constexpr TField AnswerUndecided = Whole("undecided", 0, LargestInt, 4);
inline constexpr TField AnswerFasterCells = Of("faster_cells", T::List, 4);
inline constexpr TField AnswerSlowerCells = Of("slower_cells", T::List, 4);
inline constexpr TField AnswerSlightlyFasterCells = Of("slightly_faster_cells", T::List, 4);
inline constexpr TField AnswerSlightlySlowerCells = Of("slightly_slower_cells", T::List, 4);
inline constexpr TField AnswerSlightlyFasterBy = Of("slightly_faster_by", T::Object, 4);
inline constexpr TField AnswerSlightlySlowerBy = Of("slightly_slower_by", T::Object, 4);
// Directions whose size the interval leaves open (written from version 4 on as well:
// the answer is written, never read back).
inline constexpr TField AnswerFasterUnsized = Whole("faster_unsized", 0, LargestInt, 4);
inline constexpr TField AnswerSlowerUnsized = Whole("slower_unsized", 0, LargestInt, 4);
inline constexpr TField AnswerFasterUnsizedCells = Of("faster_unsized_cells", T::List, 4);
inline constexpr TField AnswerSlowerUnsizedCells = Of("slower_unsized_cells", T::List, 4);
inline constexpr TField AnswerFasterUnsizedBy = Of("faster_unsized_by", T::Object, 4);
inline constexpr TField AnswerSlowerUnsizedBy = Of("slower_unsized_by", T::Object, 4);
inline constexpr TField AnswerByLeast = Of("least", T::Number, 4);
inline constexpr TField AnswerByMost = Of("most", T::Number, 4);
inline constexpr TField AnswerCannotTell = Of("cannot_tell", T::Text, 4);
inline constexpr TField AnswerScatter = Of("scatter", T::Number, 4);
inline constexpr TField AnswerBusy = Of("busy", T::Object, 4);
inline constexpr TField AnswerBusyOther = Of("other_seconds", T::Number, 4);
inline constexpr TField AnswerBusySpan = Of("span_seconds", T::Number, 4);
inline constexpr TField AnswerBusyCpu = Whole("cpu", -1, LargestCpu, 4);
inline constexpr TField AnswerNext = Of("next", T::Object, 4);
inline constexpr TField NextMorePairs = Whole("more_pairs", 0, LargestInt, 4);
inline constexpr TField NextSeconds = Of("seconds", T::Number, 4);
inline constexpr TField NextMinutes = Whole("minutes", 0, LargestInt, 4);
inline constexpr TField NextSettledCells = Of("settled_cells", T::List, 4);
inline constexpr TField NextNoPairs = Whole("no_pairs", 0, LargestInt, 4);
inline constexpr TField NextBeyondCap = Whole("beyond_cap", 0, LargestInt, 4);
inline constexpr TField NextPairCap = Whole("pair_cap", 0, LargestInt, 4);
inline constexpr TField NextBeyondHour = Whole("beyond_hour", 0, LargestInt, 4);
inline constexpr TField NextFilterModes = Of("filter_modes", T::Texts, 4);
inline constexpr TField NextFilterSizes = Of("filter_sizes", T::Texts, 4);
inline constexpr TField NextFilterSeconds = Of("filter_seconds", T::Number, 4);
inline constexpr TField NextFilterMinutes = Whole("filter_minutes", 0, LargestInt, 4);
inline constexpr TField MinEffect = Number("min_effect", LeastMinEffect, MostMinEffect, 2);
inline constexpr TField Clock = Of("clock", T::Text, 3);
inline constexpr TField Comparisons = Of("comparisons", T::List, 4);
// Before version 4 the comparisons stood at the top level, each in its own shape.
inline constexpr TField OldAllocators = Of("comparison", T::List);
inline constexpr TField OldAllocatorRule = Of("comparison_rule", T::Object);
inline constexpr TField OldAgainst = Of("against", T::Object);
inline constexpr TField OldBaseline = Of("baseline", T::Object);
// A comparison in rounds.
inline constexpr TField Filter = Of("filter", T::Text, 2);
inline constexpr TField Rounds = Whole("rounds", 0, MostRounds, 2);
inline constexpr TField EndedBy = Of("ended_by", T::Text, 2);
inline constexpr TField MaxTime = Number("max_time", 0.0, MostMaxSeconds, 2);
inline constexpr TField RoundPairs = Whole("round_pairs", 1, MostRounds, 2);
inline constexpr TField MaxPairs = Whole("max_pairs", 1, MostRepeat, 2);
inline constexpr TField CellRounds = Of("cell_rounds", T::List, 2);
inline constexpr TField LastRound = Whole("last_round", 0, MostRounds, 2);
inline constexpr TField Repetitions = Whole("repetitions", 0, MostRepeat, 2);
inline constexpr TField Settled = Of("settled", T::Flag, 2);
inline constexpr TField RunCorrelation = Number("run_correlation", 0.0, 0.9, 4);

// processor
inline constexpr TField CpuName = Of("name", T::Text);
inline constexpr TField Vendor = Of("vendor", T::Object);
inline constexpr TField VendorText = Of("text", T::Text);
inline constexpr TField VendorId = Whole("id", 0, 255);
inline constexpr TField Family = Whole("family", 0, 255);
inline constexpr TField Model = Whole("model", 0, 255);
inline constexpr TField Stepping = Whole("stepping", 0, 255);
inline constexpr TField Signature = Hex("signature", true);
inline constexpr TField CachesKb = Of("caches_kb", T::Object);
inline constexpr TField L1Code = Whole("l1_code", 0, 65535);
inline constexpr TField L1Data = Whole("l1_data", 0, 65535);
inline constexpr TField L2 = Whole("l2", 0, 65535);
inline constexpr TField L3 = Whole("l3", 0, 65535);
inline constexpr TField Extensions = Of("extensions", T::Texts);
inline constexpr TField Features = Of("features", T::Texts);
inline constexpr TField CpuLines = Of("lines", T::Texts);
inline constexpr TField Flags = Of("flags", T::Object);
inline constexpr TField Display = Of("display", T::Object);
inline constexpr TField SystemCaches = Of("system_caches", T::List);
inline constexpr TField CacheLevel = Whole("level", 0, 15);
inline constexpr TField CacheType = Of("type", T::Text);
inline constexpr TField CacheSize = Whole("size_kb", 0, std::numeric_limits<uint32_t>::max());

// machine
inline constexpr TField KernelRelease = Of("kernel_release", T::Text);
inline constexpr TField CoreCount = Whole("core_count", 0, LargestCpu);
inline constexpr TField ProgramDir = Of("program_dir", T::Text);
inline constexpr TField PinnedBusySeconds = Time("pinned_busy_seconds", true);
inline constexpr TField LauncherCpuSeconds = Time("launcher_cpu_seconds", true);
inline constexpr TField BusySpanSeconds = Time("busy_span_seconds", true);
inline constexpr TField LoadAtStart = Number("load_average_start", 0.0, LargestLoad);
inline constexpr TField LoadAtEnd = Number("load_average_end", 0.0, LargestLoad);
inline constexpr TField PinnedCpu = Whole("pinned_cpu", 0, LargestCpu);
inline constexpr TField Probes = Of("probes", T::List);
inline constexpr TField ProbeCpu = Whole("cpu", 0, LargestCpu);
inline constexpr TField ProbeSeconds = Time("seconds", true);

// references, and a saved run's
inline constexpr TField ReferenceVersion = Whole("version", 1, LargestInt);
inline constexpr TField ReferenceMethod = Of("method", T::Text);
inline constexpr TField Workloads = Of("workloads", T::List);
inline constexpr TField WorkloadName = Of("name", T::Text);
inline constexpr TField WorkloadSeconds = Of("seconds", T::Times);
inline constexpr TField WorkloadCpuSeconds = Of("processor_seconds", T::Times, 3);
inline constexpr TField WorkloadMedian = Of("median", T::Number);
inline constexpr TField WorkloadSpread = Of("spread", T::Number);

// cells[]
inline constexpr TField Test = Whole("test", 1, LargestInt);
inline constexpr TField NotRunNeeds = Of("not_run_needs", T::Text);
inline constexpr TField Caption = Of("caption", T::Text);
inline constexpr TField Allocator = Of("allocator", T::Text);
inline constexpr TField Program = Of("program", T::Text);
inline constexpr TField Mode = Of("mode", T::Text);
inline constexpr TField Label = Of("label", T::Text);
inline constexpr TField Size = Of("size", T::Text);
inline constexpr TField Width = Whole("width", 1, LargestSide);
inline constexpr TField Height = Whole("height", 1, LargestSide);
inline constexpr TField Count = Whole("count", 1, LargestCount);
inline constexpr TField Runs = Of("runs", T::List);

// a start: cells[].runs[] and the other build's runs
inline constexpr TField Repetition = Whole("repetition", 0, MostRepeat - 1);
inline constexpr TField Order = Whole("order", 0, LargestInt);
inline constexpr TField Command = Of("command", T::Text);
inline constexpr TField Output = Of("output", T::Texts);
inline constexpr TField ErrorOutput = Of("error_output", T::Texts);
inline constexpr TField Result = Of("result", T::Flag);
inline constexpr TField SecondsText = Of("seconds_text", T::Text);
inline constexpr TField BpsText = Of("bps_text", T::Text);
inline constexpr TField FillrateText = Of("fillrate_text", T::Text);
inline constexpr TField Seconds = Time("seconds", false);
inline constexpr TField SecondsUnreadable = Of("seconds_unreadable", T::Flag);
inline constexpr TField SecondsPrecise = Of("seconds_precise", T::Number);
inline constexpr TField Samples = Of("samples", T::Times);
inline constexpr TField CpuSeconds = Of("processor_seconds", T::Number, 3);
inline constexpr TField CpuSamples = Of("processor_samples", T::Times, 3);
inline constexpr TField Checksum = Hex("checksum", false);
// The mode's kernel as the child reported it (children that print a code line); both
// builds' starts keep it, so that a comparison read back tells a move from a change.
inline constexpr TField CodeFingerprint = Of("code_fingerprint", T::Text, 4);
inline constexpr TField CodeStart = Whole("code_start", 0, LargestLong, 4);
inline constexpr TField CodeBytes = Whole("code_bytes", 1, LargestLong, 4);
inline constexpr TField Started = Of("started", T::Flag);
inline constexpr TField StartError = Of("start_error", T::Text);
inline constexpr TField ExitStatus = Whole("exit_status", 0, 255);
inline constexpr TField Signal = Whole("signal", 1, 255);
inline constexpr TField TimedOut = Of("timed_out", T::Flag);
inline constexpr TField OutputCut = Of("output_cut", T::Flag);
inline constexpr TField DescendantsEnded = Of("descendants_ended", T::Flag);
inline constexpr TField UserSeconds = Time("cpu_user_seconds", true);
inline constexpr TField SystemSeconds = Time("cpu_system_seconds", true);
inline constexpr TField InvoluntarySwitches = Whole("involuntary_switches", 0, LargestLong);
inline constexpr TField StartWallSeconds = Time("wall_seconds", true);
inline constexpr TField StartProbeSeconds = Time("probe_seconds", true);
inline constexpr TField ErrorLines = Of("error_lines", T::Texts);
inline constexpr TField Bps = Of("bps", T::Number);
inline constexpr TField Fillrate = Of("fillrate", T::Number);

// comparisons[]: each its kind, rule and cells (comparison_columns.h), and its own extras.
inline constexpr TField Kind = Of("kind", T::Text, 4);
inline constexpr TField Rule = Of("rule", T::Object, 2);
inline constexpr TField ComparisonCells = Of("cells", T::List);
inline constexpr TField Method = Of("method", T::Text);
inline constexpr TField FamilyName = Of("family", T::Text);
inline constexpr TField FamilySize = Whole("cells", 0, LargestInt);
inline constexpr TField CellConfidence = Number("cell_confidence", 0.0, 1.0);
inline constexpr TField RuleMinEffect = Number("min_effect", 0.0, MostMinEffect);
inline constexpr TField RuleClock = Of("clock", T::Text, 3);
inline constexpr TField ClockFellBack = Of("clock_fell_back", T::Flag, 3);
inline constexpr TField SetAsideRepetition = Whole("repetition", 0, MostRepeat - 1);
inline constexpr TField SetAsideRatio = Of("ratio", T::Number);
// against: the other build
inline constexpr TField ProgramsDir = Of("programs_dir", T::Text);
inline constexpr TField AgainstRuns = Of("runs", T::List);
// baseline: the saved run and the guard against the machine's drift
inline constexpr TField BaselineFile = Of("file", T::Text);
inline constexpr TField BaselineWarnings = Of("warnings", T::Texts);
inline constexpr TField Drift = Of("drift", T::Object);
inline constexpr TField DriftState = Of("state", T::Text);
inline constexpr TField DriftMeasures = Of("measures", T::List);
inline constexpr TField MeasureName = Of("name", T::Text);
inline constexpr TField MeasureMedian = Of("median", T::Number);
inline constexpr TField MeasureBaseMedian = Of("baseline_median", T::Number);
inline constexpr TField MeasureRatio = Of("ratio", T::Number);
inline constexpr TField MeasureSpread = Of("spread", T::Number);
inline constexpr TField MeasureBaseSpread = Of("baseline_spread", T::Number);
inline constexpr TField DriftMoved = Of("moved", T::Number);
inline constexpr TField DriftThreshold = Of("threshold", T::Number);
inline constexpr TField GuardFactor = Of("guard_factor", T::Number);
inline constexpr TField DriftLines = Of("lines", T::Texts);
inline constexpr TField Saved = Of("saved", T::Object, 2);
inline constexpr TField SavedFile = Of("file", T::Text);
inline constexpr TField SavedProcessor = Of("processor", T::Text);
inline constexpr TField SavedPlan = Of("plan", T::Text);
inline constexpr TField SavedRepeat = Whole("repeat", 1, MostRepeat);
inline constexpr TField SavedCells = Of("cells", T::List);
inline constexpr TField SavedSeconds = Of("seconds", T::Times);
inline constexpr TField SavedSamples = Of("samples", T::List);
inline constexpr TField SavedCpuSeconds = Of("processor_seconds", T::Times, 3);
inline constexpr TField SavedCpuSamples = Of("processor_samples", T::List, 3);
inline constexpr TField SavedReferences = Of("references", T::Object);
inline constexpr TField Shares = Number("shares", 0.0, LargestShare, 2);
}  // namespace Field
