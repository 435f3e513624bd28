// The record of a benchmark run: what was planned and started, what each child printed
// and how it ended, the figures read from it, and the machine's state around the run.
// Everything a view of the run shows is drawn from it (through the run's summary); a
// view reads no global and starts no process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_protocol.h"
#include "cpu_report.h"
#include "process_runner.h"
#include "reference_work.h"

// One test of a plan: one child program at one picture size and count.
struct TRunTest {
  std::string FCaption;
  std::string FMemoLine;
  std::string FProgram;
  // "Default" or "FastMM".
  std::string FAllocator;
  int64_t FWidth = 0;
  int64_t FHeight = 0;
  int64_t FCount = 0;
  bool FSkipFill = false;
  // Indexes into DrawingModes, in run order.
  std::vector<int> FModes;

  std::string SizeText() const { return ::SizeText(FWidth, FHeight, FCount); }
  // "256x256".
  std::string Dimensions() const;
};

// One start of a child.
struct TStartRecord {
  int FTest = 0;
  // Index into DrawingModes.
  int FMode = 0;
  // 0-based repetition of the cell.
  int FRepetition = 0;
  TChildCommand FCommand;
  TChildOutcome FOutcome;
  std::vector<std::string> FOutput;
  std::vector<std::string> FErrorOutput;
  // The result line split into its three texts, when it had that form.
  bool FHaveResult = false;
  std::string FSecondsText;
  std::string FBpsText;
  std::string FFillrateText;
  // The seconds read from FSecondsText, once read.
  std::optional<double> FSeconds;
  // The seconds text could not be read: the run ended here, before this start's
  // error lines were taken.
  bool FSecondsUnreadable = false;
  std::optional<uint32_t> FChecksum;
  // The wall-clock samples, and the same batches by the child's processor time (none
  // from a child that prints no such line).
  std::vector<double> FSamples;
  std::vector<double> FCpuSamples;
  // The machine code of the mode's kernel, from a child that prints it.
  std::optional<TKernelCode> FCode;
  // The lines this start adds to the run's error lines.
  std::vector<std::string> FErrorLines;
  // The pinned processor's probe just before this start, in seconds (0: not probed).
  double FProbeSeconds = 0.0;
};

// A cell of the full plan that was not started: the processor lacks the instruction
// set its kernel needs.
struct TUnsupportedCell {
  int FTest = 0;
  int FMode = 0;
  std::string FNeeds;
};

// A processor's speed in the short memory probe.
struct TProbeFigure {
  int FCpu = 0;
  double FSeconds = 0.0;
};

// Facts about the machine and the programs.
struct TMachineFacts {
  std::string FToolVersion;
  std::string FKernelRelease;
  int FCoreCount = 0;
  // Each child program's "--version" line, by program file name.
  std::vector<std::pair<std::string, std::string>> FAllocators;
};

// The reference workloads' times through a run: one measurement of each kind just
// before every start, in the order of the starts, by each clock (processor times are
// none in a file saved before runs measured them).
struct TReferenceTimes {
  int FVersion = ReferenceVersion;
  // Indexed by TReferenceKind.
  std::array<std::vector<double>, ReferenceKinds.size()> FSeconds;
  std::array<std::vector<double>, ReferenceKinds.size()> FCpuSeconds;

  std::vector<double>& Of(TReferenceKind Kind, TClock Clock = TClock::Wall) {
    return (Clock == TClock::Wall ? FSeconds : FCpuSeconds)[static_cast<std::size_t>(Kind)];
  }
  const std::vector<double>& Of(TReferenceKind Kind, TClock Clock = TClock::Wall) const {
    return (Clock == TClock::Wall ? FSeconds : FCpuSeconds)[static_cast<std::size_t>(Kind)];
  }
};

// The Default and the FastMM test of one mode at one size; -1 where the plan has none.
struct TCellPair {
  int FMode = 0;
  int FBaseTest = -1;
  int FOtherTest = -1;

  int AnyTest() const { return FBaseTest >= 0 ? FBaseTest : FOtherTest; }
  bool operator==(const TCellPair&) const = default;
};

