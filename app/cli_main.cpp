// test_qvx_cli: the benchmark run from a terminal. Progress and what the run noticed
// about its figures go to standard error; the finished table, its comparison and its
// error lines go to standard output.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "bench_run.h"
#include "bitmap.h"
#include "cpu_report.h"
#include "processor_name.h"
#include "run_summary.h"

namespace {

constexpr int ExitClean = 0;
constexpr int ExitErrors = 1;
constexpr int ExitUsage = 2;
constexpr int ExitConversion = 3;

constexpr const char* Footer =
    "\nRuns the benchmark plan with bench_std.exe (Default) and bench_fmm.exe (FastMM) from\n"
    "this program's directory and prints the result table. Every child runs pinned to one\n"
    "processor, by default the fastest in a short memory probe. Each child times its\n"
    "frames in batches; sec is the median batch time scaled to the whole count.\n"
    "With --repeat K (K >= 2) every cell runs K times, Default and FastMM alternating\n"
    "A B B A; the table holds each cell's median, a cell whose runs disagree is marked *,\n"
    "and FastMM/Default ratios follow with a 95% interval (paired t on the log ratios).\n"
    "Exit status: 0 table without errors, 1 error lines (or a checksum mismatch, or no\n"
    "program directory), 2 usage error, 3 the run ended early on an unreadable result.";

// Progress on standard error: one line rewritten in place on a terminal, otherwise a
// plain line per start.
class TConsoleProgress final : public TRunProgress {
public:
  TConsoleProgress() : FTerminal(::isatty(STDERR_FILENO) == 1) {}

  void StartBegins(const TRunRecord& Record, const TStartRecord& Start, int Index, int Count,
                   double ElapsedSeconds, double LeftSeconds) override {
    const TRunTest& Test = Record.FTests[static_cast<std::size_t>(Start.FTest)];
    std::string Line = "[" + std::to_string(Index + 1) + "/" + std::to_string(Count) + "] " +
                       Test.FAllocator + " " + BenchModes[static_cast<std::size_t>(Start.FMode)].FLabel +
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

int PrintCpu() {
  for (const std::string& Line : CPUReportLines(*SharedCPUInfo, GetProcessorName()))
    std::printf("%s\n", Line.c_str());
  return ExitClean;
}

struct TCliOptions {
  bool FCpu = false;
  int FRepeat = 1;
  std::string FCpuPin = "auto";
  std::string FPlan = "fixed";
  double FChildTimeout = 600.0;
};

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

int RunBenchmark(const TCliOptions& Cli, const TRunOptions& Options) {
  TBenchRun Run;
  Run.FProgramDir = ProgramDirectory();
  Run.FOptions = Options;
  Run.CreateRunState(GetProcessorName());
  TConsoleProgress Progress;
  Run.FProgress = &Progress;
  TStringList Memo;
  try {
    Run.Run(Memo);
  } catch (const TConvertError& Error) {
    Progress.CloseLine();
    std::fprintf(stderr, "%s\n", ErrorDisplayText(Error.what()).c_str());
    return ExitConversion;
  } catch (const std::exception& Error) {
    Progress.CloseLine();
    std::fprintf(stderr, "test_qvx_cli: %s\n", ErrorDisplayText(Error.what()).c_str());
    return ExitErrors;
  }
  (void)Cli;
  for (const std::string& Line : Memo.Lines()) std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
  for (const std::string& Line : Run.FRecord.FWarnings) std::fprintf(stderr, "%s\n", Line.c_str());
  const std::vector<std::string> Mismatches = ChecksumMismatches(Run.FRecord);
  for (const std::string& Line : Mismatches) std::fprintf(stderr, "%s\n", Line.c_str());
  return Run.FErrors->Count() > 0 || !Mismatches.empty() ? ExitErrors : ExitClean;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App("", "test_qvx_cli");
  App.footer(Footer);
  App.set_version_flag("--version", "test_qvx_cli 1.0.0");
  App.get_formatter()->column_width(26);
  TCliOptions Cli;
  App.add_flag("--cpu", Cli.FCpu, "Print what the bitmap library detected about the processor");
  App.add_option("--repeat", Cli.FRepeat, "Run every cell K times (1 to 1000)")
      ->check(CLI::Range(1, 1000))
      ->option_text("K");
  App.add_option("--cpu-pin", Cli.FCpuPin,
                 "Run every child on processor N, on the fastest (auto, the default) or unpinned (none)")
      ->option_text("N|auto|none");
  App.add_option("--plan", Cli.FPlan, "fixed: the window's plan (default); full: every mode at both sizes")
      ->check(CLI::IsMember({"fixed", "full"}))
      ->option_text("fixed|full");
  App.add_option("--child-timeout", Cli.FChildTimeout, "End a child that runs longer (default 600)")
      ->check(CLI::PositiveNumber)
      ->option_text("SECONDS");
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(App.help().c_str(), stdout);
    return ExitClean;
  } catch (const CLI::CallForVersion& Version) {
    std::printf("%s\n", Version.what());
    return ExitClean;
  } catch (const CLI::ParseError& Error) {
    std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Error.what());
    return ExitUsage;
  }
  if (Cli.FCpu) return PrintCpu();

  TRunOptions Options;
  Options.FRepeat = Cli.FRepeat;
  Options.FFullPlan = Cli.FPlan == "full";
  Options.FLimits.FTimeoutSeconds = Cli.FChildTimeout;
  std::string Error;
  if (!ApplyPin(Cli.FCpuPin, Options, Error)) {
    std::fprintf(stderr, "test_qvx_cli: %s\nTry test_qvx_cli --help.\n", Error.c_str());
    return ExitUsage;
  }
  return RunBenchmark(Cli, Options);
}
