// test_qvx_cli: the benchmark run from a terminal. Progress and what the run noticed
// about its figures go to standard error; the finished table, its comparison and its
// error lines go to standard output.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <sys/utsname.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "baseline.h"
#include "bench_run.h"
#include "bitmap.h"
#include "cpu_report.h"
#include "html_report.h"
#include "interrupt_watch.h"
#include "processor_name.h"
#include "run_export.h"
#include "run_summary.h"

namespace {

// Turns a command line into a benchmark run, its output and an exit status. main parses into
// TCliOptions, answers --cpu on its own, and otherwise checks the time limit and the pin before
// RunBenchmark reads the baseline, runs the plan and writes the chosen format. Results go to
// standard output or a file and messages to standard error, so piped results hold no progress
// text. The status is settled last, and a signal outranks errors, which outrank a regression.
constexpr int ExitClean = 0;
constexpr int ExitErrors = 1;
constexpr int ExitUsage = 2;
constexpr int ExitConversion = 3;
constexpr int ExitRegression = 4;

constexpr const char* Footer =
    "\nRuns the benchmark plan with bench_std.exe (Default) and bench_fmm.exe (FastMM) from\n"
    "this program's directory and prints the result table. Every child runs pinned to one\n"
    "processor, by default the fastest in a short memory probe. Each child times its\n"
    "frames in batches; sec is the median batch time scaled to the whole count.\n"
    "With --repeat K (K >= 2) every cell runs K times, Default and FastMM alternating\n"
    "A B B A; the table holds each cell's median, a cell whose runs disagree is marked *,\n"
    "and FastMM/Default ratios follow with a 95% interval (paired t on the log ratios);\n"
    "a verdict needs the interval clear of 1 and the ratio 2% or more from 1.\n"
    "--format chooses the output: the plain table (default), GitHub Markdown, CSV (one\n"
    "row per child start), JSON (everything the run recorded; docs/result-schema.md) or\n"
    "HTML (one self-contained page with charts of the figures and verdicts).\n"
    "--compare FILE compares every cell with a JSON result saved before: ratio of median\n"
    "sec, 95% Welch interval on the log seconds, and a verdict.\n"
    "Exit status: 0 table without errors, 1 error lines (or a checksum mismatch, a child\n"
    "that could not start, no program directory, or results that could not be written),\n"
    "2 usage error or unusable\n"
    "baseline, 3 the run ended early on an unreadable result, 4 a cell is slower than in\n"
    "the baseline beyond the noise, 128+N ended by signal N (SIGINT, SIGTERM, SIGHUP).\n"
    "A child that could not be started is named on standard error and makes the status 1.";

// Progress on standard error: one line rewritten in place on a terminal, otherwise a
// plain line per start.
class TConsoleProgress final : public TRunProgress {
public:
  // Asked once, for standard error itself: with standard output piped, the line on the terminal is
  // still rewritten in place, and a redirected standard error gets no control sequences.
  TConsoleProgress() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count,
                   double ElapsedSeconds, double LeftSeconds) override {
    const TRunTest& Test = Record.FTests[static_cast<std::size_t>(Start.FTest)];
    // Index counts from 0, so the first of 12 starts shows as [1/12].
    std::string Line = "[" + std::to_string(Index + 1) + "/" + std::to_string(Count) + "] " +
                       Test.FAllocator + " " + BenchModes[static_cast<std::size_t>(Start.FMode)].FLabel +
                       " " + Test.Dimensions() + ", " + Seconds(ElapsedSeconds) + " elapsed";
    // A negative LeftSeconds means there is no estimate yet, and the line then leaves that part
    // out.
    if (LeftSeconds >= 0.0) Line += ", about " + Seconds(LeftSeconds) + " left";
    if (FTerminal) {
      // The carriage return goes back to the first column and ESC [K clears to the end of the
      // line, so a shorter text leaves no tail of a longer one. No newline follows, which is why
      // the line counts as open until CloseLine.
      std::fprintf(stderr, "\r%s\x1b[K", Line.c_str());
      FLineOpen = true;
    } else {
      std::fprintf(stderr, "%s\n", Line.c_str());
    }
    std::fflush(stderr);
  }

