// A benchmark run: the plan carried out one child start after another, pinned to one
// processor, each start's output read into the run's record. The run returns its
// record; the window and the console runner show it through the summary and the
// reporters.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cell_filter.h"
#include "process_runner.h"
#include "processor_pinning.h"
#include "reference_work.h"
#include "round_shares.h"
#include "run_record.h"
#include "stop_request.h"
#include "string_list.h"

// The directory of the program file that ExeLink (normally /proc/self/exe) points at,
// with its trailing "/"; empty when the link cannot be read. Nothing is guessed.
std::string ProgramDirectory(const std::string& ExeLink = "/proc/self/exe");

// Why a run cannot be carried out as asked.
enum class TRunErrorCode {
  // The program's own directory is unknown: children from a guessed one could be any
  // program of that name.
  NoProgramDir,
  // The cell filter cannot select cells: FFilterProblem says why.
  Filter,
  // The processor asked for (FCpu) is not one this program may use, or the program
  // cannot be kept on it.
  ProcessorNotAllowed,
  ProcessorNotKept,
  // No test of the plan runs FProgram at FSize.
  NoSuchTest,
  // None of the plan's cells is among the cells the run was cut to (a saved run's).
  NoComparedCell,
  // The first round of a comparison in rounds (FPairs pairs of each of FCells cells)
  // needs about FSecondsNeeded, more than the time limit FLimitSeconds.
  FirstRoundTooLong,
};

// A run error's code and its facts; the callers word them in their own terms.
struct TRunErrorFacts {
  TRunErrorCode FCode = TRunErrorCode::NoProgramDir;
  // The filter's problem as the filter's parser states it (cell_filter.h).
  std::string FFilterProblem{};
  int FCpu = -1;
  std::string FProgram{};
  std::string FSize{};
  int FPairs = 0;
  int FCells = 0;
  long FSecondsNeeded = 0;
  double FLimitSeconds = 0.0;
};

// Raised for a run that cannot be carried out as asked: no program directory, a filter
// that selects nothing, a processor that cannot be pinned, a first round beyond the
// time limit. Its what() is the code's name only: a caller words FFacts.
class TRunError : public std::runtime_error {
public:
  explicit TRunError(TRunErrorFacts Facts);
  TRunErrorFacts FFacts;
};

// The code's name: "FirstRoundTooLong".
const char* RunErrorCodeName(TRunErrorCode Code);

// The text an error display shows: the error's text with a full stop appended when it
// does not end in one.
std::string ErrorDisplayText(const std::string& Message);

using TChildRunner =
    std::function<TChildOutcome(const TChildCommand&, TStringList&, TStringList&)>;

// Where a run reports how far it has come.
class TRunProgress {
public:
  virtual ~TRunProgress() = default;
  // Once the run has its plan and processor, before its first start.
  virtual void RunBegins(const TRunRecord& Record) { (void)Record; }
  // Before the starts of test Test of a single run.
  virtual void TestBegins(const TRunRecord& Record, int Test) {
    (void)Record;
    (void)Test;
  }
  // Before start Index (0-based) of Count. LeftSeconds is negative while there is no
  // estimate yet.
  virtual void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index,
                           int Count, double ElapsedSeconds, double LeftSeconds) = 0;
  // After round Round (1-based) of a comparison in rounds: Settled of the Cells cell
  // pairs in the rounds are settled so far, Elapsed seconds of the run have passed,
  // and the rounds are estimated to end in LeftEstimate seconds: when the undecided
  // cells have had the pairs the judge expects them to need, or at the time limit,
  // whichever comes first, and no sooner than the next round's end (0: the rounds have
  // ended; negative: no estimate).
  virtual void RoundEnds(const TRunRecord& Record, int Round, int Settled, int Cells, double Elapsed,
                         double LeftEstimate) {
    (void)Record;
    (void)Round;
    (void)Settled;
    (void)Cells;
    (void)Elapsed;
    (void)LeftEstimate;
  }
  virtual void RunEnds(const TRunRecord& Record) = 0;
};