// Why a comparison in rounds stopped running rounds.
enum class TRoundsEnd {
  // Not a comparison in rounds, or one that ended by an error.
  None,
  // Every cell was settled.
  Settled,
  // The next round would not have fitted in the time limit.
  TimeUp,
  // The cells still undecided had run as many repetitions as a cell may.
  Bound,
  // A front end stopped it (its Stop button): the whole pairs run until then count.
  Stopped,
};

// How one cell pair of a comparison in rounds fared.
struct TCellRounds {
  TCellPair FCell;
  // The rounds it ran, from the first on without a gap: it left the rounds after this one.
  int FRounds = 0;
  // Its repetitions, numbered 0 to FRepetitions - 1 across the rounds.
  int FRepetitions = 0;
  // The judge found it settled after round FRounds; false when the time or the bound
  // ended the rounds first.
  bool FSettled = false;
  // The comparison's correlation of neighbours as the look that settled the cell took
  // it (negative: none kept, as in files of before): the cell is judged with it again,
  // so that the pairs other cells ran after it left do not change its verdict.
  double FRunCorrelation = -1.0;
};

struct TRunRecord {
  std::string FCpuName;
  // What the bitmap library detected about the processor.
  TCPUFacts FProcessor;
  TMachineFacts FMachine;
  std::string FProgramDir;
  // "fixed" or "full".
  std::string FPlan = "fixed";
  // The pattern the plan was cut down by; empty: every cell of the plan.
  std::string FFilter;
  // How often each cell ran; in a comparison in rounds, how often in the first round.
  int FRepeat = 1;
  // A comparison in rounds: the rounds run (0: the run was not one), why they stopped,
  // the time limit (0: none) and each cell pair's rounds, in plan order.
  int FRounds = 0;
  TRoundsEnd FEndedBy = TRoundsEnd::None;
  double FMaxSeconds = 0.0;
  // ... the repetitions each round after the first added and the most a cell could
  // have, as the run was planned (0: not kept, a file of an earlier version).
  int FRoundRepetitions = 0;
  int FMaxRepetitions = 0;
  std::vector<TCellRounds> FCellRounds;
  std::vector<TRunTest> FTests;
  std::vector<TStartRecord> FStarts;
  // With another build to compare against: its directory (ending in "/") and the
  // starts of its children, interleaved with FStarts on the same processor.
  std::string FAgainstDir;
  std::vector<TStartRecord> FAgainstStarts;
  std::vector<TUnsupportedCell> FUnsupported;
  // The processor the children ran on; -1 when they were not pinned.
  int FPinnedCpu = -1;
  // Every usable processor's probe at the start of the run.
  std::vector<TProbeFigure> FProbes;
  // What the pinned processor did between the first and the last start: its busy
  // seconds (from the system's counters; negative when not measured), the launcher's
  // own processor seconds and the wall seconds of that span. What the children and
  // the launcher did not use of the busy time, other programs took.
  double FPinnedBusySeconds = -1.0;
  double FLauncherCpuSeconds = 0.0;
  double FBusySpanSeconds = 0.0;
  double FLoadAtStart = 0.0;
  double FLoadAtEnd = 0.0;
  TReferenceTimes FReferences;
  // UTC, ISO 8601.
  std::string FStartTime;
  double FWallSeconds = 0.0;
  // Why the run ended early, when it did.
  std::string FEndError;
};

// The run's error lines in the order in which they arose, the other build's after this
// build's: every start's lines but those of a start whose seconds ended the run.
std::vector<std::string> RunErrorLines(const TRunRecord& Record);

// The test and the mode of a start.
const TRunTest& TestOf(const TRunRecord& Record, int Test);
// "Draw alpha 256x256".
std::string CellName(const TRunRecord& Record, int Test, int Mode);

// Every mode at every size, sizes in plan order, modes in mode order.
std::vector<TCellPair> PairCells(const TRunRecord& Record);

// The time now, UTC, in the form the record's times take: 2025-01-31T12:00:00Z.
std::string UtcNow();
