// The benchmark run: the fixed plan of four tests, the parsing of the children's
// result lines, and the Run command that turns them into the result table. Both the
// window and the console runner perform a run through this class.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_runner.h"
#include "processor_pinning.h"
#include "bitmap.h"
#include "report.h"
#include "run_record.h"
#include "string_list.h"

// The program's own directory, ending in "/". Set once at start-up; a run is handed
// it and never reads this global itself.
extern std::string AppDir;

// The directory of the program file that ExeLink (normally /proc/self/exe) points at,
// with its trailing "/"; empty when the link cannot be read. Nothing is guessed.
std::string ProgramDirectory(const std::string& ExeLink = "/proc/self/exe");

// Raised for a run that cannot be carried out as asked: no program directory, a
// processor that cannot be pinned.
class TRunError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised by ParseNumber for a text that holds no digit and no decimal mark.
class TConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text an error display shows: the error's text with a full stop appended when it
// does not end in one.
std::string ErrorDisplayText(const std::string& Message);

// Splits "seconds sep bps @ fillrate" (sep one of x * /); false when the line lacks
// that form. Nothing is trimmed.
bool SplitResultLine(const std::string& Line, std::string& SecondsText, std::string& BpsText,
                     std::string& FillrateText);

// Reads a seconds text: digits kept, the first comma or full stop is the decimal mark,
// everything else dropped. Raises TConvertError when nothing is left to convert.
double ParseNumber(const std::string& Text);

// Fixed-point text of a non-negative value, exact to the ten-thousandth.
std::string FormatFixed(double Value, int Decimals);

// The child command of one start, exactly as the run builds it.
TChildCommand BuildChildCommand(const std::string& Dir, const std::string& ProgramName,
                                const std::string& Mode, const std::string& SizeText);

using TChildRunner =
    std::function<TChildOutcome(const TChildCommand&, TStringList&, TStringList&)>;

// Where a run reports how far it has come, and what it noticed about its figures.
class TRunProgress {
public:
  virtual ~TRunProgress() = default;
  // Before start Index (0-based) of Count. LeftSeconds is negative while there is no
  // estimate yet.
  virtual void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index,
                           int Count, double ElapsedSeconds, double LeftSeconds) = 0;
  virtual void RunEnds(const TRunRecord& Record) = 0;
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
};

// The fixed plan (or the full one): four tests, Default and FastMM at two sizes.
std::vector<TRunTest> MakeTestPlan(bool FullPlan);

// The run state and the Run command.
class TBenchRun {
public:
  TBenchRun();
  ~TBenchRun();

  // Creates the run state: the processor name, an empty report and error list, total 0.
  void CreateRunState(const std::string& CpuName);

  // The Run command: fills Memo with the progress lines, then replaces them with the
  // rendered table and the error lines. Raises TConvertError when a seconds text
  // cannot be read; the run then ends at once and Memo keeps its progress lines.
  // With FOptions.FRepeat above 1 the table holds each cell's median and is followed
  // by the allocator comparison. Raises TRunError before starting anything when
  // there is no program directory.
  void Run(TLineSink& Memo);

  // One test of the plan: every mode of it, rows to FReport, seconds to FTotalTime,
  // lines to FErrors.
  void RunTestSet(const std::string& ProgramName, const std::string& SizeText, bool SkipFill);

  std::unique_ptr<TSReport> FReport;
  std::string FCpuName;
  std::unique_ptr<TStringList> FErrors;
  double FTotalTime = 0.0;

  // The directory the children are started from, ending in "/".
  std::string FProgramDir;
  TRunOptions FOptions;
  // The record of the current or last run.
  TRunRecord FRecord;
  // Starts one child; RunChild with FOptions.FLimits unless a test replaces it.
  TChildRunner FRunChild;
  // Null: no progress reports.
  TRunProgress* FProgress = nullptr;
  // What the bitmap library detected; the full plan leaves out the modes it cannot run.
  QVX_CPU_INFO FCPUInfo;
  // The processors; the system's unless a test replaces them.
  std::unique_ptr<TProcessorControl> FProcessors;

private:
  void BeginRecord();
  void ChooseProcessor();
  void EndRecord();
  // Starts one cell's child and records it; the caller reads its seconds and hands
  // on its error lines.
  TStartRecord& RunStart(int Test, int Mode, int Repetition);
  void AddErrorLines(const TStartRecord& Start);
  // The instruction set a cell of the full plan needs and the processor lacks, or
  // empty when the cell can run.
  std::string MissingSet(int Mode) const;
  void RunRepeated();

  int FStartIndex = 0;
  int FStartCount = 0;
  std::chrono::steady_clock::time_point FRunBegan;
};