// What decides, between the rounds of a comparison, which cells need more repetitions.
// The engine knows no statistic: it only runs again what the judge names.
class TRoundJudge {
public:
  virtual ~TRoundJudge() = default;
  // After round Round (1-based): the cell pairs (as PairCells gives them) that are not
  // settled yet and should run again. The record's FCellRounds already counts this
  // round: the cells that ran in it have FRounds == Round. A pair that had left the
  // rounds before stays out whatever the answer.
  virtual std::vector<TCellPair> Undecided(const TRunRecord& Record, int Round) = 0;
  // After Undecided: about how many more pairs Pair needs to settle, if what was seen
  // holds, or -1 when that is not known (so the time left is the limit's).
  virtual int PairsToSettle(const TCellPair& Pair) const {
    (void)Pair;
    return -1;
  }
  // The cells of the comparison asked for that Pair carries (two against another
  // build: each allocator's), and how many of them are settled, as the last
  // Undecided found them: the progress counts cells, not pairs.
  virtual int CellsIn(const TCellPair& Pair) const {
    (void)Pair;
    return 1;
  }
  virtual int SettledIn(const TCellPair& Pair, bool PairSettled) const {
    (void)Pair;
    return PairSettled ? 1 : 0;
  }
  // After Undecided: what a judge whose looks depend on the whole comparison keeps with
  // a cell that settles, so that it is judged again as it was (negative: nothing).
  virtual double SettledWith() const { return -1.0; }
};

enum class TPinMode { Auto, None, Fixed };

struct TRunOptions {
  // How often each cell runs; from 2 on, Default and FastMM alternate A B B A.
  int FRepeat = 1;
  // Every mode the children know, at both sizes, instead of the fixed plan.
  bool FFullPlan = false;
  TPinMode FPinMode = TPinMode::Auto;
  int FPinCpu = -1;
  TChildLimits FLimits;
  // Another build's directory (ending in "/"): with FRepeat >= 2 each cell also runs
  // that build's child, interleaved with this build's.
  std::string FAgainstDir;
  // The plan cut down to the cells this pattern selects (see cell_filter.h); empty:
  // every cell.
  std::string FFilter;
  // ... and further to these cells, when not empty: those of a saved run this run is
  // compared with, so that no start goes to a cell that has nothing to be compared with.
  std::vector<TPlanCell> FOnlyCells;
  // A comparison in rounds (with a judge): the time limit in seconds (0: none), the
  // repetitions each round after the first adds to every undecided cell (even, so each
  // round is balanced), and the most repetitions a cell may have in all.
  double FMaxSeconds = 0.0;
  int FRoundRepetitions = 2;
  int FMaxRepetitions = 1000;
};

// What a whole run keeps of its children's output, in bytes of memory held (each line
// counted as TStringList::HeldBytes), whatever the number of repetitions and the
// output format: the lines it shows and records. A start past it keeps fewer lines and
// says so; the figures it printed are read all the same.
inline constexpr std::size_t KeptChildOutputBytes = std::size_t{2} << 20;

// The kernel release, the number of processors and each child program's "--version"
// line, asked of the programs in ProgramDir.
TMachineFacts GatherMachineFacts(const std::string& ProgramDir, const std::string& ToolVersion);

// Why the children of another build in Dir (ending in "/") cannot serve, or empty when
// they can: each of bench_std.exe and bench_fmm.exe must be an executable regular
// file that answers --version with a line and exit status 0 within 10 seconds.
std::string CheckOtherBuild(const std::string& Dir);

// Seconds the rest of the run will take, the start beginning now (the record's last)
// included: every repetition still to come of every cell, judged by the durations
// measured so far (the cell's own, else its mode's per pixel and frame, else the whole
// run's). Cells of ModesNotRun are not started and take no time. Negative while no
// cell has run twice.
double EstimateSecondsLeft(const TRunRecord& Record, const std::vector<int>& ModesNotRun = {});

class TRunEngine {
public:
  TRunEngine();
  virtual ~TRunEngine();

  // Carries out the plan and returns the record, complete with the machine's facts.
  // Without a judge every cell runs FOptions.FRepeat times. With one the run is a
  // comparison in rounds: the first round runs every cell FOptions.FRepeat times (2 at
  // least), each later round FOptions.FRoundRepetitions more of the cells the judge
  // finds undecided, in plan order, until none is left, the next round is estimated
  // to overrun the time limit by more than one start, or the cells have
  // FOptions.FMaxRepetitions. A round once begun is finished, so its pairs are whole;
  // a first round that its first starts show cannot end within the time limit raises
  // TRunError, naming the time it needs. A cell pair whose seconds are unusable (zero,
  // not finite) leaves the rounds with an error line.
  // Raises TRunError before starting anything when there is no program directory, the
  // filter cannot select cells or the processor asked for cannot be used;
  // TConvertError when a seconds text cannot be read and TInterrupted on an
  // interrupt, both ending the run at once with FRecord.FEndError set.
  const TRunRecord& Execute();

