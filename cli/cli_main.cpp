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
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "baseline.h"
#include "bench_session.h"
#include "cell_filter.h"
#include "cli_settings.h"
#include "comparison_rows.h"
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

// The exit status of a session that ended so (Signal: the interrupt's).
int ExitStatus(TSessionEnd End, int Signal) {
  switch (End) {
    case TSessionEnd::Clean: return ExitClean;
    case TSessionEnd::Errors:
    case TSessionEnd::Stopped: return ExitErrors;
    case TSessionEnd::Refused: return ExitUsage;
    case TSessionEnd::Unreadable: return ExitConversion;
    case TSessionEnd::Regression: return ExitRegression;
    case TSessionEnd::Undecided: return ExitUndecided;
    case TSessionEnd::Interrupted: return InterruptExitStatus(Signal);
  }
  return ExitErrors;
}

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
         " of runs. A verdict says only what its interval shows: \"faster\" or \"slower\"\nneeds the "
         "whole interval --min-effect or more from 1; \"slightly faster\" or \"slightly\nslower\" the whole "
         "interval clear of 1 and under --min-effect; an interval clear of 1\nand across --min-effect gives the "
         "direction with the sizes it allows (\"slower by\n1.2-5.3%\"); \"same\" needs the interval to hold 1 "
         "within 1 +- --min-effect; anything\nelse is \"no clear difference\". A cell slower by a range whose "
         "ratio is --min-effect or\nmore counts as slower for the exit status.\nAfter a comparison each cell "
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
         " by default),\nthen rounds as long as " + std::to_string(TRunOptions().FRoundRepetitions) +
         " pairs of the costliest cell not yet settled, in which each such cell\nruns the pairs of "
         "its own cost that fit, no more than it needs, until every cell is\nsettled or the next round "
         "would not fit in SECONDS; a first round that cannot fit is\nrefused after its first pairs. A "
         "cell is judged after every round by a\n" +
         SequentialMethodName() + ",\nwidened for correlated neighbouring pairs (the correlation pooled "
         "over the cells and\nthe cell's own); its error is shared over the cells as above,\n"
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
    std::string Line(1, '[');
    Line += std::to_string(Index + 1) + "/" + std::to_string(Count) + "] " + Test.FAllocator + " " +
            ModeAt(Start.FMode).FLabel + " " + Test.Dimensions() + ", " + Seconds(ElapsedSeconds) + " elapsed";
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

// Everything written to standard output must have reached it: results lost to a full
// disk or a closed descriptor are a failure, not a success.
bool FlushStandardOutput(int WriteError = 0) {
  const bool Flushed = std::fflush(stdout) == 0;
  if (!Flushed || std::ferror(stdout) != 0) {
    // The first failed write's reason: what ran after it may have set errno anew.
    const int Error = WriteError != 0 ? WriteError : errno;
    PrintError(std::string("test_qvx_cli: cannot write the results to standard output: ") + std::strerror(Error));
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
    if (std::fwrite(Shown.data(), 1, Shown.size(), stdout) != Shown.size() && FError == 0) FError = errno;
  }
  // The reason of the first write that failed, or 0.
  int FError = 0;

private:
  bool FEscape;
};

