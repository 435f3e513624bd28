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
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "baseline.h"
#include "cpu_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "interrupt_watch.h"
#include "json_report.h"
#include "output_file.h"
#include "processor_name.h"
#include "report_text.h"
#include "reporters.h"
#include "text_escape.h"
#include "run_engine.h"
#include "run_summary.h"
#include "saved_baselines.h"

namespace {

constexpr int ExitClean = 0;
constexpr int ExitErrors = 1;
constexpr int ExitUsage = 2;
constexpr int ExitConversion = 3;
constexpr int ExitRegression = 4;

// How many --repeat pairs find a difference four times in five, for the scatter of the
// pairs measured on this kind of machine, with the eight cells of the fixed plan.
std::string PairsNeededText() {
  TVerdictRule Rule;
  Rule.FCells = FixedPlanAllocatorFamily();
  constexpr std::size_t Label = 30;
  constexpr std::size_t Column = 10;
  const auto Padded = [](const std::string& Text, std::size_t Width) {
    return std::string(Width > Text.size() ? Width - Text.size() : 0, ' ') + Text;
  };
  std::string Text = "Pairs (--repeat K) that find a difference 4 times in 5 (" + std::to_string(Rule.FCells) + " cells, --min-effect " +
                     PercentText(Rule.FMinEffect) + "):\n";
  std::string Header = "  scatter of the pairs";
  Header += std::string(Label - Header.size(), ' ');
  const double Differences[] = {0.05, 0.10, 0.20};
  for (const double Difference : Differences) Header += Padded(PercentText(Difference) + " diff", Column);
  Text += Header + "\n";
  // Measured on a machine other programs kept busy: 1% the steadiest cells, 3% most
  // blends and fills, 6% the noisiest fills, 20% and more the 800x600 copy.
  for (const double Noise : {0.01, 0.03, 0.06, 0.20}) {
    std::string Row = "  " + PercentText(Noise);
    Row += std::string(Label - Row.size(), ' ');
    for (const double Difference : Differences) Row += Padded(std::to_string(PairsNeeded(Difference, Noise, Rule)), Column);
    Text += Row + "\n";
  }
  return Text + "  (scatter: the standard deviation of a cell's log ratios ln(FastMM/Default))\n";
}

// The text after the options, its thresholds and formats taken from where they are
// defined.
std::string Footer() {
  std::string Formats;
  for (const TReporter& Reporter : Reporters())
    Formats += std::string("  ") + Reporter.FName + std::string(10 - std::string(Reporter.FName).size(), ' ') +
               Reporter.FHelp + "\n";
  return "\nRuns the benchmark plan with bench_std.exe (Default) and bench_fmm.exe (FastMM) from\n"
         "this program's directory and prints the result table. Every child runs pinned to one\n"
         "processor, by default the fastest in a short memory probe. Each child times its\n"
         "frames in batches; sec is the median batch time scaled to the whole count.\n"
         "With --repeat K (K >= 2) every cell runs K times, Default and FastMM alternating\n"
         "A B B A; the table holds each cell's median, a cell whose runs disagree (more than " +
         PercentText(DisagreeingVariation) +
         "\nspread) is marked *, and FastMM/Default ratios follow with an interval\n(" + AllocatorMethodText() +
         ").\n"
         "Every comparison holds its error over all its cells together (" + FamilyMethodName() +
         "): each of N\ncells' intervals is taken at 1 - " + FormatFixed(FamilyError, 2) +
         "/N, so that one or more false calls among all cells\nhappen in at most " +
         PercentText(FamilyError) +
         " of runs. A verdict of faster or slower needs the interval clear of 1\nand the "
         "ratio --min-effect or more from 1; \"same\" needs the whole interval within 1 +-\n--min-effect; "
         "anything else is \"no clear difference\". After a comparison each cell\n"
         "shows the smallest difference this run could have called (Callable).\n" +
         PairsNeededText() +
         "--format chooses the output:\n" +
         Formats +
         "--compare FILE compares every cell with a JSON result saved before: ratio of median\n"
         "sec, Welch interval on the log seconds (" + FamilyMethodName() + " over the cells), and a verdict.\n"
         "Both runs time fixed reference workloads before every start; a cell is called only\n"
         "beyond " + FormatFixed(DriftGuardFactor, 0) + " times (log scale) how far they, or the share of the processor the\n"
         "children had, moved between and within the runs, and none when that is more than\n" +
         PercentText(TooMuchDrift) + " or a side has no references.\n"
         "--against DIR runs another build's bench_std.exe and bench_fmm.exe from DIR with this\n"
         "build's, each of this build's starts next to the other build's start of the same cell\n"
         "(D d f F, then F f d D), and compares this build over the other per cell with the\n"
         "paired method above. The other build's children must answer --version first.\n"
         "--save-baseline NAME copies bench_std.exe and bench_fmm.exe before the run and, after\n"
         "a run that ends with status 0 or 4, keeps them with the run's JSON and the SHA-256 of\n"
         "each file in $XDG_DATA_HOME/test_qvx/baselines/NAME/ ($HOME/.local/share/... when\n"
         "XDG_DATA_HOME is unset or relative), whole or not at all. A run with errors or\n"
         "interrupted saves nothing; a saved NAME is never replaced (status 2).\n"
         "--compare NAME (a value with no / that does not end in .json) checks the saved files\n"
         "against their SHA-256, runs the saved programs beside this build's as --against does\n"
         "(--repeat 5 by default) and shows the saved figures too; only the paired comparison\n"
         "can make the status 4. --list-baselines lists name, date saved, processor and plan.\n"
         "--from FILE draws any format from a result saved by --format json; no child starts.\n"
         "--cpu prints the processor record; --format table (the default) or json applies to it.\n"
         "\n"
         "Exit status:\n"
         "  0    the table without error lines\n"
         "  1    error lines, a child that could not be started (named on standard error),\n"
         "       Default and FastMM drew different pictures, no program directory, or\n"
         "       results or a baseline that could not be written\n"
         "  2    a usage error, an unusable baseline or saved run, another build that cannot\n"
         "       run, a result file that cannot be written, a baseline name that is no plain\n"
         "       name or is saved already, a saved baseline that is missing or whose files\n"
         "       changed (all checked before any child starts)\n"
         "  3    the run ended early on an unreadable result\n"
         "  4    a cell is slower than in the baseline or than the other build beyond the noise\n"
         "  128+N  ended by signal N (SIGINT, SIGTERM, SIGHUP)";
}

// Progress on standard error: one line rewritten in place on a terminal, otherwise a
// plain line per start.
class TConsoleProgress final : public TRunProgress {
public:
  TConsoleProgress() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count,
                   double ElapsedSeconds, double LeftSeconds) override {
    const TRunTest& Test = Record.FTests[static_cast<std::size_t>(Start.FTest)];
    std::string Line = "[" + std::to_string(Index + 1) + "/" + std::to_string(Count) + "] " +
                       Test.FAllocator + " " + ModeAt(Start.FMode).FLabel +
                       " " + Test.Dimensions() + ", " + Seconds(ElapsedSeconds) + " elapsed";
    if (LeftSeconds >= 0.0) Line += ", about " + Seconds(LeftSeconds) + " left";
    if (FTerminal) {
      std::fprintf(stderr, "\r%s\x1b[K", Line.c_str());
      FLineOpen = true;
    } else {
      std::fprintf(stderr, "%s\n", Line.c_str());
    }
    std::fflush(stderr);
  }

