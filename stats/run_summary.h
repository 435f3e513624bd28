// The run's summary, computed once from its record by Summarize: per cell the figures
// the table shows and the values behind them, their range and disagreement mark, the
// total, each start's seconds for the statistics, the reference workloads' medians,
// the three comparisons, and what the run noticed about its figures. Every view reads
// its figures from here; none computes a statistic of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baseline.h"
#include "comparison.h"
#include "run_record.h"
#include "run_stats.h"

// A smallest and a largest value.
struct TValueRange {
  double FLow = 0.0;
  double FHigh = 0.0;
};

// One test's figures for one mode.
struct TCellSummary {
  int FTest = 0;
  int FMode = 0;
  // Not started: the instruction set the processor lacks.
  std::string FNeeds;
  // A figure to show. The texts: the child's own for a single run; for repeated runs
  // the median seconds and the bps and fillrate that follow from it, as the children
  // compute theirs.
  bool FHave = false;
  std::string FSeconds, FBps, FFillrate;
  // The seconds for the statistics and the fill rate (Mpix/s) that follows.
  double FMedianSeconds = 0.0;
  double FFillrateValue = 0.0;
  // The median of the runs' seconds by the children's processor time; none unless
  // every run with seconds has them.
  std::optional<double> FMedianCpuSeconds;
  // Runs with a readable result, and their samples.
  int FRuns = 0;
  int FSampleCount = 0;
  // Repeated runs whose coefficient of variation is above DisagreeingVariation.
  bool FDisagree = false;
  // The range of the fill rates of the runs (two or more) and of every sample of every
  // run (two or more).
  std::optional<TValueRange> FRunFillrates;
  std::optional<TValueRange> FSampleFillrates;
};

// One reference workload of the run: its median seconds and its scatter
// (ReferenceScatter); none without times.
struct TReferenceFigures {
  TReferenceKind FKind = TReferenceKind::Arithmetic;
  std::optional<double> FMedian;
  std::optional<double> FScatter;
};

// Comparisons read the children's processor time unless told otherwise: other
// programs' time on the processor is not the program's.
inline constexpr TClock DefaultClock = TClock::Processor;

// Other programs took the pinned processor's time while the run measured: their
// seconds, the seconds of that span and the processor.
struct TBusyMachine {
  double FOtherSeconds = 0.0;
  double FSpanSeconds = 0.0;
  int FCpu = -1;
  // The share of the span other programs took.
  double Share() const { return FSpanSeconds > 0.0 ? FOtherSeconds / FSpanSeconds : 0.0; }
};

// Why a comparison that called no cell cannot tell.
enum class TCannotTell {
  // It called some cell.
  No,
  // Across time: the machine's drift since the saved run cannot be judged.
  DriftUnjudged,
  // On the wall clock, with other programs busy on the processor.
  BusyOnWallClock,
  // No cell has pairs (runs, against a saved run) enough to judge.
  TooFewPairs,
  // The pairs scatter too widely: by TAnswer::FScatter.
  Scatter,
};

// A size of picture a cell filter names.
struct TPictureSize {
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  bool operator==(const TPictureSize&) const = default;
};

// The next step of a paired comparison that left cells undecided, as a new run would
// take it (it starts from nothing, so its cost adds this run's own): the pairs from
// this run's own scatter, the time from each cell's own seconds per pair. A step is
// offered for the cells an hour settles, the cheapest first; the others are counted.
struct TNextStep {
  // About how many more pairs the cells an hour settles need (the most of them), and
  // the seconds and whole minutes (1 at least) a run that gives them would take; 0
  // pairs: no such step, only waiting for an idle machine.
  int FMorePairs = 0;
  double FSeconds = 0.0;
  int FMinutes = 0;
  // The seconds those more pairs take by themselves, and a time limit (whole seconds)
  // that fits a run giving them, with room for a run's times to move (FittingLimit).
  double FPairSeconds = 0.0;
  int FMaxTime = 0;
  // The cells the hour settles, the cheapest first.
  std::vector<TCellRef> FSettledCells;
  // Cells without a pair to judge (their error lines tell why).
  int FNoPairs = 0;
  // Cells the pairs a run may take (FPairCap) cannot settle.
  int FBeyondCap = 0;
  int FPairCap = 0;
  // Cells that need more than an hour.
  int FBeyondHour = 0;
  // When cells are left beyond the cap or the hour: the modes (indexes into
  // DrawingModes) and sizes, in first-seen order, of a cell filter that runs the cells
  // the hour settles and no other undecided cell, with the seconds and whole minutes
  // its run would take (settled cells it selects run again). Empty when no pattern
  // of modes and sizes does.
  std::vector<int> FFilterModes;
  std::vector<TPictureSize> FFilterSizes;
  double FFilterSeconds = 0.0;
  int FFilterMinutes = 0;
  int FFilterMaxTime = 0;
};

