// What one child start through RunAndCapture costs, next to the barest start of the
// same child (one pipe, posix_spawn, read to the end, waitpid), in one process run.
// Prints the median of each and the ratio; the runner should stay within 1.2x.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_runner.h"

namespace {

struct TChildKind {
  const char* FName;
  const char* FPath;
};

const TChildKind ChildKinds[] = {
    {"static_child", TRIVIAL_STATIC_CHILD},
    {"dynamic_child", TRIVIAL_DYNAMIC_CHILD},
};

// Returns the byte count read, so a child that failed to start shows as an error.
std::size_t BareSpawn(const char* Path) {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_adddup2(&Actions, Ends[1], STDOUT_FILENO);
  char* Argv[] = {const_cast<char*>(Path), const_cast<char*>("/mode=draw"), const_cast<char*>("/size=256x256@2000"),
                  nullptr};
  char* Envp[] = {nullptr};
  pid_t Pid = -1;
  const int Failed = ::posix_spawn(&Pid, Path, &Actions, nullptr, Argv, Envp);
  ::posix_spawn_file_actions_destroy(&Actions);
  ::close(Ends[1]);
  std::size_t Total = 0;
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = ::read(Ends[0], Buffer, sizeof Buffer);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) break;
    Total += static_cast<std::size_t>(Count);
  }
  ::close(Ends[0]);
  if (Failed == 0)
    while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  return Total;
}

void BM_BareSpawn(benchmark::State& State, const char* Path) {
  for (auto _ : State) {
    if (BareSpawn(Path) == 0) {
      State.SkipWithError("the child did not start");
      break;
    }
  }
}

void BM_RunAndCapture(benchmark::State& State, const char* Path) {
  const TChildCommand Command{Path, {"/mode=draw", "/size=256x256@2000"}};
  TStringList Output, Errors;
  for (auto _ : State) {
    Output.Clear();
    RunAndCapture(Command, Output, Errors);
    if (Output.Count() != 1) {
      State.SkipWithError("the child did not start");
      break;
    }
  }
}

// The console report, plus the medians kept for the closing ratio lines.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
  // A reporter handed in is not set up from --benchmark_color: colour only on a terminal.
  TMedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& Result : Runs)
      if (Result.run_type == Run::RT_Aggregate && Result.aggregate_name == "median")
        FMedians[Result.run_name.function_name] = Result.GetAdjustedRealTime();
  }

  void PrintRatios() const {
    for (const TChildKind& Kind : ChildKinds) {
      const auto Bare = FMedians.find(std::string("BareSpawn/") + Kind.FName);
      const auto Runner = FMedians.find(std::string("RunAndCapture/") + Kind.FName);
      if (Bare == FMedians.end() || Runner == FMedians.end() || Bare->second <= 0) continue;
      std::printf("%-14s RunAndCapture median %8.1f us, bare spawn median %8.1f us, ratio %.3f\n", Kind.FName,
                  Runner->second, Bare->second, Runner->second / Bare->second);
    }
  }

private:
  std::map<std::string, double> FMedians;
};

}  // namespace

int main(int Argc, char** Argv) {
  // Defaults that the command line may override. Both loops share the machine with
  // whatever else runs: many short, interleaved repetitions spread that noise over
  // both instead of onto one, and medians shed most of it.
  std::string Defaults[] = {"--benchmark_enable_random_interleaving=true", "--benchmark_repetitions=16",
                            "--benchmark_min_time=0.2", "--benchmark_report_aggregates_only=true"};
  std::vector<char*> Arguments(Argv, Argv + Argc);
  for (std::string& Default : Defaults) Arguments.insert(Arguments.begin() + 1, Default.data());
  int Count = static_cast<int>(Arguments.size());
  benchmark::Initialize(&Count, Arguments.data());
  if (benchmark::ReportUnrecognizedArguments(Count, Arguments.data())) return 1;

  for (const TChildKind& Kind : ChildKinds) {
    for (const auto& [Name, Function] : {std::pair{"BareSpawn/", &BM_BareSpawn}, std::pair{"RunAndCapture/", &BM_RunAndCapture}}) {
      benchmark::RegisterBenchmark((std::string(Name) + Kind.FName).c_str(), Function, Kind.FPath)
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }

  TMedianReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