  void RunEnds(const TRunRecord&) override { CloseLine(); }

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

struct TCliOptions {
  bool FCpu = false;
  std::string FFormat = Reporters().front().FName;
  std::string FOutput;
  std::string FCompare;
  std::string FRepeat = "1";
  std::string FCpuPin = "auto";
  std::string FPlan = "fixed";
  std::string FChildTimeout;
  std::string FMinEffect;
  std::string FAgainst;
  // The baseline to save this run as, and whether to list the saved ones.
  std::string FSaveBaseline;
  bool FListBaselines = false;
  // The result file whose figures --compare compares with: the file named, or the run
  // of the saved baseline named; and whether it is such a baseline, whose programs run
  // beside this build's.
  std::string FCompareFile;
  bool FSavedPrograms = false;
  // A saved run to draw instead of a new one.
  std::string FFrom;
  // Files to write besides the main output, per format (index into Reporters()).
  std::vector<std::vector<std::string>> FExports = std::vector<std::vector<std::string>>(Reporters().size());
};

// One file to write and the format it is written in.
struct TExportTarget {
  const TReporter* FReporter;
  std::string FPath;
};

// Every --export-FORMAT file, in the registry's order.
std::vector<TExportTarget> ExportTargets(const TCliOptions& Cli) {
  std::vector<TExportTarget> Targets;
  for (std::size_t I = 0; I < Reporters().size(); ++I)
    for (const std::string& Path : Cli.FExports[I]) Targets.push_back({&Reporters()[I], Path});
  return Targets;
}

// Says on standard error what keeps any result file from being written; true when
// nothing does.
bool TargetsWritable(const TCliOptions& Cli) {
  std::vector<std::string> Paths;
  if (!Cli.FOutput.empty()) Paths.push_back(Cli.FOutput);
  for (const TExportTarget& Target : ExportTargets(Cli)) Paths.push_back(Target.FPath);
  const std::vector<std::string> Problems = OutputTargetProblems(Paths, Cli.FCompareFile);
  for (const std::string& Problem : Problems) std::fprintf(stderr, "test_qvx_cli: %s\n", Problem.c_str());
  return Problems.empty();
}

// A positive, finite number of seconds, or a negative value when Text is none.
double ParseSeconds(const std::string& Text) {
  char* End = nullptr;
  errno = 0;
  const double Value = std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || errno != 0 || !std::isfinite(Value) || Value <= 0) return -1;
  return Value;
}

