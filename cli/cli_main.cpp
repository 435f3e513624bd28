// test_qvx_cli: the benchmark run from a terminal. Progress and what the run noticed
// about its figures go to standard error; the finished table, its comparison and its
// error lines go to standard output.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "baseline.h"
#include "cell_filter.h"
#include "cli_settings.h"
#include "cpu_report.h"
#include "drawing_modes.h"
#include "fixed_text.h"
#include "interrupt_watch.h"
#include "json_report.h"
#include "output_file.h"
#include "processor_name.h"
#include "report_text.h"
#include "reporters.h"
#include "result_file.h"
#include "run_error_text.h"
#include "text_escape.h"
#include "warning_text.h"
#include "run_engine.h"
#include "round_judge.h"
#include "run_plan.h"
#include "run_summary.h"
#include "sequential.h"
#include "saved_baselines.h"

namespace {

constexpr int ExitClean = 0;
constexpr int ExitErrors = 1;
constexpr int ExitConversion = 3;
constexpr int ExitRegression = 4;
constexpr int ExitUndecided = 5;

// How many --repeat pairs find a difference four times in five, for the scatter of the
// pairs measured on this kind of machine, with the eight cells of the fixed plan.
std::string PairsNeededText() {
  TVerdictRule Rule;
  Rule.FCells = FixedPlanAllocatorFamily();
  // Left-aligned columns behind "> ": help2man sets such lines as one block of fixed
  // width, so the manual page keeps the header over its columns.
  constexpr std::size_t Column = 10;
  const auto Padded = [](const std::string& Text, std::size_t Width) {
    return Text + std::string(Width > Text.size() ? Width - Text.size() : 1, ' ');
  };
  std::string Text = "Pairs (--repeat K) that find a difference 4 times in 5 (" + std::to_string(Rule.FCells) + " cells, --min-effect " +
                     PercentText(Rule.FMinEffect) +
                     "), by the\nscatter of a cell's pairs (the standard deviation of "
                     "ln(FastMM/Default)):\n";
  const double Differences[] = {0.05, 0.10, 0.20};
  std::string Header = "  > " + Padded("scatter", Column);
  for (const double Difference : Differences) Header += Padded(PercentText(Difference) + " diff", Column);
  Text += Header.substr(0, Header.find_last_not_of(' ') + 1) + "\n";
  // Measured on a machine other programs kept busy: 1% the steadiest cells, 3% most
  // blends and fills, 6% the noisiest fills, 20% and more the 800x600 copy.
  for (const double Noise : {0.01, 0.03, 0.06, 0.20}) {
    std::string Row = "  > " + Padded(PercentText(Noise), Column);
    for (const double Difference : Differences) Row += Padded(std::to_string(PairsNeeded(Difference, Noise, Rule)), Column);
    Text += Row.substr(0, Row.find_last_not_of(' ') + 1) + "\n";
  }
  return Text;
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
         "frames in batches; sec is the median batch time scaled to the whole count, by the\n"
         "wall clock. Every comparison reads the same batches by the processor time each\n"
         "child's thread spent (--clock cpu, the default: time other programs held the\n"
         "processor left out) or by the wall clock (--clock wall); where a cell's wall-clock\n"
         "ratio leaves its processor-time interval, its verdict shows it (\"wall clock 1.25\").\n"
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
         "an interval clear of 1 with the ratio under --min-effect is \"slightly\nfaster\" or \"slightly slower\" "
         "(exit status 0); anything else is \"no clear difference\".\nAfter a comparison each cell "
         "shows the smallest difference this run could have called (Callable).\n" +
         PairsNeededText() +
         "--format chooses the output:\n" +
         Formats +
         "--compare FILE runs the cells a JSON result saved before holds and compares each with\n"
         "it: ratio of median sec, Welch interval on the log seconds (" + FamilyMethodName() + " over the cells), and a verdict.\n"
         "Both runs time fixed reference workloads before every start; a cell is called only\n"
         "beyond " + FormatFixed(DriftGuardFactor, 0) + " times (log scale) how far they, or on the wall clock the share of the\n"
         "processor the children had, moved between and within the runs, however far that is,\n"
         "and none when a side has no references.\n"
         "--against DIR runs another build's bench_std.exe and bench_fmm.exe from DIR with this\n"
         "build's, each of this build's starts next to the other build's start of the same cell\n"
         "(D d f F, then F f d D), and compares this build over the other per cell with the\n"
         "paired method above. The other build's children must answer --version first.\n"
         "--save-baseline NAME copies bench_std.exe and bench_fmm.exe before the run and, after\n"
         "a run that ends with status 0, 4 or 5, keeps them with the run's JSON and the SHA-256 of\n"
         "each file in $XDG_DATA_HOME/test_qvx/baselines/NAME/ ($HOME/.local/share/... when\n"
         "XDG_DATA_HOME is unset or relative), whole or not at all. A run with errors or\n"
         "interrupted saves nothing; a saved NAME is never replaced (status 2).\n"
         "--compare NAME (a value with no / that does not end in .json) checks the saved files\n"
         "against their SHA-256, runs the saved programs beside this build's as --against does\n"
         "(in rounds, --max-time " +
         FormatFixed(DefaultMaxSeconds, 0) +
         ", without --repeat) and shows the saved figures too;\nonly the paired comparison "
         "can make the status 4 or 5. --list-baselines lists name, date saved,\nprocessor and plan.\n"
         "--max-time SECONDS compares in rounds: a first round of --repeat K pairs (" +
         std::to_string(DefaultFirstRound) +
         " by default),\nthen " + std::to_string(TRunOptions().FRoundRepetitions) +
         " more pairs of each cell not yet settled per round, until every cell is settled or\n"
         "the next round would not fit in SECONDS; a first round that cannot fit is refused\n"
         "after its first pairs. A cell is judged after every round by a\n" +
         SequentialMethodName() + ",\nwidened for correlated neighbouring pairs; its error is shared over the cells as above,\n"
         "so stopping at any round keeps false calls and a false \"same\" within " + PercentText(FamilyError) +
         ". --against and --compare NAME without --repeat run so\nwith --max-time " +
         FormatFixed(DefaultMaxSeconds, 0) +
         ". --filter PATTERN runs only the cells it selects (alpha, 256x256,\nDefault, \"alpha*,800x600\").\n"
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
         "  5    could not decide: a comparison of builds in rounds left cells undecided and\n"
         "       called none slower\n"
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

  // "Round 3: 5 of 8 cells settled, 42.1 s used, about 30 s left", a line of its own.
  void RoundEnds(const TRunRecord&, int Round, int Settled, int Cells, double Elapsed,
                 double LeftEstimate) override {
    CloseLine();
    std::string Line = "Round " + std::to_string(Round) + ": " + std::to_string(Settled) + " of " +
                       std::to_string(Cells) + (Cells == 1 ? " cell" : " cells") + " settled, " + Seconds(Elapsed) +
                       " used";
    if (LeftEstimate > 0.0) Line += ", about " + FormatFixed(std::max(LeftEstimate, 1.0), 0) + " s left";
    std::fprintf(stderr, "%s\n", Line.c_str());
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


// A line on standard error, outside text in it (paths, option values, a child's
// output) shown, not obeyed: every message of the runner goes through here.
void PrintError(const std::string& Line) { std::fprintf(stderr, "%s\n", TerminalSafe(Line).c_str()); }

// The files this run reads, which no result may overwrite, and the saved baselines'
// directory, whose files none may touch.
std::vector<TReadFile> FilesRead(const TCliSettings& Cli) {
  std::vector<TReadFile> Read;
  if (!Cli.FCompareFile.empty()) Read.push_back({Cli.FCompareFile, "it is the baseline this run is compared with"});
  if (!Cli.FFrom.empty()) Read.push_back({Cli.FFrom, "it is the saved run these results are drawn from"});
  return Read;
}

// Each result file as it was checked before the run, by its path: written through what
// was checked.
std::map<std::string, std::unique_ptr<TCheckedOutput>>& CheckedOutputs() {
  static std::map<std::string, std::unique_ptr<TCheckedOutput>> Checked;
  return Checked;
}

// Says on standard error what keeps any result file from being written; true when
// nothing does.
bool TargetsWritable(const TCliSettings& Cli) {
  std::vector<std::string> Paths;
  if (!Cli.FOutput.empty()) Paths.push_back(Cli.FOutput);
  for (const TExportTarget& Target : Cli.FExports) Paths.push_back(Target.FPath);
  std::string Baselines;
  try {
    Baselines = BaselinesDirectory();
  } catch (const TSavedBaselineError&) {
    // No data directory: no saved baseline either.
  }
  std::vector<std::string> Problems = OutputTargetProblems(Paths, FilesRead(Cli), Baselines);
  for (const std::string& Path : Paths) {
    if (!Problems.empty()) break;
    try {
      CheckedOutputs()[Path] = std::make_unique<TCheckedOutput>(Path);
    } catch (const TOutputFileError& Error) {
      Problems.push_back(Error.what());
    }
  }
  for (const std::string& Problem : Problems) PrintError("test_qvx_cli: " + Problem);
  return Problems.empty();
}

// Writes Content to the result file Path through what was checked before the run.
void WriteChecked(const std::string& Path, const std::string& Content) {
  const auto Checked = CheckedOutputs().find(Path);
  if (Checked != CheckedOutputs().end()) Checked->second->Write(Content);
  else WriteOutputFile(Path, Content);
}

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

// Everything written to standard output must have reached it: results lost to a full
// disk or a closed descriptor are a failure, not a success.
bool FlushStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    PrintError(std::string("test_qvx_cli: cannot write the results to standard output: ") + std::strerror(errno));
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
  // A table saved to a file is shown with `cat` as the one on standard output is.
  if (std::string_view(Reporter.FName) == "table") Text.FText = TerminalSafe(Text.FText);
  try {
    WriteChecked(Path, Text.FText);
  } catch (const std::exception& Error) {
    PrintError(std::string("test_qvx_cli: ") + Error.what());
    return false;
  }
  return true;
}

// The main output, then every export; false when any could not be written.
bool Deliver(const TCliSettings& Cli, const TRunRecord& Record, const TRunSummary& Summary) {
  bool Delivered = WriteReport(*FindReporter(Cli.FFormat), Cli.FOutput, Record, Summary);
  for (const TExportTarget& Target : Cli.FExports)
    Delivered = WriteReport(*Target.FReporter, Target.FPath, Record, Summary) && Delivered;
  return Delivered;
}

// Writes Text to the file asked for or to standard output.
bool DeliverText(const TCliSettings& Cli, const std::string& Text) {
  if (Cli.FOutput.empty()) {
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    return FlushStandardOutput();
  }
  try {
    WriteChecked(Cli.FOutput, Text);
  } catch (const std::exception& Error) {
    PrintError(std::string("test_qvx_cli: ") + Error.what());
    return false;
  }
  return true;
}

int PrintCpu(const TCliSettings& Cli) {
  const TCPUFacts Facts = SharedCPUFacts();
  std::string Text;
  if (Cli.FFormat == "json") {
    Text = JsonC1Escaped(ProcessorJson(Facts, GetProcessorName()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
  } else {
    // The processor's name is the processor's own text, shown and never obeyed.
    for (const std::string& Line : CPUReportLines(Facts, GetProcessorName())) Text += TerminalSafe(Line) + "\n";
  }
  return DeliverText(Cli, Text) ? ExitClean : ExitErrors;
}

// The baseline asked for, or none; false, with a message, when it cannot serve.
bool ReadCompare(const TCliSettings& Cli, std::optional<TSavedRun>& Saved) {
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
void SayNotSaved(const TCliSettings& Cli, const std::string& Why) {
  PrintError("test_qvx_cli: --save-baseline '" + Cli.FSaveBaseline + "': nothing saved: " + Why);
}

// Completes the save after a run that ended with Status: only a run that measured every
// cell without an error (status 0, 4 for a verdict about another build or baseline, or
// 5 for a comparison that could not decide) is kept. Returns the exit status.
int FinishSave(const TCliSettings& Cli, TBaselineSave& Save, int Status, const TRunRecord& Record,
               const TRunSummary& Summary) {
  if (Status != ExitClean && Status != ExitRegression && Status != ExitUndecided) {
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

bool Undecided(const TComparison& Comparison) {
  for (const TComparisonCell& Cell : Comparison.FCells)
    if (Cell.FEstimate.FVerdict == TVerdict::NoClearDifference) return true;
  return false;
}

// Summarizes the record, writes every output and says what the run noticed; the exit
// status follows from all of it. With Save, the run is kept as a baseline when it
// succeeded.
int Report(const TCliSettings& Cli, const TRunRecord& Record, const std::optional<TSavedRun>& Saved,
           double MinEffect, TClock Clock, TBaselineSave* Save = nullptr) {
  const TRunSummary Summary = Summarize(Record, Saved ? &*Saved : nullptr, MinEffect, Clock);
  bool Delivered = false;
  try {
    Delivered = Deliver(Cli, Record, Summary);
  } catch (const std::exception& Error) {
    // Whatever a view meets, the run ends with a message, not an abort.
    PrintError(std::string("test_qvx_cli: cannot write the results: ") + Error.what());
  }
  // The failed starts are the program's own messages; the rest are observations.
  const std::vector<std::string> Warnings = RunWarningTexts(Record, Summary);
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
  // A build comparison that ran out of time before settling every cell has not said
  // the build is no slower.
  else if (Summary.FAgainst && Summary.FAgainst->FSequential && Undecided(*Summary.FAgainst))
    Status = ExitUndecided;
  return Save != nullptr ? FinishSave(Cli, *Save, Status, Record, Summary) : Status;
}

// The saved baseline --compare NAME runs beside this build: checked, then copied
// where nothing else can change it, its programs run and its run read from the copy.
struct TComparedBaseline {
  TOpenedBaseline FOpened;
  std::optional<TBaselineCopy> FCopy;
};

// Opens and copies the baseline Cli names, points Options and Cli at the copy and says
// what changed in the programs' answers; false, with a message, when it cannot serve.
bool PrepareComparedBaseline(TCliSettings& Cli, TRunOptions& Options, TComparedBaseline& Compared,
                             std::optional<TSavedRun>& Saved) {
  std::string Problem;
  try {
    Compared.FOpened = OpenSavedBaseline(BaselinesDirectory(), Cli.FCompareBaseline);
    Compared.FCopy.emplace(Compared.FOpened);
    Cli.FCompareFile = Compared.FOpened.FRunFile;
    Problem = CheckAgainst(Compared.FOpened.FDir, Options);
    if (Problem.empty()) Saved = ReadBaselineText(Compared.FCopy->RunText(), Compared.FOpened.FRunFile);
  } catch (const TSavedBaselineError& Failure) {
    Problem = Failure.what();
  } catch (const TBaselineError& Failure) {
    PrintError(std::string("test_qvx_cli: ") + Failure.what());
    return false;
  }
  if (!Problem.empty()) {
    PrintError("test_qvx_cli: --compare '" + Cli.FCompareBaseline + "': " + Problem);
    return false;
  }
  // The same file can answer otherwise when the libraries it loads have changed: it
  // is compared all the same, and the user is told.
  for (const auto& [Program, Now] : GatherMachineFacts(Compared.FOpened.FDir, "").FAllocators)
    for (const TBaselineManifest::TFile& File : Compared.FOpened.FManifest.FFiles)
      if (File.FName == Program && File.FVersion != Now)
        PrintError("test_qvx_cli: --compare '" + Cli.FCompareBaseline + "': " + Program + " now answers --version with '" +
                   Now + "', saved with '" + File.FVersion + "' (the libraries it loads have changed)");
  return true;
}

// Cuts the run to the cells of the saved run it is compared with: a cell the saved run
// lacks has nothing to be compared with. Says which cells are left out; false, with a
// message, when none is left.
bool OnlySavedCells(const TCliSettings& Cli, const TSavedRun& Saved, TRunOptions& Options) {
  for (const TSavedCell& Cell : Saved.FCells)
    Options.FOnlyCells.push_back({Cell.FAllocator, Cell.FMode, Cell.FWidth, Cell.FHeight, Cell.FCount});
  std::vector<TRunTest> Plan = MakeTestPlan(Options.FFullPlan);
  if (!Options.FFilter.empty()) FilterPlan(ParseCellFilter(Options.FFilter), Plan);
  const std::vector<TPlanCell> LeftOut = KeepCells(Options.FOnlyCells, Plan);
  const std::string Name = PrintableText(Cli.FCompareBaseline.empty() ? Cli.FCompareFile : Cli.FCompareBaseline);
  if (Plan.empty()) {
    PrintError("test_qvx_cli: --compare '" + Name + "': it holds none of the cells this run would run");
    return false;
  }
  if (LeftOut.empty()) return true;
  std::string Names;
  for (const TPlanCell& Cell : LeftOut) {
    const TDrawingMode* Mode = FindModeBySwitch(Cell.FMode);
    Names += (Names.empty() ? "" : ", ") + Cell.FAllocator + " " + (Mode != nullptr ? Mode->FLabel : Cell.FMode) +
             " " + std::to_string(Cell.FWidth) + "x" + std::to_string(Cell.FHeight);
  }
  std::size_t Kept = 0;
  for (const TRunTest& Test : Plan) Kept += Test.FModes.size();
  PrintError("test_qvx_cli: --compare '" + Name + "': only the " + std::to_string(Kept) +
             (Kept == 1 ? " cell" : " cells") + " it holds run; left out: " + Names);
  return true;
}

int RunBenchmark(TCliSettings Cli) {
  // Watched before anything is copied or started: an interrupt then ends the run
  // through the code that removes the copies.
  if (!WatchInterrupts()) PrintError("test_qvx_cli: cannot watch for interrupts");
  // What needs no child is checked first: the file compared with and the result files.
  const bool SavedPrograms = !Cli.FCompareBaseline.empty();
  std::optional<TSavedRun> Saved;
  if ((!SavedPrograms && !ReadCompare(Cli, Saved)) || !TargetsWritable(Cli)) return ExitUsage;
  TRunOptions Options = Cli.FRun;
  if (Cli.FAgainstGiven) {
    if (const std::string Problem = CheckAgainst(Cli.FAgainst, Options); !Problem.empty()) {
      PrintError("test_qvx_cli: --against '" + PrintableText(Cli.FAgainst) + "': " + Problem);
      return ExitUsage;
    }
  }
  TComparedBaseline Compared;
  if (SavedPrograms && !PrepareComparedBaseline(Cli, Options, Compared, Saved)) return ExitUsage;
  if (Saved && !OnlySavedCells(Cli, *Saved, Options)) return ExitUsage;
  TRunEngine Run;
  const std::string ProgramDir = ProgramDirectory();
  Run.FProgramDir = ProgramDir;
  // The children are copied for the baseline before the first of them starts, and the
  // copies are what runs, so that what is saved is what ran.
  std::optional<TBaselineSave> Save;
  if (!Cli.FSaveBaseline.empty()) {
    try {
      Save.emplace(BaselinesDirectory(), Cli.FSaveBaseline, ProgramDir);
    } catch (const TSavedBaselineError& Error) {
      PrintError("test_qvx_cli: --save-baseline '" + Cli.FSaveBaseline + "': " + Error.what());
      return ExitUsage;
    }
  }
  const auto Ended = [&](int Status) {
    if (Save) SayNotSaved(Cli, "the run did not succeed (exit status " + std::to_string(Status) + ")");
    return Status;
  };
  // A comparison's verdict needs every pair: children that cannot run are named before
  // the first start, not after rounds of starts that fail. A single run keeps its table
  // and the error lines of what could not start.
  if (Options.FRepeat >= 2 || Cli.FAdaptive) {
    if (const std::string Problem = CheckOtherBuild(Run.FProgramDir); !Problem.empty()) {
      PrintError("test_qvx_cli: cannot compare: " + Problem);
      return Ended(ExitErrors);
    }
  }
  Run.FOptions = Options;
  Run.FCpuName = GetProcessorName();
  TConsoleProgress Progress;
  Run.FProgress = &Progress;
  TSequentialJudge Judge(Cli.FMinEffect, Cli.FClock);
  if (Cli.FAdaptive) Run.FJudge = &Judge;
  try {
    Run.Execute();
  } catch (const TInterrupted& Interrupt) {
    Progress.CloseLine();
    return Ended(InterruptExitStatus(Interrupt.FSignal));
  } catch (const TConvertError& Error) {
    Progress.CloseLine();
    PrintError(ErrorDisplayText(Error.what()));
    return Ended(ExitConversion);
  } catch (const TRunError& Error) {
    Progress.CloseLine();
    PrintError("test_qvx_cli: " + ErrorDisplayText(RunErrorText(Error.FFacts, TAudience::ConsoleRunner)));
    return Ended(ExitErrors);
  } catch (const std::exception& Error) {
    Progress.CloseLine();
    PrintError("test_qvx_cli: " + ErrorDisplayText(Error.what()));
    return Ended(ExitErrors);
  }
  // A single run compares nothing: the user is told how to get a verdict, when the
  // cells run hold both allocators.
  if (Run.FRecord.FRepeat <= 1 && !Cli.FAdaptive && Cli.FCompareFile.empty() &&
      (Cli.FRun.FFilter.empty() || KeepsBothAllocators(Cli.FRun.FFilter, Cli.FRun.FFullPlan)))
    PrintError("For a verdict on FastMM against Default: " + VerdictCommand());
  return Report(Cli, Run.FRecord, Saved, Cli.FMinEffect, Cli.FClock, Save ? &*Save : nullptr);
}

// The views of a saved run, its comparisons included; no child is started.
int RenderSaved(const TCliSettings& Cli, double MinEffect) {
  std::optional<TSavedRun> Saved;
  if (!ReadCompare(Cli, Saved) || !TargetsWritable(Cli)) return ExitUsage;
  TResultFile File;
  try {
    File = ReadResultFile(Cli.FFrom, "run file '" + Cli.FFrom + "'");
  } catch (const TResultFileError& Error) {
    PrintError(std::string("test_qvx_cli: ") + Error.what());
    return ExitUsage;
  }
  // The comparisons the run itself made, unless others are asked for.
  if (!Saved) Saved = std::move(File.FBaseline);
  if (!Cli.FMinEffectGiven) MinEffect = File.FMinEffect;
  const TClock Clock = Cli.FClockGiven ? Cli.FClock : File.FClock;
  return Report(Cli, File.FRecord, Saved, MinEffect, Clock);
}

// Lists the saved baselines on standard output, or says that there are none; a
// baseline --compare would refuse is listed with the reason.
int ListSaved(const TCliSettings& Cli) {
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

// The runner's end before any task: help, version or a usage error.
int Finish(const TCliExit& Exit) {
  for (const std::string& Line : Exit.FStderr) PrintError(Line);
  if (Exit.FStdout.empty()) return Exit.FStatus;
  std::fputs(Exit.FStdout.c_str(), stdout);
  return FlushStandardOutput() ? Exit.FStatus : ExitErrors;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit is a write error like a full disk (EFBIG), said
  // and cleaned up, not the end of the program without a word. Children start with
  // every signal at its default.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::variant<TCliSettings, TCliExit> Parsed = ParseSettings(argc, argv, Footer());
  if (const TCliExit* Exit = std::get_if<TCliExit>(&Parsed)) return Finish(*Exit);
  const TCliSettings& Cli = std::get<TCliSettings>(Parsed);
  // Every way out unwinds, so that copies and temporary directories go with it.
  try {
    switch (Cli.FTask) {
      case TCliTask::ListBaselines: return ListSaved(Cli);
      case TCliTask::Cpu: return PrintCpu(Cli);
      case TCliTask::From: return RenderSaved(Cli, Cli.FMinEffect);
      case TCliTask::Run: return RunBenchmark(Cli);
    }
  } catch (const TInterrupted& Interrupt) {
    return InterruptExitStatus(Interrupt.FSignal);
  } catch (const std::exception& Error) {
    PrintError("test_qvx_cli: " + ErrorDisplayText(Error.what()));
  }
  return ExitErrors;
}