  void RunEnds(const TRunRecord&) override { CloseLine(); }

  // Ends the rewritten line so that the next message starts in the first column. A second call
  // does nothing, because the flag is cleared; RunBenchmark can therefore call it in its catch
  // blocks whether or not RunEnds came first.
  void CloseLine() {
    if (!FLineOpen) return;
    std::fputc('\n', stderr);
    FLineOpen = false;
  }

private:
  static std::string Seconds(double Value) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f s", Value);
    return Text;
  }

  bool FTerminal;
  bool FLineOpen = false;
};

// The options as typed, with the defaults for those not given. FChildTimeout stays text so that
// main can check it itself and quote it in the message.
struct TCliOptions {
  bool FCpu = false;
  std::string FFormat = "table";
  std::string FOutput;
  std::string FCompare;
  int FRepeat = 1;
  std::string FCpuPin = "auto";
  std::string FPlan = "fixed";
  std::string FChildTimeout;
};

// A positive, finite number of seconds, or a negative value when Text is none.
double ParseSeconds(const std::string& Text) {
  // strtod leaves End at the first character it did not use, so "5s" stops at the s and is
  // refused. Empty text needs its own test, since End then points at the terminator as it does
  // after a good number. errno is cleared first because strtod sets it only on failure, as for
  // "1e999"; "inf" and "nan" parse without error and fall to isfinite.
  char* End = nullptr;
  errno = 0;
  const double Value = std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || errno != 0 || !std::isfinite(Value) || Value <= 0) return -1;
  return Value;
}

// Reads "--cpu-pin": "auto", "none" or a processor number the program may use.
bool ApplyPin(const std::string& Text, TRunOptions& Options, std::string& Error) {
  if (Text == "auto") {
    Options.FPinMode = TPinMode::Auto;
    return true;
  }
  if (Text == "none") {
    Options.FPinMode = TPinMode::None;
    return true;
  }
  // The text must equal the decimal form of an allowed number, so "03" does not match processor 3.
  // List gathers the numbers passed on the way and is used only when none matched: with 0, 1 and 4
  // allowed, "2" gives a message ending in (0, 1, 4).
  const std::vector<int> Allowed = MakeSystemProcessorControl()->AllowedProcessors();
  std::string List;
  for (const int Cpu : Allowed) {
    if (std::to_string(Cpu) == Text) {
      Options.FPinMode = TPinMode::Fixed;
      Options.FPinCpu = Cpu;
      return true;
    }
    List += (List.empty() ? "" : ", ") + std::to_string(Cpu);
  }
  Error = "--cpu-pin: '" + Text + "' is not auto, none or a processor this program may use (" + List + ")";
  return false;
}

// Everything written to standard output must have reached it: results lost to a full
// disk or a closed descriptor are a failure, not a success.
bool FlushStandardOutput() {
  // fflush reports a failure of the last buffered part; ferror also catches an earlier write that
  // failed, since the stream keeps its error mark until it is cleared.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "test_qvx_cli: cannot write the results to standard output: %s\n",
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Writes the results to the file asked for (whole or not at all) or to standard
// output; false, with a message, when they could not be written.
bool Deliver(const TCliOptions& Cli, const std::string& Text) {
  if (!Cli.FOutput.empty()) {
    try {
      WriteFileAtomically(Cli.FOutput, Text);
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "test_qvx_cli: %s\n", Error.what());
      return false;
    }
    return true;
  }
  // The count written is not looked at here: a short write sets the stream's error mark, which
  // FlushStandardOutput tests.
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  return FlushStandardOutput();
}