// The bounds of --min-effect: below a tenth of a percent no run on this machine could
// call anything; above half, nothing would ever be called.
constexpr double LeastMinEffect = 0.001;
constexpr double MostMinEffect = 0.5;

// --min-effect's percentage as a fraction, or a negative value when Text is none.
double ParseMinEffect(const std::string& Text) {
  const double Percent = ParseSeconds(Text);
  if (Percent < 0 || Percent / 100.0 < LeastMinEffect || Percent / 100.0 > MostMinEffect) return -1;
  return Percent / 100.0;
}

// Text as one line for a message: control bytes and anything past 60 bytes left out,
// so a hostile value cannot rewrite the terminal or flood it.
std::string PrintableText(const std::string& Text) {
  std::string Shown;
  for (const char Byte : Text) {
    if (Shown.size() >= 60) return Shown + "...";
    Shown += static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7f ? '?' : Byte;
  }
  return Shown;
}

// Repetitions with --against when --repeat is not given.
constexpr int DefaultAgainstRepeat = 5;
// A longer directory name is no directory.
constexpr std::size_t LongestPath = 4096;

// Why --against's directory cannot serve, or empty when it can; sets the options'
// directory.
std::string CheckAgainst(const std::string& Dir, TRunOptions& Options) {
  if (Options.FRepeat < 2) return "needs --repeat 2 or more";
  if (Dir.empty()) return "no directory given";
  if (Dir.size() > LongestPath) return "the name is too long";
  struct stat Status {};
  if (::stat(Dir.c_str(), &Status) != 0) return std::strerror(errno);
  if (!S_ISDIR(Status.st_mode)) return "not a directory";
  // The children are started by absolute path, whatever directory we run in.
  char* Resolved = ::realpath(Dir.c_str(), nullptr);
  if (Resolved == nullptr) return std::strerror(errno);
  Options.FAgainstDir = std::string(Resolved) + "/";
  std::free(Resolved);
  return CheckOtherBuild(Options.FAgainstDir);
}

