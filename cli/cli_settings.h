// The console runner's command line read into one plain record, every option checked
// in one place before anything runs: what is asked, with which values, or why not.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "bench_session.h"
#include "reporters.h"
#include "run_engine.h"
#include "run_summary.h"

// What the runner was asked to do.
enum class TCliTask { Run, Cpu, From, ListBaselines };

// One file to write and the format it is written in.
struct TExportTarget {
  const TReporter* FReporter;
  std::string FPath;
};

struct TCliSettings {
  TCliTask FTask = TCliTask::Run;
  // Repetitions, plan, pinning and the child's time limit; the other build's directory
  // is set once it has been checked.
  TRunOptions FRun;
  // Whether --repeat was given: --against and --compare NAME have another default.
  bool FRepeatGiven = false;
  // The comparison runs in rounds, each cell until it is settled or FRun.FMaxSeconds
  // are used up; FRun.FRepeat is then the first round's size.
  bool FAdaptive = false;
  std::string FFormat;
  // The main output's file; empty: standard output.
  std::string FOutput;
  // Every --export-FORMAT file, in the registry's order.
  std::vector<TExportTarget> FExports;
  // The result file whose figures are compared with: --compare FILE, or the run of the
  // saved baseline FCompareBaseline once it is opened.
  std::string FCompareFile;
  // --compare NAME: the saved baseline whose programs run beside this build's.
  std::string FCompareBaseline;
  // --against DIR, as given.
  bool FAgainstGiven = false;
  std::string FAgainst;
  // The smallest difference that matters, as a fraction.
  double FMinEffect = 0.0;
  // Whether --min-effect was given: a saved run is otherwise drawn with its own.
  bool FMinEffectGiven = false;
  // The clock the comparisons read, and whether --clock was given: a saved run is
  // otherwise drawn with its own.
  TClock FClock = DefaultClock;
  bool FClockGiven = false;
  // The name to save this run as; empty: none.
  std::string FSaveBaseline;
  // A saved run to draw instead of a new one.
  std::string FFrom;
};

// The runner ends here instead: help or version on standard output (status 0), or a
// usage error on standard error (status 2), one line each, outside text not yet made
// safe for the terminal.
struct TCliExit {
  int FStatus = 0;
  std::string FStdout;
  std::vector<std::string> FStderr;
};

inline constexpr int ExitUsage = 2;


// Reads and checks the command line; Footer is the text --help prints after the options.
std::variant<TCliSettings, TCliExit> ParseSettings(int argc, const char* const* argv, const std::string& Footer);

// Text as one line for a message: control bytes and anything past 60 bytes left out,
// so a hostile value cannot rewrite the terminal or flood it.
std::string PrintableText(const std::string& Text);