// Only json has a form of its own here; every other format gives the plain lines. No benchmark is
// run.
int PrintCpu(const TCliOptions& Cli) {
  std::string Text;
  if (Cli.FFormat == "json") {
    Text = ProcessorJson(*SharedCPUInfo, GetProcessorName()).dump(2) + "\n";
  } else {
    for (const std::string& Line : CPUReportLines(*SharedCPUInfo, GetProcessorName())) Text += Line + "\n";
  }
  return Deliver(Cli, Text) ? ExitClean : ExitErrors;
}

// RunBenchmark calls this after the run, so these extra child starts do not fall among the timed
// ones.
TMachineFacts GatherMachineFacts(const std::string& ProgramDir) {
  TMachineFacts Facts;
  Facts.FToolVersion = QVX_VERSION;
  utsname Name{};
  // If uname fails, the release keeps its initial value and the other facts are still gathered.
  if (::uname(&Name) == 0) Facts.FKernelRelease = Name.release;
  Facts.FCoreCount = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  for (const char* Program : {"bench_std.exe", "bench_fmm.exe"}) {
    TStringList Output, Errors;
    TChildLimits Limits;
    Limits.FTimeoutSeconds = 10;
    RunChild(TChildCommand{ProgramDir + Program, {"--version"}}, Output, Errors, Limits);
    // The first output line stands for the program's version. A child that printed nothing still
    // gets its entry, with empty text, so both programs are listed.
    Facts.FAllocators.emplace_back(Program, Output.Count() > 0 ? Output[0] : std::string());
  }
  return Facts;
}

// The comparison with the baseline as a table after the result table.
void RenderBaselineTable(const TRunRecord& Record, const TBaselineComparison& Comparison, TLineSink& Lines) {
  for (const std::string& Warning : Comparison.FWarnings) Lines.Add("Baseline: " + Warning);
  TSReport Table;
  Table.AddRowCell(-1).Text = "Against " + Comparison.FFile + ": ratio of median sec (this run / baseline), 95% interval";
  TReportRow& Header = Table.AddRow();
  const char* const Titles[] = {"Test", "Size", "Base sec", "sec", "Ratio", "95% interval", "Verdict"};
  // The 7 has to agree with the number of titles and with cells 0 to 6 filled for each row below;
  // a new column changes all three.
  for (int I = 0; I < 7; ++I) Header.Item->Cell(I).Text = Titles[I];
  for (const TBaselineCell& Cell : Comparison.FCells) {
    // FTest and FMode index this run's plan, not the baseline's, so Record must be the one the
    // comparison was made from.
    const TRunTest& Plan = Record.FTests[static_cast<std::size_t>(Cell.FTest)];
    const TRatioEstimate& E = Cell.FEstimate;
    TReportRow& Row = Table.AddRow();
    Row.Item->Cell(0).Text = Plan.FAllocator + " " + BenchModes[static_cast<std::size_t>(Cell.FMode)].FLabel;
    Row.Item->Cell(1).Text = Plan.Dimensions();
    Row.Item->Cell(2).Text = FixedText(Cell.FBaseSeconds, 4);
    Row.Item->Cell(3).Text = FixedText(Cell.FSeconds, 4);
    Row.Item->Cell(4).Text = FixedText(E.FRatio, 2);
    Row.Item->Cell(5).Text = FormatInterval(E);
    Row.Item->Cell(6).Text = BaselineVerdictText(Cell.FEstimate.FVerdict);
  }
  Table.AddRowCell(-1).Text = "Differences under 3% are not called; slower beyond the noise makes the exit status 4";
  Table.Render(Lines);
}