// A whole number written in decimal digits only, from 1 to 1000, or -1. The option
// parser would read "0x10" as 16 and "010" as 8.
int ParseRepeat(const std::string& Text) {
  if (Text.empty() || Text.size() > 4 || Text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int Value = std::stoi(Text);
  return Value >= 1 && Value <= 1000 ? Value : -1;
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
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "test_qvx_cli: cannot write the results to standard output: %s\n",
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Standard output as a reporter's sink. The plain table goes to a terminal as often
// as not: a child's control characters in it are shown, not obeyed.
class TStandardOutput final : public TTextSink {
public:
  explicit TStandardOutput(bool Escape) : FEscape(Escape) {}
  void Write(std::string_view Text) override {
    const std::string Shown = FEscape ? TerminalSafe(Text) : std::string(Text);
    std::fwrite(Shown.data(), 1, Shown.size(), stdout);
  }

private:
  bool FEscape;
};

// A line on standard error, a child's control characters shown, not obeyed.
void PrintError(const std::string& Line) { std::fprintf(stderr, "%s\n", TerminalSafe(Line).c_str()); }

// Writes the run in one format to Path (see output_file.h), or to standard output
// when Path is empty; false, with a message, when it could not be written.
bool WriteReport(const TReporter& Reporter, const std::string& Path, const TRunRecord& Record,
                 const TRunSummary& Summary) {
  if (Path.empty()) {
    TStandardOutput Output(std::string_view(Reporter.FName) == "table");
    Reporter.FWrite(Record, Summary, Output);
    return FlushStandardOutput();
  }
  TStringSink Text;
  Reporter.FWrite(Record, Summary, Text);
  try {
    WriteOutputFile(Path, Text.FText);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "test_qvx_cli: %s\n", Error.what());
    return false;
  }
  return true;
}

// The main output, then every export; false when any could not be written.
bool Deliver(const TCliOptions& Cli, const TRunRecord& Record, const TRunSummary& Summary) {
  bool Delivered = WriteReport(*FindReporter(Cli.FFormat), Cli.FOutput, Record, Summary);
  for (const TExportTarget& Target : ExportTargets(Cli))
    Delivered = WriteReport(*Target.FReporter, Target.FPath, Record, Summary) && Delivered;
  return Delivered;
}

// Writes Text to the file asked for or to standard output.
bool DeliverText(const TCliOptions& Cli, const std::string& Text) {
  if (Cli.FOutput.empty()) {
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    return FlushStandardOutput();
  }
  try {
    WriteOutputFile(Cli.FOutput, Text);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "test_qvx_cli: %s\n", Error.what());
    return false;
  }
  return true;
}

