// The benchmark run: the fixed plan of four tests, the parsing of the children's
// result lines, and the Run command that turns them into the result table. Both the
// window and the console runner perform a run through this class.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "process_runner.h"
#include "report.h"
#include "string_list.h"

// The program's own directory, ending in "/". Set once at start-up.
extern std::string AppDir;

// The directory of the running program file, with its trailing "/".
std::string ProgramDirectory();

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

using TChildRunner = std::function<TChildOutcome(const TChildCommand&, TStringList&, TStringList&)>;

// The run state and the Run command.
class TBenchRun {
public:
  TBenchRun();
  virtual ~TBenchRun();

  // Creates the run state: the processor name, an empty report and error list, total 0.
  void CreateRunState(const std::string& CpuName);

  // The Run command: fills Memo with the progress lines, then replaces them with the
  // rendered table and the error lines. Raises TConvertError when a seconds text
  // cannot be read; the run then ends at once and Memo keeps its progress lines.
  void Run(TLineSink& Memo);

  // One test of the plan: every mode of it, rows to FReport, seconds to FTotalTime,
  // lines to FErrors.
  void RunTestSet(const std::string& ProgramName, const std::string& SizeText, bool SkipFill);

  std::unique_ptr<TSReport> FReport;
  std::string FCpuName;
  std::unique_ptr<TStringList> FErrors;
  double FTotalTime = 0.0;

  // The deadline and output bound of every child start.
  TChildLimits FChildLimits;
  // Each program that could not be started, once, with the reason; filled by a run.
  std::vector<std::pair<std::string, std::string>> FStartFailures;

  // Starts one child; RunChild with FChildLimits unless a test replaces it.
  TChildRunner FRunChild;
};
