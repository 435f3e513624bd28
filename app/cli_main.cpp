// test_qvx_cli: the benchmark run from a terminal. Progress goes to standard error as
// the run goes; the finished table and its error lines go to standard output.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_run.h"
#include "bitmap.h"
#include "cpu_report.h"
#include "interrupt_watch.h"
#include "processor_name.h"

namespace {

// Stands in for the window's memo: lines written before the table replaces them are
// progress, echoed to standard error at once; the table and its error lines, written
// after the second clearing, go straight to standard output. Never holding them a
// second time keeps the launcher's peak small when children flood their outputs.
class TConsoleMemo : public TLineSink {
public:
  void Clear() override { ++FClears; }
  void Add(const std::string& Line) override {
    if (FClears == 1) {
      std::fprintf(stderr, "%s\n", Line.c_str());
      std::fflush(stderr);
    } else {
      std::fputs(Line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
  }

private:
  int FClears = 0;
};

constexpr int ExitOutputFailed = 4;

void PrintUsage(std::FILE* To) {
  std::fputs(
      "Usage: test_qvx_cli [--child-timeout SECONDS] [--cpu | --help | --version]\n"
      "Runs the benchmark plan with bench_std.exe and bench_fmm.exe from this program's\n"
      "directory and prints the result table.\n"
      "  --child-timeout SECONDS  end a child that has not ended after SECONDS (default 600)\n"
      "  --cpu      print what the bitmap library detected about the processor\n"
      "  --help     show this help\n"
      "  --version  show the version\n"
      "Exit status: 0 table without errors, 1 table with error lines or a child that could\n"
      "not be started, 2 usage error, 3 the run ended early on an unreadable result,\n"
      "4 the output could not be written, 128+N ended by signal N (SIGINT, SIGTERM, SIGHUP).\n",
      To);
}

// Everything written to standard output must have reached it: a table lost to a full
// disk or a closed descriptor is a failure, not a success.
int FinishOutput(int Status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int Error = errno;
    std::fprintf(stderr, "test_qvx_cli: cannot write to standard output: %s\n", std::strerror(Error));
    return ExitOutputFailed;
  }
  return Status;
}

int RunBenchmark(double ChildTimeout) {
  AppDir = ProgramDirectory();
  if (!WatchInterrupts()) std::fprintf(stderr, "test_qvx_cli: cannot watch for interrupts\n");
  TBenchRun Run;
  Run.FChildLimits.FTimeoutSeconds = ChildTimeout;
  Run.CreateRunState(GetProcessorName());
  TConsoleMemo Memo;
  try {
    Run.Run(Memo);
  } catch (const TInterrupted& Interrupt) {
    return InterruptExitStatus(Interrupt.FSignal);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s\n", ErrorDisplayText(Error.what()).c_str());
    return 3;
  }
  for (const auto& [Program, Why] : Run.FStartFailures)
    std::fprintf(stderr, "test_qvx_cli: cannot start %s: %s\n", Program.c_str(), Why.c_str());
  if (const int Signal = PendingInterrupt(); Signal != 0) return InterruptExitStatus(Signal);
  return FinishOutput(Run.FErrors->Count() > 0 || !Run.FStartFailures.empty() ? 1 : 0);
}

int PrintCpu() {
  for (const std::string& Line : CPUReportLines(*SharedCPUInfo, GetProcessorName()))
    std::printf("%s\n", Line.c_str());
  return FinishOutput(0);
}

// A positive, finite number of seconds, or a negative value when Text is none.
double ParseSeconds(const char* Text) {
  char* End = nullptr;
  errno = 0;
  const double Value = std::strtod(Text, &End);
  if (End == Text || *End != '\0' || errno != 0 || !std::isfinite(Value) || Value <= 0) return -1;
  return Value;
}

}  // namespace

int main(int argc, char** argv) {
  double ChildTimeout = TChildLimits().FTimeoutSeconds;
  if (argc >= 3 && std::strcmp(argv[1], "--child-timeout") == 0) {
    ChildTimeout = ParseSeconds(argv[2]);
    if (ChildTimeout < 0) {
      std::fprintf(stderr, "test_qvx_cli: --child-timeout needs a positive number of seconds, not '%s'\n",
                   argv[2]);
      PrintUsage(stderr);
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc == 1) return RunBenchmark(ChildTimeout);
  if (argc == 2) {
    const std::string Option = argv[1];
    if (Option == "--help" || Option == "-h") {
      PrintUsage(stdout);
      return FinishOutput(0);
    }
    if (Option == "--version") {
      std::printf("test_qvx_cli 1.0.0\n");
      return FinishOutput(0);
    }
    if (Option == "--cpu") return PrintCpu();
    if (Option == "--child-timeout") {
      std::fprintf(stderr, "test_qvx_cli: --child-timeout needs a number of seconds\n");
    } else {
      std::fprintf(stderr, "test_qvx_cli: unknown option '%s'\n", argv[1]);
    }
  } else {
    std::fprintf(stderr, "test_qvx_cli: too many arguments\n");
  }
  PrintUsage(stderr);
  return 2;
}