// Writes Text to the file asked for or to standard output.
bool DeliverText(const TCliSettings& Cli, const std::string& Text) {
  if (Cli.FOutput.empty()) {
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    return FlushStandardOutput();
  }
  try {
    WriteOutputFile(Cli.FOutput, Text);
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

// The console runner's side of a session: its messages worded with the options they
// are about, on standard error; the main view on standard output.
class TConsoleFrontEnd final : public TSessionFrontEnd {
public:
  void Say(const TSessionMessage& Message) override {
    FProgress.CloseLine();
    switch (Message.FKind) {
      case TSessionMessageKind::VerdictHint:
        PrintError("For a verdict on FastMM against Default: " + VerdictCommand());
        return;
      case TSessionMessageKind::Plain: PrintError(Message.FText); return;
      case TSessionMessageKind::Error:
      case TSessionMessageKind::Notice: break;
    }
    PrintError("test_qvx_cli: " + SubjectText(Message) + MessageText(Message));
  }
  TRunProgress* Progress() override { return &FProgress; }
  // A comparison in rounds tells each cell's verdict in the round it settles, not only
  // when every cell has.
  bool JudgesRounds() const override { return true; }
  void RoundJudged(const TRunRecord& Record, const TRunSummary& Summary, int, int, int, double, double) override {
    // The comparison the rounds are run for, as their judge picks it.
    const TComparison& Asked = Summary.FAgainst ? *Summary.FAgainst : Summary.FAllocators;
    FProgress.CloseLine();
    for (const TComparisonRow& Row : ComparisonRows(Record, Asked))
      if (Row.FCell->FSettled && FSettled.insert({Row.FCell->FTest, Row.FCell->FMode}).second)
        PrintError(SettledText(Row));
    std::fflush(stderr);
  }
  TTextSink* Stream(const TReporter& Reporter) override {
    FStandardOutput.emplace(std::string_view(Reporter.FName) == "table");
    return &*FStandardOutput;
  }
  bool StreamWritten() override { return FlushStandardOutput(FStandardOutput ? FStandardOutput->FError : 0); }

private:
  // The option a message is about, with its value: "--against 'DIR': ".
  static std::string SubjectText(const TSessionMessage& Message) {
    const char* Option = nullptr;
    switch (Message.FSubject) {
      case TSessionSubject::Against: Option = "--against"; break;
      case TSessionSubject::CompareBaseline:
      case TSessionSubject::CompareFile: Option = "--compare"; break;
      case TSessionSubject::SaveBaseline: Option = "--save-baseline"; break;
      case TSessionSubject::None: return "";
    }
    return std::string(Option) + " '" + PrintableText(Message.FName) + "': ";
  }
  static std::string MessageText(const TSessionMessage& Message) {
    if (Message.FRunError) return ErrorDisplayText(RunErrorText(*Message.FRunError, TAudience::ConsoleRunner));
    if (Message.FEnd)
      return "nothing saved: the run did not succeed (exit status " +
             std::to_string(ExitStatus(*Message.FEnd, Message.FSignal)) + ")";
    return Message.FText;
  }

  TConsoleProgress FProgress;
  std::optional<TStandardOutput> FStandardOutput;
  // The cells (test and mode) whose verdict was told.
  std::set<std::pair<int, int>> FSettled;
};

// What the command line asks of a session.
TSessionRequest SessionRequest(const TCliSettings& Cli) {
  TSessionRequest Request;
  Request.FTask = Cli.FTask == TCliTask::From ? TSessionTask::From : TSessionTask::Run;
  Request.FRun = Cli.FRun;
  Request.FAdaptive = Cli.FAdaptive;
  Request.FMinEffect = Cli.FMinEffect;
  Request.FMinEffectGiven = Cli.FMinEffectGiven;
  Request.FClock = Cli.FClock;
  Request.FClockGiven = Cli.FClockGiven;
  Request.FCompareFile = Cli.FCompareFile;
  Request.FCompareBaseline = Cli.FCompareBaseline;
  Request.FAgainstGiven = Cli.FAgainstGiven;
  Request.FAgainst = Cli.FAgainst;
  Request.FSaveBaseline = Cli.FSaveBaseline;
  Request.FFrom = Cli.FFrom;
  Request.FOutputs.push_back({FindReporter(Cli.FFormat), Cli.FOutput});
  for (const TExportTarget& Target : Cli.FExports) Request.FOutputs.push_back({Target.FReporter, Target.FPath});
  return Request;
}

// A run, or the views of a saved run, through the session both front ends share.
int RunSession(const TCliSettings& Cli) {
  // Watched before anything is copied or started: an interrupt then ends the run
  // through the code that removes the copies.
  if (Cli.FTask == TCliTask::Run && !WatchInterrupts()) PrintError("test_qvx_cli: cannot watch for interrupts");
  TConsoleFrontEnd FrontEnd;
  TBenchSession Session(SessionRequest(Cli), FrontEnd);
  const TSessionEnd End = Session.Execute();
  return ExitStatus(End, Session.InterruptSignal());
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
      case TCliTask::From:
      case TCliTask::Run: return RunSession(Cli);
    }
  } catch (const TInterrupted& Interrupt) {
    return InterruptExitStatus(Interrupt.FSignal);
  } catch (const std::exception& Error) {
    PrintError("test_qvx_cli: " + ErrorDisplayText(Error.what()));
  }
  return ExitErrors;
}
