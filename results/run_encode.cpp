// The result file written from the record and its summary, each field by its row of the
// field table, each comparison cell by the column table.
#include "run_codec.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "comparison_columns.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "processor_flags.h"
#include "run_fields.h"

namespace {

using nlohmann::json;
namespace F = Field;

// Six significant digits: what the child's samples can tell, no more. strtod reads
// every text to_chars writes, subnormal numbers too, where it only sets errno.
json SignificantNumber(double Value) {
  // The value goes to text at six digits and is read back, which gives the double nearest to the
  // short text: 0.123456789 becomes "0.123457" and then 0.123457. StartJson uses this for the
  // precise seconds and the processor seconds, while the plain seconds go in unrounded.
  const std::string Text = FormatSignificant(Value, 6);
  // With no text there is no number to read; strtod would turn the empty string into 0, which
  // would look like a measured time.
  if (Text.empty()) return nullptr;
  // strtod can set errno to ERANGE on a subnormal value although its result is usable. Putting the
  // old value back keeps a caller's own errno check from seeing that.
  const int Saved = errno;
  const double Rounded = std::strtod(Text.c_str(), nullptr);
  errno = Saved;
  return Rounded;
}

// JSON has no form for infinity or NaN, so both become null here, already in the value and not
// just when it is written out. Both arms are wrapped in json because a double and nullptr share no
// common type for the conditional.
json NumberOrNull(double Value) { return std::isfinite(Value) ? json(Value) : json(nullptr); }
// Tests presence only: a value that is there goes in as it is, without NumberOrNull's check for a
// finite number.
json OptionalNumber(const std::optional<double>& Value) { return Value ? json(*Value) : json(nullptr); }

// Cuts at each comma followed by a space. For "sse, sse2" the first find stops at 3 and gives
// "sse", the next search starts at 5, finds nothing and takes the rest, "sse2". An empty list
// gives no items, and a trailing separator adds no empty last item, but two separators in a row do
// give an empty one between them.
std::vector<std::string> SplitList(const std::string& List) {
  std::vector<std::string> Items;
  std::size_t Start = 0;
  while (Start < List.size()) {
    std::size_t End = List.find(", ", Start);
    if (End == std::string::npos) End = List.size();
    Items.push_back(List.substr(Start, End - Start));
    // Steps over the two characters of the separator. After the last item this lands beyond the
    // end of the list, which ends the loop.
    Start = End + 2;
  }
  return Items;
}

// The checksum must be present, since it is dereferenced without a test; ChecksumOrNull makes that
// test first. The digits are cut out of the formatted checksum line, so a change to that line's
// format or its prefix changes what the result file holds too.
std::string ChecksumHex(const TStartRecord& Start) {
  return FormatChecksumLine(*Start.FChecksum).substr(ChecksumLinePrefix.size());
}
json ChecksumOrNull(const TStartRecord& Start) { return Start.FChecksum ? json(ChecksumHex(Start)) : json(nullptr); }

// A cell an answer names: its test (from 1, as the cells list counts), mode and, where
// the comparison has one, allocator.
json CellRefJson(const TCellRef& Cell) {
  json Result = {{F::Test.FKey, Cell.FTest + 1}, {F::Mode.FKey, ModeAt(Cell.FMode).FSwitch}};
  // A comparison without an allocator leaves the key out instead of writing null or an empty
  // string, so a reader has to test for the key.
  if (!Cell.FAllocator.empty()) Result[F::Allocator.FKey] = Cell.FAllocator;
  return Result;
}

json CellRefsJson(const std::vector<TCellRef>& Cells) {
  // Started as an array, since a default json value is null and an answer with no such cells would
  // otherwise write null in place of an empty list.
  json Result = json::array();
  for (const TCellRef& Cell : Cells) Result.push_back(CellRefJson(Cell));
  return Result;
}

// The names are part of the file format, so renaming an enumerator must leave its string alone. No
// and a value outside the enumeration both leave the switch and read "no".
const char* CannotTellName(TCannotTell Reason) {
  switch (Reason) {
    case TCannotTell::No: break;
    case TCannotTell::DriftUnjudged: return "drift_unjudged";
    case TCannotTell::BusyOnWallClock: return "busy_on_wall_clock";
    case TCannotTell::TooFewPairs: return "too_few_pairs";
    case TCannotTell::Scatter: return "scatter";
  }
  return "no";
}

// Modes are written by their switches and sizes as text such as "640x480", while the cells go
// through CellRefsJson. An empty filter gives an empty list, not null. The two figures in seconds
// may be non-finite and then become null; the minutes are written unchecked.
json NextStepJson(const TNextStep& Next) {
  std::vector<std::string> Modes, Sizes;
  for (const int Mode : Next.FFilterModes) Modes.push_back(ModeAt(Mode).FSwitch);
  for (const TPictureSize& Size : Next.FFilterSizes)
    Sizes.push_back(std::to_string(Size.FWidth) + "x" + std::to_string(Size.FHeight));
  return {{F::NextMorePairs.FKey, Next.FMorePairs},
          {F::NextSeconds.FKey, NumberOrNull(Next.FSeconds)},
          {F::NextMinutes.FKey, Next.FMinutes},
          {F::NextSettledCells.FKey, CellRefsJson(Next.FSettledCells)},
          {F::NextNoPairs.FKey, Next.FNoPairs},
          {F::NextBeyondCap.FKey, Next.FBeyondCap},
          {F::NextPairCap.FKey, Next.FPairCap},
          {F::NextBeyondHour.FKey, Next.FBeyondHour},
          {F::NextFilterModes.FKey, Modes},
          {F::NextFilterSizes.FKey, Sizes},
          {F::NextFilterSeconds.FKey, NumberOrNull(Next.FFilterSeconds)},
          {F::NextFilterMinutes.FKey, Next.FFilterMinutes}};
}

// The slight verdicts' least and most difference, where there are such cells.
json ByJson(int Count, const TValueRange& By) {
  // With no cells counted the range was taken over nothing, so its bounds are not read and null
  // stands for the whole object. The count passed in must be the one that belongs to the range.
  if (Count == 0) return nullptr;
  return {{F::AnswerByLeast.FKey, NumberOrNull(By.FLow)}, {F::AnswerByMost.FKey, NumberOrNull(By.FHigh)}};
}

// The answer's record: counts, cells, reasons and the next step as numbers.
json AnswerFiguresJson(const TAnswer& Answer) {
  // These keys are present in each answer, with null where there is nothing to tell, so a reader
  // need not test for a key. The scatter is given just when scatter is the reason for not telling;
  // under another reason it is null even if the answer holds a number.
  json Result = {
      {F::AnswerKind.FKey, ComparisonKindName(Answer.FKind)},
      {F::AnswerClock.FKey, ClockName(Answer.FClock)},
      {F::AnswerMinEffect.FKey, Answer.FMinEffect},
      {F::AnswerFaster.FKey, Answer.FFaster},
      {F::AnswerSlower.FKey, Answer.FSlower},
      {F::AnswerSame.FKey, Answer.FSame},
      {F::AnswerSlightlyFaster.FKey, Answer.FSlightlyFaster},
      {F::AnswerSlightlySlower.FKey, Answer.FSlightlySlower},
      {F::AnswerUndecided.FKey, Answer.FUndecided},
      {F::AnswerFasterCells.FKey, CellRefsJson(Answer.FFasterCells)},
      {F::AnswerSlowerCells.FKey, CellRefsJson(Answer.FSlowerCells)},
      {F::AnswerSlightlyFasterCells.FKey, CellRefsJson(Answer.FSlightlyFasterCells)},
      {F::AnswerSlightlySlowerCells.FKey, CellRefsJson(Answer.FSlightlySlowerCells)},
      {F::AnswerSlightlyFasterBy.FKey, ByJson(Answer.FSlightlyFaster, Answer.FSlightlyFasterBy)},
      {F::AnswerSlightlySlowerBy.FKey, ByJson(Answer.FSlightlySlower, Answer.FSlightlySlowerBy)},
      {F::AnswerFasterUnsized.FKey, Answer.FFasterUnsized},
      {F::AnswerSlowerUnsized.FKey, Answer.FSlowerUnsized},
      {F::AnswerFasterUnsizedCells.FKey, CellRefsJson(Answer.FFasterUnsizedCells)},
      {F::AnswerSlowerUnsizedCells.FKey, CellRefsJson(Answer.FSlowerUnsizedCells)},
      {F::AnswerFasterUnsizedBy.FKey, ByJson(Answer.FFasterUnsized, Answer.FFasterUnsizedBy)},
      {F::AnswerSlowerUnsizedBy.FKey, ByJson(Answer.FSlowerUnsized, Answer.FSlowerUnsizedBy)},
      {F::AnswerCannotTell.FKey, CannotTellName(Answer.FCannotTell)},
      {F::AnswerScatter.FKey, Answer.FCannotTell == TCannotTell::Scatter ? NumberOrNull(Answer.FScatter) : json(nullptr)},
      {F::AnswerBusy.FKey, nullptr},
      {F::AnswerNext.FKey, Answer.FNext ? NextStepJson(*Answer.FNext) : json(nullptr)},
  };
  // Replaces the null put in above. The key stays null when the answer holds no busy figures.
  if (Answer.FBusy)
    Result[F::AnswerBusy.FKey] = {{F::AnswerBusyOther.FKey, Answer.FBusy->FOtherSeconds},
                                  {F::AnswerBusySpan.FKey, Answer.FBusy->FSpanSeconds},
                                  {F::AnswerBusyCpu.FKey, Answer.FBusy->FCpu}};
  return Result;
}

// Each row of the flag table names a key and points to the member of Info that holds the flag, so
// a flag added to the table reaches the file with no change here. Row names must be unique, as a
// second row of the same name would overwrite the first.
json FlagsJson(const QVX_CPU_INFO& Info) {
  json Result = json::object();
  for (const TProcessorFlag& Flag : ProcessorFlags) Result[Flag.FName] = Info.*Flag.FField;
  return Result;
}

json SystemCachesJson(const std::vector<TCacheLevel>& Caches) {
  json Result = json::array();
  for (const TCacheLevel& Cache : Caches)
    Result.push_back({{F::CacheLevel.FKey, Cache.FLevel}, {F::CacheType.FKey, Cache.FType},
                      {F::CacheSize.FKey, Cache.FSizeKB}});
  return Result;
}

// What every start records of its outcome, this build's and the other's.
// The kernel's code, where the child reported it.
void PutCode(json& Run, const TStartRecord& Start) {
  // A start without code leaves the three keys out altogether, unlike the outcome's fields, which
  // are written as null when they have no value.
  if (!Start.FCode) return;
  Run[F::CodeFingerprint.FKey] = Start.FCode->FFingerprint;
  Run[F::CodeStart.FKey] = Start.FCode->FStart;
  Run[F::CodeBytes.FKey] = Start.FCode->FBytes;
}

// Adds to an object the caller has already begun. StartJson and AgainstRunsJson both go through
// here, so a field added here appears in both lists of starts.
void PutOutcome(json& Run, const TStartRecord& Start) {
  const TChildOutcome& O = Start.FOutcome;
  Run[F::Started.FKey] = O.FStarted;
  Run[F::StartError.FKey] = O.FStartError;
  Run[F::SecondsUnreadable.FKey] = Start.FSecondsUnreadable;
  // The status counts only if the child exited by itself. Null keeps a child ended by a signal
  // apart from one that exited with status 0.
  Run[F::ExitStatus.FKey] = O.FExited ? json(O.FExitStatus) : json(nullptr);
  Run[F::Signal.FKey] = O.FSignal != 0 ? json(O.FSignal) : json(nullptr);
  Run[F::TimedOut.FKey] = O.FTimedOut;
  Run[F::OutputCut.FKey] = O.FOutputCut;
  Run[F::UserSeconds.FKey] = O.FUserSeconds;
  Run[F::SystemSeconds.FKey] = O.FSystemSeconds;
}

// Index is the start's place in the record's list. It also selects the summary's figures for that
// start and is written as the run order, counted from 0, so the summary must have been made from
// the same record with its starts in the same order.
json StartJson(const TRunRecord& Record, const TRunSummary& Summary, std::size_t Index) {
  const TStartRecord& Start = Record.FStarts[Index];
  const TRunTest& Plan = TestOf(Record, Start.FTest);
  const TChildOutcome& O = Start.FOutcome;
  // The length is tested before the element, as the summary's list may be shorter than the list of
  // starts. A start beyond its end, or one with an empty entry, gets null for the precise seconds;
  // the processor seconds below follow the same rule.
  const bool Precise = Index < Summary.FStartSeconds.size() && Summary.FStartSeconds[Index];
  const bool Cpu = Index < Summary.FStartCpuSeconds.size() && Summary.FStartCpuSeconds[Index];
  json Run = {
      {F::Repetition.FKey, Start.FRepetition},
      {F::Order.FKey, Index},
      {F::Command.FKey, Start.FCommand.CommandLine()},
      {F::Output.FKey, Start.FOutput},
      {F::ErrorOutput.FKey, Start.FErrorOutput},
      {F::Result.FKey, Start.FHaveResult},
      {F::SecondsText.FKey, Start.FSecondsText},
      {F::BpsText.FKey, Start.FBpsText},
      {F::FillrateText.FKey, Start.FFillrateText},
      {F::Seconds.FKey, Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
      {F::SecondsPrecise.FKey, Precise ? SignificantNumber(*Summary.FStartSeconds[Index]) : json(nullptr)},
      {F::Samples.FKey, Start.FSamples},
      {F::CpuSeconds.FKey, Cpu ? SignificantNumber(*Summary.FStartCpuSeconds[Index]) : json(nullptr)},
      {F::CpuSamples.FKey, Start.FCpuSamples},
      {F::Checksum.FKey, ChecksumOrNull(Start)},
      {F::DescendantsEnded.FKey, O.FDescendantsEnded},
      {F::InvoluntarySwitches.FKey, O.FInvoluntarySwitches},
      {F::StartWallSeconds.FKey, O.FWallSeconds},
      {F::StartProbeSeconds.FKey, Start.FProbeSeconds},
      {F::ErrorLines.FKey, Start.FErrorLines},
      {F::Bps.FKey, nullptr},
      {F::Fillrate.FKey, nullptr},
  };
  PutOutcome(Run, Start);
  PutCode(Run, Start);
  // The rates need a time above zero to divide the work by. A start with a missing, zero or
  // negative time keeps the nulls set above. The rates come from the plain seconds and not from
  // the precise ones, so they agree with the seconds field beside them.
  if (Start.FSeconds && *Start.FSeconds > 0) {
    const TResultFigures Figures = ResultFigures(*Start.FSeconds, Plan.FWidth, Plan.FHeight, Plan.FCount);
    Run[F::Bps.FKey] = Figures.FBps;
    Run[F::Fillrate.FKey] = Figures.FFillrate;
  }
  return Run;
}

// Every cell of the plan with its starts in run order.
json CellsJson(const TRunRecord& Record, const TRunSummary& Summary) {
  // Collects the indexes of the starts by test and mode in one pass. Indexes are added in rising
  // order, which keeps each cell's starts in run order even when cells were interleaved: starts
  // for (0,1), (0,2), (0,1) give (0,1) the indexes 0 and 2, and (0,2) the index 1.
  std::map<std::pair<int, int>, std::vector<std::size_t>> StartsOf;
  for (std::size_t Index = 0; Index < Record.FStarts.size(); ++Index)
    StartsOf[{Record.FStarts[Index].FTest, Record.FStarts[Index].FMode}].push_back(Index);
  std::map<std::pair<int, int>, std::string> Needs;
  // If a cell is listed twice as unsupported, the later entry's need is the one written.
  for (const TUnsupportedCell& Cell : Record.FUnsupported) Needs[{Cell.FTest, Cell.FMode}] = Cell.FNeeds;
  json Cells = json::array();
  for (std::size_t Test = 0; Test < Record.FTests.size(); ++Test) {
    const TRunTest& Plan = Record.FTests[Test];
    // The plan decides which cells appear, not the starts. A planned cell that never ran is still
    // listed, and a start whose test and mode are not in the plan is not written.
    for (const int ModeIndex : Plan.FModes) {
      const std::pair<int, int> Key{static_cast<int>(Test), ModeIndex};
      json Runs = json::array();
      // Looking up a cell with no starts adds an empty list to the map, so its runs become an
      // empty array and not null.
      for (const std::size_t Index : StartsOf[Key]) Runs.push_back(StartJson(Record, Summary, Index));
      const auto Need = Needs.find(Key);
      // The key used for the lookups counts tests from 0, but the file counts from 1, so the first
      // test is written as 1.
      Cells.push_back({{F::Test.FKey, Test + 1},
                       {F::NotRunNeeds.FKey, Need == Needs.end() ? json(nullptr) : json(Need->second)},
                       {F::Caption.FKey, Plan.FCaption},
                       {F::Allocator.FKey, Plan.FAllocator},
                       {F::Program.FKey, Plan.FProgram},
                       {F::Mode.FKey, ModeAt(ModeIndex).FSwitch},
                       {F::Label.FKey, ModeAt(ModeIndex).FLabel},
                       {F::Width.FKey, Plan.FWidth},
                       {F::Height.FKey, Plan.FHeight},
                       {F::Count.FKey, Plan.FCount},
                       {F::Runs.FKey, std::move(Runs)}});
    }
  }
  return Cells;
}

json MachineJson(const TRunRecord& Record) {
  json Probes = json::array();
  for (const TProbeFigure& Probe : Record.FProbes)
    Probes.push_back({{F::ProbeCpu.FKey, Probe.FCpu}, {F::ProbeSeconds.FKey, Probe.FSeconds}});
  // A negative busy time or pinned processor stands for no value and becomes null. The test is for
  // zero or more because processor 0 and a busy time of 0 are both real values.
  return {{F::KernelRelease.FKey, Record.FMachine.FKernelRelease},
          {F::CoreCount.FKey, Record.FMachine.FCoreCount},
          {F::ProgramDir.FKey, Record.FProgramDir},
          {F::PinnedBusySeconds.FKey,
           Record.FPinnedBusySeconds >= 0 ? json(Record.FPinnedBusySeconds) : json(nullptr)},
          {F::LauncherCpuSeconds.FKey, Record.FLauncherCpuSeconds},
          {F::BusySpanSeconds.FKey, Record.FBusySpanSeconds},
          {F::LoadAtStart.FKey, Record.FLoadAtStart},
          {F::LoadAtEnd.FKey, Record.FLoadAtEnd},
          {F::PinnedCpu.FKey, Record.FPinnedCpu >= 0 ? json(Record.FPinnedCpu) : json(nullptr)},
          {F::Probes.FKey, std::move(Probes)}};
}

// Joins two sources by workload kind: the times as measured come from Times, while the median and
// scatter come from the summary, whose list also decides which workloads are written. A median or
// scatter that the summary lacks becomes null.
json ReferencesJson(const TReferenceTimes& Times, const TRunSummary& Summary, const TRunWords& Words) {
  json Workloads = json::array();
  for (const TReferenceFigures& Figures : Summary.FReferences)
    Workloads.push_back({{F::WorkloadName.FKey, ReferenceName(Figures.FKind)},
                         {F::WorkloadSeconds.FKey, Times.Of(Figures.FKind)},
                         {F::WorkloadCpuSeconds.FKey, Times.Of(Figures.FKind, TClock::Processor)},
                         {F::WorkloadMedian.FKey, OptionalNumber(Figures.FMedian)},
                         {F::WorkloadSpread.FKey, OptionalNumber(Figures.FScatter)}});
  return {{F::ReferenceVersion.FKey, Times.FVersion},
          {F::ReferenceMethod.FKey, Words.FReferenceMethod()},
          {F::Workloads.FKey, std::move(Workloads)}};
}

// Returns a null pointer when no reason was recorded. The caller must test for it before making a
// json value, since a string cannot be built from a null pointer.
const char* RoundsEndName(TRoundsEnd End) {
  switch (End) {
    case TRoundsEnd::Settled: return "settled";
    case TRoundsEnd::TimeUp: return "time";
    case TRoundsEnd::Bound: return "bound";
    case TRoundsEnd::Stopped: return "stopped";
    case TRoundsEnd::None: break;
  }
  return nullptr;
}

// How a comparison in rounds went, for a redraw to judge its cells at the same looks:
// the rounds, why they ended, the time limit, the plan the looks followed and each cell
// pair's rounds.
void AddRounds(const TRunRecord& Record, json& Result) {
  // Written before the test for rounds, because a filter can also narrow a run that was not made
  // in rounds.
  if (!Record.FFilter.empty()) Result[F::Filter.FKey] = Record.FFilter;
  if (Record.FRounds <= 0) return;
  Result[F::Rounds.FKey] = Record.FRounds;
  const char* End = RoundsEndName(Record.FEndedBy);
  Result[F::EndedBy.FKey] = End != nullptr ? json(End) : json(nullptr);
  Result[F::MaxTime.FKey] = Record.FMaxSeconds;
  // A plan number of zero or less is left out, not written as null, here and for the most pairs
  // below.
  if (Record.FRoundRepetitions > 0) Result[F::RoundPairs.FKey] = Record.FRoundRepetitions;
  if (Record.FMaxRepetitions > 0) Result[F::MaxPairs.FKey] = Record.FMaxRepetitions;
  json Cells = json::array();
  for (const TCellRounds& Rounds : Record.FCellRounds) {
    const int Test = Rounds.FCell.AnyTest();
    // The test and mode are checked before TestOf and ModeAt use them as indexes. Negative values
    // are ruled out first, since the cast would turn them into huge unsigned ones. A cell that
    // fails is left out and the others are still written.
    if (Test < 0 || static_cast<std::size_t>(Test) >= Record.FTests.size() || Rounds.FCell.FMode < 0 ||
        static_cast<std::size_t>(Rounds.FCell.FMode) >= DrawingModes.size())
      continue;
    const TRunTest& Plan = TestOf(Record, Test);
    Cells.push_back({{F::Mode.FKey, ModeAt(Rounds.FCell.FMode).FSwitch},
                     {F::Size.FKey, Plan.Dimensions()},
                     {F::Width.FKey, Plan.FWidth},
                     {F::Height.FKey, Plan.FHeight},
                     {F::Count.FKey, Plan.FCount},
                     {F::LastRound.FKey, Rounds.FRounds},
                     {F::Repetitions.FKey, Rounds.FRepetitions},
                     {F::Settled.FKey, Rounds.FSettled}});
    // Added to the entry just pushed, and only for a settled cell whose correlation is zero or
    // more. A correlation of exactly 0 is therefore written, while a negative one leaves the key
    // out.
    if (Rounds.FSettled && Rounds.FRunCorrelation >= 0.0) Cells.back()[F::RunCorrelation.FKey] = Rounds.FRunCorrelation;
  }
  Result[F::CellRounds.FKey] = std::move(Cells);
}

// Each alternative keeps its own JSON type: a flag stays true or false and a whole number stays an
// integer. A value that holds none of those tested becomes null; EncodeComparisonCells drops
// absent values before it calls this. A new alternative in TCellValue needs a branch here, or it
// is silently written as null.
json CellValueJson(const TCellValue& Value) {
  if (const auto* Flag = std::get_if<bool>(&Value)) return *Flag;
  if (const auto* Whole = std::get_if<int64_t>(&Value)) return *Whole;
  if (const auto* Number = std::get_if<double>(&Value)) return *Number;
  if (const auto* Text = std::get_if<std::string>(&Value)) return *Text;
  if (const auto* List = std::get_if<TSetAsideList>(&Value)) {
    json Items = json::array();
    for (const auto& [Repetition, Ratio] : *List)
      Items.push_back({{F::SetAsideRepetition.FKey, Repetition}, {F::SetAsideRatio.FKey, Ratio}});
    return Items;
  }
  return nullptr;
}

// The rule a comparison's cells were judged by, with the clock its figures were read on
// and whether that is the wall clock only because a side had no processor time.
json RuleJson(const TComparison& Comparison, const TRunWords& Words) {
  // The method text is two phrases from Words joined by a semicolon, for people to read. The
  // numbers beside it give the same rule to programs, with the cell confidence worked out by the
  // rule itself and not stored.
  const TVerdictRule& Rule = Comparison.FRule;
  return {{F::Method.FKey, Words.FComparisonMethod(Comparison) + "; " + Words.FFamilyMethod(Rule)},
          {F::FamilyName.FKey, Words.FFamilyName()},
          {F::FamilySize.FKey, Rule.FCells},
          {F::CellConfidence.FKey, Rule.CellConfidence()},
          {F::RuleMinEffect.FKey, Rule.FMinEffect},
          {F::RuleClock.FKey, ClockName(Comparison.FClock)},
          {F::ClockFellBack.FKey, Comparison.FClockFellBack}};
}

// What every comparison holds: its kind, its rule and its cells.
json ComparisonJson(const TRunRecord& Record, const TComparison& Comparison, const TRunWords& Words) {
  // The kind's name and the cells come from functions defined after the anonymous namespace, which
  // have outside linkage and so can be used by other code as well. ComparisonsJson adds the keys
  // that belong to one kind of comparison to the object returned here.
  return {{F::Kind.FKey, ComparisonKindName(Comparison.FKind)},
          {F::Rule.FKey, RuleJson(Comparison, Words)},
          {F::ComparisonCells.FKey, EncodeComparisonCells(Record, Comparison)}};
}

// The other build's starts: what the summary reads of them, so that a redraw finds the
// same figures, failures and verdicts.
json AgainstRunsJson(const TRunRecord& Record) {
  // The starts form one flat list, each naming its own test and mode, where this build's starts
  // are nested under their cells. The keys shared with StartJson must keep the same meaning in
  // both. The output texts and the rates are not written for these starts.
  json Runs = json::array();
  for (const TStartRecord& Start : Record.FAgainstStarts) {
    json Run = {{F::Test.FKey, Start.FTest + 1},
                {F::Mode.FKey, ModeAt(Start.FMode).FSwitch},
                {F::Repetition.FKey, Start.FRepetition},
                {F::Command.FKey, Start.FCommand.CommandLine()},
                {F::Seconds.FKey, Start.FSeconds ? json(*Start.FSeconds) : json(nullptr)},
                {F::Samples.FKey, Start.FSamples},
                {F::CpuSamples.FKey, Start.FCpuSamples},
                {F::Checksum.FKey, ChecksumOrNull(Start)},
                {F::StartWallSeconds.FKey, Start.FOutcome.FWallSeconds},
                {F::ErrorLines.FKey, Start.FErrorLines}};
    PutOutcome(Run, Start);
  PutCode(Run, Start);
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

const char* DriftStateName(TDriftState State) {
  switch (State) {
    case TDriftState::Judged: return "judged";
    case TDriftState::NoReferences: break;
  }
  return "no_references";
}

// A measure taken from a reference workload borrows that workload's name, so it can be matched
// with the entry of the same name in the references. The processor share has no workload and gets
// a name of its own.
const char* DriftSourceName(TDriftSource Source) {
  switch (Source) {
    case TDriftSource::Arithmetic: return ReferenceName(TReferenceKind::Arithmetic);
    case TDriftSource::Memory: return ReferenceName(TReferenceKind::Memory);
    case TDriftSource::ProcessorShare: break;
  }
  return "processor_share";
}

// The measures are what the judgement was drawn from; the moved amount and the threshold are its
// outcome, null when not finite. The guard factor is a constant of the program, written out so the
// file shows which one was in force. The lines are the same finding in words.
json DriftJson(const TDriftGuard& Guard, const TVerdictRule& Rule, const TRunWords& Words) {
  json Measures = json::array();
  for (const TDriftMeasure& M : Guard.FMeasures)
    Measures.push_back({{F::MeasureName.FKey, DriftSourceName(M.FSource)},
                        {F::MeasureMedian.FKey, M.FMedian},
                        {F::MeasureBaseMedian.FKey, M.FBaseMedian},
                        {F::MeasureRatio.FKey, M.FRatio},
                        {F::MeasureSpread.FKey, M.FScatter},
                        {F::MeasureBaseSpread.FKey, M.FBaseScatter}});
  return {{F::DriftState.FKey, DriftStateName(Guard.FState)},
          {F::DriftMeasures.FKey, std::move(Measures)},
          {F::DriftMoved.FKey, NumberOrNull(Guard.FMoved)},
          {F::DriftThreshold.FKey, NumberOrNull(Guard.FThreshold)},
          {F::GuardFactor.FKey, DriftGuardFactor},
          {F::DriftLines.FKey, Words.FDriftLines(Guard, Rule)}};
}

// A saved run's reference times as they were read, for a redraw to judge the drift again.
json SavedReferencesJson(const TReferenceTimes& Times) {
  // Goes through every reference kind in the table and writes the times alone. Unlike
  // ReferencesJson it adds no median, scatter or method text, as those can be worked out again
  // from the times.
  json Workloads = json::array();
  for (const TReferenceKind Kind : ReferenceKinds)
    Workloads.push_back({{F::WorkloadName.FKey, ReferenceName(Kind)},
                         {F::WorkloadSeconds.FKey, Times.Of(Kind)},
                         {F::WorkloadCpuSeconds.FKey, Times.Of(Kind, TClock::Processor)}});
  return {{F::ReferenceVersion.FKey, Times.FVersion}, {F::Workloads.FKey, std::move(Workloads)}};
}

// The saved run a comparison across time was made with, as it was read: its cells'
// seconds and samples, its references and its processor shares.
json SavedRunJson(const TSavedRun& Saved) {
  // The cells carry their own allocator, mode and size and are not looked up in this run's plan or
  // mode table, so a saved cell that this run has no match for is kept as well.
  json Cells = json::array();
  for (const TSavedCell& Cell : Saved.FCells) {
    json Saving = {{F::Allocator.FKey, Cell.FAllocator},
                   {F::Mode.FKey, Cell.FMode},
                   {F::Width.FKey, Cell.FWidth},
                   {F::Height.FKey, Cell.FHeight},
                   {F::Count.FKey, Cell.FCount},
                   {F::SavedSeconds.FKey, Cell.FSeconds},
                   {F::SavedSamples.FKey, Cell.FSamples}};
    // A saved run of an older build has no processor times.
    if (!Cell.FCpuSeconds.empty()) {
      // The processor seconds decide for both keys: without them the samples are left out too,
      // even if the cell holds some.
      Saving[F::SavedCpuSeconds.FKey] = Cell.FCpuSeconds;
      Saving[F::SavedCpuSamples.FKey] = Cell.FCpuSamples;
    }
    Cells.push_back(std::move(Saving));
  }
  json Result = {{F::SavedFile.FKey, Saved.FFile},
                 {F::SavedProcessor.FKey, Saved.FCpuName},
                 {F::SavedPlan.FKey, Saved.FPlan},
                 {F::SavedRepeat.FKey, Saved.FRepeat},
                 {F::SavedCells.FKey, std::move(Cells)},
                 {F::Shares.FKey, Saved.FShares}};
  if (Saved.FReferences) Result[F::SavedReferences.FKey] = SavedReferencesJson(*Saved.FReferences);
  return Result;
}

// The comparisons the run holds, each with what it was made from besides the record's
// own starts, so that a saved run draws the same comparisons again.
json ComparisonsJson(const TRunRecord& Record, const TRunSummary& Summary, const TRunWords& Words) {
  json List = json::array();
  // The summary always holds an allocator comparison, so the record tells whether it means
  // anything: it is listed from two repetitions on, or when the run was made in rounds. One
  // repetition and no rounds give no entry. The comparison with another build and the one with a
  // saved run follow in that order, where the summary has them.
  if (Record.FRepeat >= 2 || Record.FRounds > 0) List.push_back(ComparisonJson(Record, Summary.FAllocators, Words));
  if (Summary.FAgainst) {
    json Against = ComparisonJson(Record, *Summary.FAgainst, Words);
    Against[F::ProgramsDir.FKey] = Summary.FAgainst->FSource;
    // These starts come from the record, while the verdicts of the entry come from the summary, so
    // the two must belong to the same run.
    Against[F::AgainstRuns.FKey] = AgainstRunsJson(Record);
    List.push_back(std::move(Against));
  }
  if (Summary.FBaseline) {
    const TComparison& Baseline = *Summary.FBaseline;
    json Entry = ComparisonJson(Record, Baseline, Words);
    Entry[F::BaselineFile.FKey] = Baseline.FSource;
    Entry[F::BaselineWarnings.FKey] = Words.FBaselineWarnings(Record, Baseline);
    Entry[F::Drift.FKey] = DriftJson(Baseline.FDrift, Baseline.FRule, Words);
    // The saved run is held apart from the comparison made with it. If it is missing, the entry
    // still has its verdicts and warnings but not the times they were drawn from.
    if (Summary.FBaselineRun) Entry[F::Saved.FKey] = SavedRunJson(*Summary.FBaselineRun);
    List.push_back(std::move(Entry));
  }
  return List;
}

}  // namespace

// The answer's figures and the list of comparisons both take the name from here, so a reader can
// match one with the other. The build comparison is called "against"; a kind outside the
// enumeration reads "baseline".
const char* ComparisonKindName(TComparisonKind Kind) {
  switch (Kind) {
    case TComparisonKind::Allocators: return "allocators";
    case TComparisonKind::Build: return "against";
    case TComparisonKind::Baseline: break;
  }
  return "baseline";
}

nlohmann::json EncodeComparisonCells(const TRunRecord& Record, const TComparison& Comparison) {
  json Cells = json::array();
  for (const TComparisonCell& Cell : Comparison.FCells) {
    // A cell outside the plan (a summary built by hand) has nothing to name it by.
    if (Cell.FTest < 0 || static_cast<std::size_t>(Cell.FTest) >= Record.FTests.size() || Cell.FMode < 0 ||
        static_cast<std::size_t>(Cell.FMode) >= DrawingModes.size())
      continue;
    // Bundles what a column may need to work out its value: the run, the whole comparison and this
    // cell.
    const TCellSource Source{Record, Comparison, Cell};
    json Entry = json::object();
    for (const TCellColumnDef& Column : ComparisonColumns) {
      // Some columns belong to certain comparisons only, so entries of two kinds can have
      // different keys. This test looks at the comparison, the one on the value below at the
      // single cell.
      if (!InFile(Column, Comparison)) continue;
      const TCellValue Value = ColumnValue(Column, Source);
      // An absent value leaves the key out of this entry, so neighbouring cells of one comparison
      // may differ in their keys too.
      if (!std::holds_alternative<TCellAbsent>(Value)) Entry[Column.FKey] = CellValueJson(Value);
    }
    Cells.push_back(std::move(Entry));
  }
  return Cells;
}

nlohmann::json EncodeProcessor(const TCPUFacts& Info, const std::string& ProcessorName) {
  char Signature[16];
  // Eight digits with leading zeros, so 0x306C3 is written as "0x000306C3". The text takes ten
  // characters and a terminating zero, which fits in the sixteen. The cast gives the variadic call
  // the exact type that the format expects.
  std::snprintf(Signature, sizeof Signature, "0x%08X", static_cast<unsigned int>(Info.FSignature));
  // The display family, model and stepping are worked out from the signature and written in an
  // object of their own, beside the family and model held in Info, since the two pairs need not be
  // equal.
  const TDisplayModel Display = DisplayModelOf(Info.FSignature);
  return {
      {F::CpuName.FKey, ProcessorName},
      {F::Vendor.FKey, {{F::VendorText.FKey, CPUVendorText(Info.FVendor)}, {F::VendorId.FKey, Info.FVendor}}},
      {F::Family.FKey, Info.FFamily},
      {F::Model.FKey, Info.FModel},
      {F::Signature.FKey, Signature},
      {F::CachesKb.FKey,
       {{F::L1Code.FKey, Info.FL1CodeKB}, {F::L1Data.FKey, Info.FL1DataKB}, {F::L2.FKey, Info.FL2KB},
        {F::L3.FKey, Info.FL3KB}}},
      {F::Extensions.FKey, SplitList(Info.FInfo.ExtensionList)},
      {F::Features.FKey, SplitList(Info.FInfo.FeatureList)},
      {F::CpuLines.FKey, CPUReportLines(Info, ProcessorName)},
      {F::Flags.FKey, FlagsJson(Info.FInfo)},
      {F::Display.FKey,
       {{F::Family.FKey, Display.FFamily}, {F::Model.FKey, Display.FModel}, {F::Stepping.FKey, Display.FStepping}}},
      {F::SystemCaches.FKey, SystemCachesJson(Info.FSystemCaches)},
  };
}

nlohmann::json EncodeRun(const TRunRecord& Record, const TRunSummary& Summary, const TRunWords& Words) {
  json Allocators = json::array();
  for (const auto& [Program, Version] : Record.FMachine.FAllocators)
    Allocators.push_back({{F::AllocatorProgram.FKey, Program}, {F::AllocatorVersion.FKey, Version}});
  // nlohmann's json keeps object keys sorted by name, so the order of the rows here does not set
  // their order in the file. Fields that may be missing altogether are added after this list;
  // those in it are present in each result.
  json Result = {
      {F::SchemaVersion.FKey, ResultSchemaVersion},
      {F::Tool.FKey, {{F::ToolName.FKey, "test_qvx"}, {F::ToolVersion.FKey, Record.FMachine.FToolVersion}}},
      {F::StartTime.FKey, Record.FStartTime},
      {F::Processor.FKey, EncodeProcessor(Record.FProcessor, Record.FCpuName)},
      {F::Allocators.FKey, std::move(Allocators)},
      {F::Machine.FKey, MachineJson(Record)},
      {F::Plan.FKey, Record.FPlan},
      {F::Repeat.FKey, Record.FRepeat},
      {F::Cells.FKey, CellsJson(Record, Summary)},
      {F::TotalSeconds.FKey, Summary.FTotalTime},
      {F::WallSeconds.FKey, Record.FWallSeconds},
      {F::Errors.FKey, Summary.FErrors},
      {F::Warnings.FKey, Words.FWarnings(Record, Summary)},
      {F::EndError.FKey, Record.FEndError},
      {F::MinEffect.FKey, Summary.FAllocators.FRule.FMinEffect},
      {F::Clock.FKey, ClockName(Summary.FClock)},
  };
  // A run read from a file saved before the references were measured has none.
  if (Record.FReferences.FVersion != 0) Result[F::References.FKey] = ReferencesJson(Record.FReferences, Summary, Words);
  // The answer is written twice, in words for people and as figures for programs, and both come
  // from the same object so they cannot disagree. A run without an answer has neither key.
  if (Summary.FAnswer) {
    Result[F::Answer.FKey] = Words.FAnswer(Record, *Summary.FAnswer);
    Result[F::AnswerFigures.FKey] = AnswerFiguresJson(*Summary.FAnswer);
  }
  // Puts its keys straight into the top level of the result, not into an object of their own, so
  // their names must not clash with those above.
  AddRounds(Record, Result);
  json Comparisons = ComparisonsJson(Record, Summary, Words);
  // A run with nothing to compare has no such key, rather than an empty list.
  if (!Comparisons.empty()) Result[F::Comparisons.FKey] = std::move(Comparisons);
  return Result;
}