  // One test of the plan: every mode of it, one start each.
  void RunTestSet(const std::string& ProgramName, const std::string& SizeText, bool SkipFill);

  // The processor's display name, for the record.
  std::string FCpuName;
  // The directory the children are started from, ending in "/".
  std::string FProgramDir;
  TRunOptions FOptions;
  // The record of the current or last run.
  TRunRecord FRecord;
  // Starts one child; RunChild with FOptions.FLimits unless a test replaces it.
  TChildRunner FRunChild;
  // Asks the programs for the machine's facts at the end of the run; the real ones
  // unless a test replaces it.
  std::function<TMachineFacts(const std::string& ProgramDir)> FGatherFacts;
  // The machine's one-minute load average; the system's unless a test replaces it.
  std::function<double()> FLoadAverage;
  // Null: no progress reports.
  TRunProgress* FProgress = nullptr;
  // Null: every cell runs FOptions.FRepeat times; else the run goes in rounds.
  TRoundJudge* FJudge = nullptr;
  // A front end's stop, or null. A comparison in rounds that is stopped ends as at its
  // time limit, but at once: the pairs left incomplete by the stop are dropped, every
  // whole pair is kept and FEndedBy is Stopped. Any other run raises TStopped with
  // FRecord.FEndError set, as at an interrupt.
  TStopRequest* FStop = nullptr;
  // Monotonic seconds; the system's steady clock unless a test replaces it. The time
  // limit, the elapsed times reported and the record's wall seconds are read from it.
  std::function<double()> FClock;
  // What the bitmap library detected; the full plan leaves out the modes it cannot run.
  TCPUFacts FProcessor;
  // The processors; the system's unless a test replaces them.
  std::unique_ptr<TProcessorControl> FProcessors;
  // The reference workloads timed before each start; the real ones unless a test
  // replaces them, none when null.
  std::unique_ptr<TReferenceWork> FReferenceWork;

private:
  void BeginRecord();
  void ChooseProcessor();
  void EndRecord();
  // Starts one cell's child, of this build or of the other, and records it, its
  // seconds read.
  TStartRecord& RunStart(int Test, int Mode, int Repetition, bool Against = false);
  // The instruction set a cell of the full plan needs and the processor lacks, or
  // empty when the cell can run.
  std::string MissingSetOf(int Mode) const;
  void RunRepeated();
  void RunRounds();
  // Ends the rounds at a stop met in round Round, which some cell finished when
  // RoundBegun.
  void EndRoundsStopped(int Round, bool RoundBegun);
  // The cells of the comparison asked for settled so far, and all of them, as the judge
  // counts them.
  int SettledCells() const;
  int ComparedCells() const;
  // Repetition Repetition of one cell pair: Default and FastMM in the balanced order,
  // each with its neighbour of the other build when there is one.
  void RunPairRepetition(const TCellPair& Pair, int Repetition);
  // Whether each start's error lines are cut to the repeated run's rule.
  bool Repeated() const { return FOptions.FRepeat > 1 || FJudge != nullptr; }
  double Elapsed() const { return FClock() - FRunBegan; }
  // The progress's time left before the start beginning now.
  double SecondsLeft();
  // One measurement of each reference workload, on the processor the next child runs on.
  void MeasureReferences();

  int FStartIndex = 0;
  // In a round after the first: the seconds the rounds after this one were expected to
  // take when it began (the progress's time left adds them to the round's own).
  double FLaterRoundsSeconds = 0.0;
  int FStartCount = 0;
  // What the run may still keep of its children's output (KeptChildOutputBytes at first).
  std::size_t FKeptBytesLeft = 0;
  double FRunBegan = 0.0;
  // In a round after the first: the estimated seconds of each of its starts, in order,
  // and the index of its first start. Empty otherwise.
  std::vector<double> FRoundStartSeconds;
  int FRoundFirstStart = 0;
  // The pinned processor's busy seconds and the launcher's own when pinning began.
  double FBusyAtStart = -1.0;
  double FOwnCpuAtStart = 0.0;
  std::chrono::steady_clock::time_point FBusyFrom;
};
