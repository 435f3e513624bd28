// test_qvx_cli: the benchmark run from a terminal. Progress goes to standard error as
// the run goes; the finished table and its error lines go to standard output.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_run.h"
#include "bitmap.h"
#include "cpu_report.h"
#include "processor_name.h"

namespace {

// Stands in for the window's memo: lines written before the table replaces them are
// progress, echoed to standard error at once.
class TConsoleMemo : public TLineSink {
public:
  void Clear() override {
    FLines.clear();
    ++FClears;
  }
  void Add(const std::string& Line) override {
    FLines.push_back(Line);
    if (FClears == 1) {
      std::fprintf(stderr, "%s\n", Line.c_str());
      std::fflush(stderr);
    }
  }
  void Print(std::FILE* To) const {
    for (const std::string& Line : FLines) std::fprintf(To, "%s\n", Line.c_str());
  }

private:
  std::vector<std::string> FLines;
  int FClears = 0;
};

void PrintUsage(std::FILE* To) {
  std::fputs(
      "Usage: test_qvx_cli [--cpu | --help | --version]\n"
      "Runs the benchmark plan with bench_std.exe and bench_fmm.exe from this program's\n"
      "directory and prints the result table.\n"
      "  --cpu      print what the bitmap library detected about the processor\n"
      "  --help     show this help\n"
      "  --version  show the version\n"
      "Exit status: 0 table without errors, 1 table with error lines, 2 usage error,\n"
      "3 the run ended early on an unreadable result.\n",
      To);
}

int RunBenchmark() {
  AppDir = ProgramDirectory();
  TBenchRun Run;
  Run.CreateRunState(GetProcessorName());
  TConsoleMemo Memo;
  try {
    Run.Run(Memo);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s\n", ErrorDisplayText(Error.what()).c_str());
    return 3;
  }
  Memo.Print(stdout);
  return Run.FErrors->Count() > 0 ? 1 : 0;
}

int PrintCpu() {
  for (const std::string& Line : CPUReportLines(*SharedCPUInfo, GetProcessorName()))
    std::printf("%s\n", Line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return RunBenchmark();
  if (argc == 2) {
    const std::string Option = argv[1];
    if (Option == "--help" || Option == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (Option == "--version") {
      std::printf("test_qvx_cli 1.0.0\n");
      return 0;
    }
    if (Option == "--cpu") return PrintCpu();
    std::fprintf(stderr, "test_qvx_cli: unknown option '%s'\n", argv[1]);
  } else {
    std::fprintf(stderr, "test_qvx_cli: too many arguments\n");
  }
  PrintUsage(stderr);
  return 2;
}