// A time limit that fits a run expected to take Seconds: a tenth more, up to whole
// tens of seconds, 10 at least.
int FittingLimit(double Seconds);

// What the comparison the run was asked for found: its counts per verdict, the cells
// of each called verdict, why it cannot tell when it called none, the busy machine
// beside it, and the next step for the cells left open.
struct TAnswer {
  // Which comparison answers: another build's, else the saved run's, else the
  // allocators' of a repeated run.
  TComparisonKind FKind = TComparisonKind::Allocators;
  // The clock its figures were read on, and the smallest difference that matters (a
  // fraction).
  TClock FClock = TClock::Wall;
  double FMinEffect = DefaultMinEffect;
  int FFaster = 0;
  int FSlower = 0;
  int FSame = 0;
  int FSlightlyFaster = 0;
  int FSlightlySlower = 0;
  int FFasterUnsized = 0;
  int FSlowerUnsized = 0;
  int FUndecided = 0;
  // The cells of the called verdicts, in the comparison's order (as many as each count).
  std::vector<TCellRef> FFasterCells;
  std::vector<TCellRef> FSlowerCells;
  std::vector<TCellRef> FSlightlyFasterCells;
  std::vector<TCellRef> FSlightlySlowerCells;
  std::vector<TCellRef> FFasterUnsizedCells;
  std::vector<TCellRef> FSlowerUnsizedCells;
  // The differences of the slight and the unsized verdicts, as fractions: the least
  // and the most their intervals allow (meaningful when the count is above 0).
  TValueRange FSlightlyFasterBy{1.0, 0.0};
  TValueRange FSlightlySlowerBy{1.0, 0.0};
  TValueRange FFasterUnsizedBy{1.0, 0.0};
  TValueRange FSlowerUnsizedBy{1.0, 0.0};
  // Why it cannot tell, when it called no cell; with Scatter, the median of the
  // cells' scatter of their log ratios (a fraction).
  TCannotTell FCannotTell = TCannotTell::No;
  double FScatter = 0.0;
  // Other programs were busy on the processor.
  std::optional<TBusyMachine> FBusy;
  // A paired comparison with undecided cells.
  std::optional<TNextStep> FNext;
  // Between builds, the called cells whose kernel is the same code in both, with where
  // it starts in the other build and in this one.
  std::vector<std::pair<TCellRef, std::pair<uint64_t, uint64_t>>> FMovedCode;
};

// What makes a run's figures unfit for comparison, one kind per thing noticed.
enum class TWarningKind {
  // Processors that differ: FCpu took FRatio times as long as FOtherCpu in the memory
  // probe; FPinnedCpu is where every child ran (-1: the children were not pinned).
  UnlikeProcessors,
  // Other programs took the processor from the starts of FCells (each with its
  // allocator): those figures are too slow.
  ProcessorTaken,
  // Other programs were busy on the pinned processor through the run: FBusy.
  BusyMachine,
  // The pinned processor FCpu changed speed: its probe ranged from FLow to FHigh seconds;
  // the cells FCells (without allocator) had starts whose probe strayed.
  SpeedChanged,
  // The seconds text of start FStart (an index into the record's starts) was read as
  // FValue by its digits and first decimal mark alone.
  OddSeconds,
  // The comparison FComparison set the pairs FSetAside aside as caught by a step in
  // the machine's speed.
  PairsSetAside,
};

// A pair a comparison set aside: its cell, its repetition (0-based) and its ratio.
struct TSetAsidePair {
  TCellRef FCell;
  int FRepetition = 0;
  double FRatio = 0.0;
};