int PrintCpu(const TCliOptions& Cli) {
  const TCPUFacts Facts = SharedCPUFacts();
  std::string Text;
  if (Cli.FFormat == "json") {
    Text = ProcessorJson(Facts, GetProcessorName()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } else {
    for (const std::string& Line : CPUReportLines(Facts, GetProcessorName())) Text += Line + "\n";
  }
  return DeliverText(Cli, Text) ? ExitClean : ExitErrors;
}

// The baseline asked for, or none; false, with a message, when it cannot serve.
bool ReadCompare(const TCliOptions& Cli, std::optional<TSavedRun>& Saved) {
  if (Cli.FCompareFile.empty()) return true;
  try {
    Saved = ReadBaseline(Cli.FCompareFile);
  } catch (const TBaselineError& Error) {
    PrintError(std::string("test_qvx_cli: ") + Error.what());
    return false;
  }
  return true;
}

// Says on standard error that the baseline asked for was not saved, and why.
void SayNotSaved(const TCliOptions& Cli, const std::string& Why) {
  PrintError("test_qvx_cli: --save-baseline '" + Cli.FSaveBaseline + "': nothing saved: " + Why);
}

// Completes the save after a run that ended with Status: only a run that measured every
// cell without an error (status 0, or 4 for a verdict about another build or baseline)
// is kept. Returns the exit status.
int FinishSave(const TCliOptions& Cli, TBaselineSave& Save, int Status, const TRunRecord& Record,
               const TRunSummary& Summary) {
  if (Status != ExitClean && Status != ExitRegression) {
    SayNotSaved(Cli, "the run did not succeed (exit status " + std::to_string(Status) + ")");
    return Status;
  }
  TStringSink Json;
  TSaveFacts Facts;
  Facts.FProcessor = Record.FCpuName;
  Facts.FPlan = Record.FPlan;
  Facts.FRepeat = Record.FRepeat;
  Facts.FToolVersion = Record.FMachine.FToolVersion;
  Facts.FVersions = Record.FMachine.FAllocators;
  try {
    FindReporter("json")->FWrite(Record, Summary, Json);
    Save.Commit(Json.FText, Facts);
  } catch (const std::exception& Error) {
    SayNotSaved(Cli, Error.what());
    return ExitErrors;
  }
  PrintError("test_qvx_cli: saved baseline '" + Cli.FSaveBaseline + "' in " + Save.Target());
  return Status;
}

// Summarizes the record, writes every output and says what the run noticed; the exit
// status follows from all of it. With Save, the run is kept as a baseline when it
// succeeded.
int Report(const TCliOptions& Cli, const TRunRecord& Record, const std::optional<TSavedRun>& Saved,
           double MinEffect, TBaselineSave* Save = nullptr) {
  const TRunSummary Summary = Summarize(Record, Saved ? &*Saved : nullptr, MinEffect);
  bool Delivered = false;
  try {
    Delivered = Deliver(Cli, Record, Summary);
  } catch (const std::exception& Error) {
    // Whatever a view meets, the run ends with a message, not an abort.
    PrintError(std::string("test_qvx_cli: cannot write the results: ") + Error.what());
  }
  // The failed starts are the program's own messages; the rest are observations.
  const std::vector<std::string> Warnings = RunWarningTexts(Summary);
  const std::size_t Observations = Warnings.size() - Summary.FStartFailures.size();
  for (std::size_t I = 0; I < Warnings.size(); ++I) PrintError((I < Observations ? "" : "test_qvx_cli: ") + Warnings[I]);
  int Status = ExitClean;
  if (const int Signal = PendingInterrupt(); Signal != 0) Status = InterruptExitStatus(Signal);
  else if (!Delivered || !Summary.FErrors.empty() || !Summary.FChecksumMismatches.empty() ||
           !Summary.FStartFailures.empty() || !Summary.FSilentStarts.empty() || !Summary.FChecksumGaps.empty())
    Status = ExitErrors;
  else if (Summary.FAgainst && HasRegression(*Summary.FAgainst))
    Status = ExitRegression;
  // Beside its own programs a saved baseline's figures are shown, not judged: figures
  // from another moment differ by the machine's drift as well, while the programs run
  // side by side share it.
  else if (Summary.FBaseline && Summary.FBaseline->FSetsExitStatus && HasRegression(*Summary.FBaseline))
    Status = ExitRegression;
  return Save != nullptr ? FinishSave(Cli, *Save, Status, Record, Summary) : Status;
}

int RunBenchmark(const TCliOptions& Cli, const TRunOptions& Options, double MinEffect) {
  std::optional<TSavedRun> Saved;
  if (!ReadCompare(Cli, Saved) || !TargetsWritable(Cli)) return ExitUsage;
  if (!WatchInterrupts()) std::fprintf(stderr, "test_qvx_cli: cannot watch for interrupts\n");
  TRunEngine Run;
  Run.FProgramDir = ProgramDirectory();
  // The children are copied for the baseline before the first of them starts; without
  // a commit the copy goes when the save does, whatever ends the run.
  std::optional<TBaselineSave> Save;
  if (!Cli.FSaveBaseline.empty()) {
    try {
      Save.emplace(BaselinesDirectory(), Cli.FSaveBaseline, Run.FProgramDir);
    } catch (const TSavedBaselineError& Error) {
      PrintError("test_qvx_cli: --save-baseline '" + Cli.FSaveBaseline + "': " + Error.what());
      return ExitUsage;
    }
  }
  const auto Ended = [&](int Status) {
    if (Save) SayNotSaved(Cli, "the run did not succeed (exit status " + std::to_string(Status) + ")");
    return Status;
  };
  Run.FOptions = Options;
  Run.FCpuName = GetProcessorName();
  TConsoleProgress Progress;
  Run.FProgress = &Progress;
  try {
    Run.Execute();
  } catch (const TInterrupted& Interrupt) {
    Progress.CloseLine();
    return Ended(InterruptExitStatus(Interrupt.FSignal));
  } catch (const TConvertError& Error) {
    Progress.CloseLine();
    PrintError(ErrorDisplayText(Error.what()));
    return Ended(ExitConversion);
  } catch (const std::exception& Error) {
    Progress.CloseLine();
    PrintError("test_qvx_cli: " + ErrorDisplayText(Error.what()));
    return Ended(ExitErrors);
  }
  return Report(Cli, Run.FRecord, Saved, MinEffect, Save ? &*Save : nullptr);
}

// The views of a saved run; no child is started.
int RenderSaved(const TCliOptions& Cli, double MinEffect) {
  std::optional<TSavedRun> Saved;
  if (!ReadCompare(Cli, Saved) || !TargetsWritable(Cli)) return ExitUsage;
  TRunRecord Record;
  try {
    Record = ReadRunFile(Cli.FFrom);
  } catch (const TRunFileError& Error) {
    std::fprintf(stderr, "test_qvx_cli: %s\n", Error.what());
    return ExitUsage;
  }
  return Report(Cli, Record, Saved, MinEffect);
}

// Lists the saved baselines on standard output, or says that there are none.
int ListSaved(const TCliOptions& Cli) {
  std::string Dir;
  std::vector<TBaselineManifest> Baselines;
  try {
    Dir = BaselinesDirectory();
    Baselines = ListBaselines(Dir);
  } catch (const TSavedBaselineError& Error) {
    PrintError(std::string("test_qvx_cli: --list-baselines: ") + Error.what());
    return ExitUsage;
  }
  std::string Text = Baselines.empty() ? "No baseline saved in " + TerminalSafe(Dir) + "\n" : "";
  for (const std::string& Line : BaselineListLines(Baselines)) Text += Line + "\n";
  return DeliverText(Cli, Text) ? ExitClean : ExitErrors;
}

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Message.c_str());
  return ExitUsage;
}