int RunBenchmark(const TCliOptions& Cli, const TRunOptions& Options) {
  // Read before anything is started, so that an unusable baseline ends with status 2 at once and
  // not after a whole benchmark.
  std::optional<TSavedRun> Saved;
  if (!Cli.FCompare.empty()) {
    try {
      Saved = ReadBaseline(Cli.FCompare);
    } catch (const TBaselineError& Error) {
      std::fprintf(stderr, "test_qvx_cli: %s\n", Error.what());
      return ExitUsage;
    }
  }
  // Set up before the first child starts. A failure here is only reported, and the run goes on.
  if (!WatchInterrupts()) std::fprintf(stderr, "test_qvx_cli: cannot watch for interrupts\n");
  TBenchRun Run;
  Run.FProgramDir = ProgramDirectory();
  Run.FOptions = Options;
  Run.CreateRunState(GetProcessorName());
  TConsoleProgress Progress;
  // TBenchRun::Run puts its memo sink in front of this one and passes the calls on, so both Memo
  // and the terminal follow the run.
  Run.FProgress = &Progress;
  TStringList Memo;
  try {
    Run.Run(Memo);
  } catch (const TInterrupted& Interrupt) {
    Progress.CloseLine();
    return InterruptExitStatus(Interrupt.FSignal);
  } catch (const TConvertError& Error) {
    Progress.CloseLine();
    std::fprintf(stderr, "%s\n", ErrorDisplayText(Error.what()).c_str());
    return ExitConversion;
  } catch (const std::exception& Error) {
    Progress.CloseLine();
    std::fprintf(stderr, "test_qvx_cli: %s\n", ErrorDisplayText(Error.what()).c_str());
    return ExitErrors;
  }
  TRunRecord& Record = Run.FRecord;
  // The plain table does without these facts, which saves it two child starts.
  if (Cli.FFormat != "table") Record.FMachine = GatherMachineFacts(Run.FProgramDir);
  std::optional<TBaselineComparison> Comparison;
  if (Saved) Comparison = CompareWithBaseline(Record, *Saved);
  // Null when no baseline was asked for, which the writers below take as no comparison. It points
  // into Comparison, so that must stay alive and unchanged until the function returns.
  const TBaselineComparison* Baseline = Comparison ? &*Comparison : nullptr;

  // The plain table, as "table" prints it and the page shows it.
  if (Baseline != nullptr && (Cli.FFormat == "table" || Cli.FFormat == "html"))
    RenderBaselineTable(Record, *Baseline, Memo);
  bool Delivered = false;
  if (Cli.FFormat == "table" && Cli.FOutput.empty()) {
    // Line by line: a table with the error lines of flooding children is not held twice.
    for (const std::string& Line : Memo.Lines()) {
      std::fputs(Line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    Delivered = FlushStandardOutput();
  } else {
    std::string Text;
    if (Cli.FFormat == "markdown") {
      Text = RunMarkdown(Record, Baseline);
    } else if (Cli.FFormat == "csv") {
      Text = RunCsv(Record, Baseline);
    } else if (Cli.FFormat == "json") {
      Text = RunJson(Record, *SharedCPUInfo, Baseline).dump(2) + "\n";
    } else {
      // Shared by html and by a table written to a file: both need Memo's lines as one text. For
      // html that text is then handed to the page writer, and the page replaces it.
      for (const std::string& Line : Memo.Lines()) Text += Line + "\n";
      if (Cli.FFormat == "html") Text = RenderHtmlReport(Record, Text, Baseline);
    }
    Delivered = Deliver(Cli, Text);
  }
  // From here on the results are out; warnings, mismatches and failed starts go to standard error
  // whatever the format, so they do not mix with a CSV or JSON result.
  for (const std::string& Line : Record.FWarnings) std::fprintf(stderr, "%s\n", Line.c_str());
  const std::vector<std::string> Mismatches = ChecksumMismatches(Record);
  for (const std::string& Line : Mismatches) std::fprintf(stderr, "%s\n", Line.c_str());
  const auto Failures = StartFailures(Record);
  for (const auto& [Program, Why] : Failures)
    std::fprintf(stderr, "test_qvx_cli: cannot start %s: %s\n", Program.c_str(), Why.c_str());
  // A signal pending at this point decides the status although the run itself ended normally, and
  // it comes before the error and regression tests.
  if (const int Signal = PendingInterrupt(); Signal != 0) return InterruptExitStatus(Signal);
  if (!Delivered || Run.FErrors->Count() > 0 || !Mismatches.empty() || !Failures.empty())
    return ExitErrors;
  // Reached only when nothing else went wrong: a run with one error line and a slower cell returns
  // 1, not 4.
  return Baseline != nullptr && HasRegression(*Baseline) ? ExitRegression : ExitClean;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App("", "test_qvx_cli");
  App.footer(Footer);
  App.set_version_flag("--version", "test_qvx_cli 1.0.0");
  App.get_formatter()->column_width(26);
  TCliOptions Cli;
  App.add_flag("--cpu", Cli.FCpu, "Print what the bitmap library detected about the processor");
  // A value outside 1 to 1000 fails in App.parse and so ends with the usage status; RunBenchmark
  // never sees it.
  App.add_option("--repeat", Cli.FRepeat, "Run every cell K times (1 to 1000)")
      ->check(CLI::Range(1, 1000))
      ->option_text("K");
  App.add_option("--cpu-pin", Cli.FCpuPin,
                 "Run every child on processor N, on the fastest (auto, the default) or unpinned (none)")
      ->option_text("N|auto|none");
  App.add_option("--plan", Cli.FPlan, "fixed: the window's plan (default); full: every mode at both sizes")
      ->check(CLI::IsMember({"fixed", "full"}))
      ->option_text("fixed|full");
  App.add_option("--format", Cli.FFormat, "Output: table (default), markdown, csv, json or html")
      ->check(CLI::IsMember({"table", "markdown", "csv", "json", "html"}))
      ->option_text("FORMAT");
  App.add_option("--output", Cli.FOutput, "Write the results to FILE (whole or not at all)")
      ->option_text("FILE");
  App.add_option("--compare", Cli.FCompare, "Compare every cell with a result saved by --format json")
      ->option_text("BASELINE.json");
  App.add_option("--child-timeout", Cli.FChildTimeout, "End a child that runs longer (default 600)")
      ->option_text("SECONDS");
  // In CLI11 the help and version requests are exceptions derived from ParseError. Their handlers
  // must come first, or --help would print as a usage error with status 2.
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(App.help().c_str(), stdout);
    return FlushStandardOutput() ? ExitClean : ExitErrors;
  } catch (const CLI::CallForVersion& Version) {
    std::printf("%s\n", Version.what());
    return FlushStandardOutput() ? ExitClean : ExitErrors;
  } catch (const CLI::ParseError& Error) {
    std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Error.what());
    return ExitUsage;
  }
  // Returns before the time limit, the pin and the baseline are looked at, so those options have
  // no effect together with --cpu.
  if (Cli.FCpu) return PrintCpu(Cli);

  TRunOptions Options;
  Options.FRepeat = Cli.FRepeat;
  Options.FFullPlan = Cli.FPlan == "full";
  // The count matters when the option is given with an empty value: the text alone looks like no
  // option, but it must be refused. Without the option FTimeoutSeconds keeps the default from
  // TRunOptions.
  if (!Cli.FChildTimeout.empty() || App.count("--child-timeout") > 0) {
    Options.FLimits.FTimeoutSeconds = ParseSeconds(Cli.FChildTimeout);
    if (Options.FLimits.FTimeoutSeconds < 0) {
      std::fprintf(stderr,
                   "test_qvx_cli: --child-timeout needs a positive number of seconds, not '%s'\n"
                   "Try test_qvx_cli --help.\n",
                   Cli.FChildTimeout.c_str());
      return ExitUsage;
    }
  }
  std::string Error;
  // Checked before RunBenchmark, so a wrong processor number ends with status 2 and no child
  // started.
  if (!ApplyPin(Cli.FCpuPin, Options, Error)) {
    std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Error.c_str());
    return ExitUsage;
  }
  return RunBenchmark(Cli, Options);
}