// One warning: its kind and the facts that kind names (the others keep their defaults).
struct TRunWarning {
  TWarningKind FKind = TWarningKind::UnlikeProcessors;
  int FCpu = -1;
  int FOtherCpu = -1;
  int FPinnedCpu = -1;
  double FRatio = 0.0;
  double FLow = 0.0;
  double FHigh = 0.0;
  std::vector<TCellRef> FCells{};
  TBusyMachine FBusy{};
  int FStart = -1;
  double FValue = 0.0;
  TComparisonKind FComparison = TComparisonKind::Allocators;
  std::vector<TSetAsidePair> FSetAside{};
};

// Two or more allocators' starts of one cell gave different checksums: the cell (test
// and mode of any of its starts) and each checksum with the allocators that gave it,
// in checksum order.
struct TChecksumMismatch {
  int FTest = 0;
  int FMode = 0;
  std::vector<std::pair<uint32_t, std::vector<std::string>>> FSums;
};

struct TRunSummary {
  // The clock the comparisons were asked to read (each says which it did read).
  TClock FClock = DefaultClock;
  // Test by test, each test's modes in plan order; only the cells the run reached.
  std::vector<TCellSummary> FCells;
  // The run went through the whole plan.
  bool FComplete = true;
  // The sum of the seconds column: the children's seconds for a single run, the
  // cells' medians for repeated ones.
  double FTotalTime = 0.0;
  bool FAnyDisagree = false;
  // Each start's seconds for the statistics (PreciseSeconds), in the order of the
  // record's starts; none for a start without seconds.
  std::vector<std::optional<double>> FStartSeconds;
  // ... and by the child's processor time (ClockSeconds); none for a start without
  // processor-time samples.
  std::vector<std::optional<double>> FStartCpuSeconds;
  // The reference workloads, in the order of ReferenceKinds.
  std::vector<TReferenceFigures> FReferences;
  // Every cell both allocators ran (the tables show it for repeated runs only).
  TComparison FAllocators;
  std::optional<TComparison> FBaseline;
  // The saved run FBaseline was compared with, as it was read: a saved result carries
  // it, so that its redraw compares again.
  std::optional<TSavedRun> FBaselineRun;
  // With another build run alongside.
  std::optional<TComparison> FAgainst;
  // What answers the run's comparison: what was found, why it cannot tell when it
  // cannot, and the next step with its cost; none without a comparison. The views word
  // it (AnswerText).
  std::optional<TAnswer> FAnswer;
  // The run's error lines (RunErrorLines).
  std::vector<std::string> FErrors;
  // Unlike processors, other programs on the pinned processor, a processor whose
  // speed moved, odd seconds texts, pairs set aside; the views word them
  // (WarningTexts).
  std::vector<TRunWarning> FWarnings;
  // Cells whose Default and FastMM pictures differ.
  std::vector<TChecksumMismatch> FChecksumMismatches;
  // Starts (indexes into the record's starts) that ran but printed nothing (or a zero
  // byte first): their rows are lost.
  std::vector<int> FSilentStarts;
  // Starts (indexes into the record's starts) whose checksum is missing where the other
  // allocator gave one: the cell's pictures went unchecked.
  std::vector<int> FChecksumGaps;
  // Each program that could not be started, once, with the reason, in the order met.
  std::vector<std::pair<std::string, std::string>> FStartFailures;

  // The cell of Test and Mode, or null.
  const TCellSummary* Cell(int Test, int Mode) const;
  // Where each cell is in FCells, by test and mode.
  std::map<std::pair<int, int>, std::size_t> FCellIndex;
};

// A start whose probe of the pinned processor strays further than this from the run's
// typical probe ran on a processor whose speed had moved.
inline constexpr double DriftLimit = 0.10;

// Above this coefficient of variation a cell's runs are taken to disagree.
inline constexpr double DisagreeingVariation = 0.05;

// Other programs that took more than this share of the pinned processor's time during
// the run are named in a warning.
inline constexpr double OtherWorkLimit = 0.05;

// Processors whose probes differ by more than this are called unlike.
inline constexpr double UnlikeProcessors = 0.10;

// The family of the allocator comparison of a run of Tests repeated: every mode at
// every size that both allocators run.
int AllocatorFamilySize(const std::vector<TRunTest>& Tests);
// ... of the fixed plan.
int FixedPlanAllocatorFamily();

// MinEffect is the smallest difference that matters (a fraction), for every comparison;
// Clock the clock every comparison reads where both sides have figures on it.
TRunSummary Summarize(const TRunRecord& Record, const TSavedRun* Baseline = nullptr,
                      double MinEffect = DefaultMinEffect, TClock Clock = DefaultClock);