// Options that only a run of the children uses, given with one that starts none.
bool RunOnlyOptionsGiven(const CLI::App& App, const char* Instead) {
  for (const char* Option : {"--repeat", "--plan", "--cpu-pin", "--child-timeout"})
    if (App.count(Option) > 0) {
      UsageError(std::string(Option) + " needs a run; " + Instead + " starts none");
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App("", "test_qvx_cli");
  App.footer(Footer());
  App.set_version_flag("-V,--version", std::string("test_qvx_cli ") + QVX_VERSION);
  App.get_formatter()->column_width(28);
  TCliOptions Cli;
  App.add_flag("--cpu", Cli.FCpu, "Print what the bitmap library detected about the processor");
  App.add_option("-r,--repeat", Cli.FRepeat, "Run every cell K times (1 to 1000; default 1)")->option_text("K");
  App.add_option("--cpu-pin", Cli.FCpuPin,
                 "Run every child on processor N, on the fastest (auto) or unpinned (none); default auto")
      ->option_text("N|auto|none");
  App.add_option("--plan", Cli.FPlan, "fixed: the window's plan; full: every mode at both sizes (default fixed)")
      ->check(CLI::IsMember({"fixed", "full"}))
      ->option_text("fixed|full");
  std::vector<std::string> Formats;
  for (const TReporter& Reporter : Reporters()) Formats.push_back(Reporter.FName);
  App.add_option("--format", Cli.FFormat,
                 "Output: " + ReporterNames() + " (default " + Formats.front() + "); with --cpu: table or json")
      ->check(CLI::IsMember(Formats))
      ->option_text("FORMAT");
  App.add_option("-o,--output", Cli.FOutput,
                 "Write the results to FILE (a regular file whole or not at all; default standard output)")
      ->option_text("FILE");
  // One export option per format but the first, the plain table meant for the terminal.
  for (std::size_t I = 1; I < Reporters().size(); ++I) {
    const std::string Name = Reporters()[I].FName;
    App.add_option("--export-" + Name, Cli.FExports[I],
                   "Also write the results as " + Name + " to FILE (repeatable; default none)")
        ->option_text("FILE")
        ->allow_extra_args(false);
  }
  App.add_option("--compare", Cli.FCompare,
                 "Compare every cell with a result saved by --format json (a FILE holds a / or ends in "
                 ".json), or run baseline NAME's saved programs beside this build's and show its figures "
                 "(default none)")
      ->option_text("FILE|NAME");
  App.add_option("--save-baseline", Cli.FSaveBaseline,
                 "Save a run that succeeds, with copies of both children, as baseline NAME (letters, digits, "
                 "- _ .; not ending in .json; never over a saved one; default none)")
      ->option_text("NAME");
  CLI::Option* ListOption =
      App.add_flag("--list-baselines", Cli.FListBaselines, "List the saved baselines: name, date, processor, plan");
  App.add_option("--from", Cli.FFrom,
                 "Draw the results of a run saved by --format json instead of running (default none)")
      ->option_text("RUN.json");
  App.add_option("--child-timeout", Cli.FChildTimeout, "End a child that runs longer (default 600)")
      ->option_text("SECONDS");
  App.add_option("--against", Cli.FAgainst,
                 "Run another build's children from DIR interleaved with this build's and compare "
                 "(default none; with it --repeat defaults to 5)")
      ->option_text("DIR");
  App.add_option("--min-effect", Cli.FMinEffect,
                 "The smallest difference that matters, in percent (default " +
                     FormatFixed(DefaultMinEffect * 100.0, 1) + ")")
      ->option_text("P");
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
  // An empty name would silently mean standard output.
  if (App.count("--output") > 0 && Cli.FOutput.empty()) {
    std::fprintf(stderr, "test_qvx_cli: --output needs a file name\nTry test_qvx_cli --help.\n");
    return ExitUsage;
  }
  if (Cli.FListBaselines) {
    for (const CLI::Option* Option : App.get_options())
      if (Option != ListOption && Option->count() > 0) return UsageError("--list-baselines takes no other option");
    return ListSaved(Cli);
  }
  if (Cli.FCpu) {
    if (RunOnlyOptionsGiven(App, "--cpu")) return ExitUsage;
    for (const char* Option : {"--compare", "--from", "--save-baseline"})
      if (App.count(Option) > 0) return UsageError(std::string(Option) + " does not apply to --cpu");
    if (!ExportTargets(Cli).empty()) return UsageError("--export-FORMAT does not apply to --cpu");
    if (Cli.FFormat != "table" && Cli.FFormat != "json")
      return UsageError("--cpu prints a table or json, not " + Cli.FFormat);
    return PrintCpu(Cli);
  }
  double MinEffect = DefaultMinEffect;
  if (App.count("--min-effect") > 0) {
    MinEffect = ParseMinEffect(Cli.FMinEffect);
    if (MinEffect < 0) {
      std::fprintf(stderr,
                   "test_qvx_cli: --min-effect needs a percentage from %s to %s, not '%s'\n",
                   FormatFixed(LeastMinEffect * 100.0, 1).c_str(), FormatFixed(MostMinEffect * 100.0, 0).c_str(),
                   PrintableText(Cli.FMinEffect).c_str());
      return ExitUsage;
    }
  }
  const bool Saving = App.count("--save-baseline") > 0;
  if (Saving) {
    if (const std::string Problem = BaselineNameProblem(Cli.FSaveBaseline); !Problem.empty()) {
      PrintError("test_qvx_cli: --save-baseline '" + PrintableText(Cli.FSaveBaseline) + "': " + Problem);
      return ExitUsage;
    }
  }
  if (App.count("--compare") > 0) {
    if (Cli.FCompare.empty()) return UsageError("--compare needs a result file or a baseline name");
    Cli.FSavedPrograms = NamesSavedBaseline(Cli.FCompare);
    if (!Cli.FSavedPrograms) Cli.FCompareFile = Cli.FCompare;
    else if (const std::string Problem = BaselineNameProblem(Cli.FCompare); !Problem.empty()) {
      PrintError("test_qvx_cli: --compare '" + PrintableText(Cli.FCompare) + "': " + Problem);
      return ExitUsage;
    }
  }
  if (!Cli.FFrom.empty()) {
    if (App.count("--against") > 0) return UsageError("--against needs a run; --from starts none");
    if (Saving) return UsageError("--save-baseline needs a run; --from starts none");
    if (Cli.FSavedPrograms) return UsageError("--compare NAME runs the baseline's programs; --from starts none");
    return RunOnlyOptionsGiven(App, "--from") ? ExitUsage : RenderSaved(Cli, MinEffect);
  }

  TRunOptions Options;
  Options.FRepeat = ParseRepeat(Cli.FRepeat);
  if (Options.FRepeat < 0) {
    std::fprintf(stderr,
                 "test_qvx_cli: --repeat needs a whole number from 1 to 1000 in decimal digits, not '%s'\n"
                 "Try test_qvx_cli --help.\n",
                 PrintableText(Cli.FRepeat).c_str());
    return ExitUsage;
  }
  Options.FFullPlan = Cli.FPlan == "full";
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
  if (App.count("--against") > 0 && Cli.FSavedPrograms)
    return UsageError("--against and --compare NAME each run another build's programs; give one of them");
  if (App.count("--against") > 0) {
    if (App.count("--repeat") == 0) Options.FRepeat = DefaultAgainstRepeat;
    const std::string Problem = CheckAgainst(Cli.FAgainst, Options);
    if (!Problem.empty()) {
      std::fprintf(stderr, "test_qvx_cli: --against '%s': %s\n", PrintableText(Cli.FAgainst).c_str(), Problem.c_str());
      return ExitUsage;
    }
  }
  if (Cli.FSavedPrograms) {
    // The saved programs serve as another build's, once their files are checked.
    if (App.count("--repeat") == 0) Options.FRepeat = DefaultAgainstRepeat;
    std::string Problem;
    TOpenedBaseline Opened;
    try {
      Opened = OpenSavedBaseline(BaselinesDirectory(), Cli.FCompare);
      Cli.FCompareFile = Opened.FRunFile;
      Problem = CheckAgainst(Opened.FDir, Options);
    } catch (const TSavedBaselineError& Failure) {
      Problem = Failure.what();
    }
    if (!Problem.empty()) {
      PrintError("test_qvx_cli: --compare '" + Cli.FCompare + "': " + Problem);
      return ExitUsage;
    }
    // The same file can answer otherwise when the libraries it loads have changed: it
    // is compared all the same, and the user is told.
    for (const auto& [Program, Now] : GatherMachineFacts(Opened.FDir, "").FAllocators)
      for (const TBaselineManifest::TFile& File : Opened.FManifest.FFiles)
        if (File.FName == Program && File.FVersion != Now)
          PrintError("test_qvx_cli: --compare '" + Cli.FCompare + "': " + Program + " now answers --version with '" +
                     Now + "', saved with '" + File.FVersion + "' (the libraries it loads have changed)");
  }
  std::string Error;
  if (!ApplyPin(Cli.FCpuPin, Options, Error)) {
    std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Error.c_str());
    return ExitUsage;
  }
  return RunBenchmark(Cli, Options, MinEffect);
}
