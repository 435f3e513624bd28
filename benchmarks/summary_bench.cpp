// What summarizing and drawing a large saved run costs: a record of 20,000 cells (1,250
// picture sizes, both allocators, the eight modes, one start each) and its comparison
// with a saved run of the same cells, summarized, then written in every format. Both
// should stay well under a second; they grow with the cells, not with their square.
// BM_Redraw is what `--from` of such a run does: its JSON read back, summarized with its
// comparison, and drawn as a table or an HTML page. With QVX_LARGE_RUN set to a path,
// the run's JSON is written there first, for timing `test_qvx_cli --from` itself
// (scripts/measure_redraw.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "drawing_modes.h"
#include "reporters.h"
#include "result_file.h"
#include "run_record.h"
#include "run_summary.h"

namespace {

// With the eight modes, 20,000 cells.
constexpr int Sizes = 1250;

TRunRecord LargeRecord() {
  TRunRecord Record;
  Record.FCpuName = "Bench CPU";
  Record.FRepeat = 1;
  for (int Size = 0; Size < Sizes; ++Size)
    for (const char* Allocator : {"Default", "FastMM"}) {
      TRunTest Test;
      Test.FAllocator = Allocator;
      Test.FProgram = std::string(Allocator) == "Default" ? "bench_std.exe" : "bench_fmm.exe";
      Test.FWidth = 16 + Size;
      Test.FHeight = 16;
      Test.FCount = 100;
      Test.FCaption = Test.FAllocator + " " + Test.Dimensions();
      for (std::size_t Mode = 0; Mode < DrawingModes.size(); ++Mode) Test.FModes.push_back(static_cast<int>(Mode));
      const int Index = static_cast<int>(Record.FTests.size());
      for (const int Mode : Test.FModes) {
        TStartRecord Start;
        Start.FTest = Index;
        Start.FMode = Mode;
        Start.FSeconds = 0.01 + 1e-6 * Size;
        Start.FSamples = {*Start.FSeconds * 1.01, *Start.FSeconds * 0.99};
        Start.FHaveResult = true;
        Start.FSecondsText = "0.0100";
        Start.FOutput = {"0.0100x1.0@1.0"};
        Start.FOutcome.FStarted = Start.FOutcome.FExited = true;
        Record.FStarts.push_back(Start);
      }
      Record.FTests.push_back(std::move(Test));
    }
  return Record;
}

TSavedRun SavedOf(const TRunRecord& Record) {
  TSavedRun Saved;
  Saved.FFile = "saved.json";
  Saved.FCpuName = Record.FCpuName;
  Saved.FRepeat = 1;
  for (const TStartRecord& Start : Record.FStarts) {
    const TRunTest& Test = TestOf(Record, Start.FTest);
    Saved.FCells.push_back({Test.FAllocator, ModeAt(Start.FMode).FSwitch, Test.FWidth, Test.FHeight, Test.FCount,
                            {*Start.FSeconds * 1.05}, {Start.FSamples}, {}, {}});
  }
  return Saved;
}

void BM_Summarize(benchmark::State& State) {
  const TRunRecord Record = LargeRecord();
  const TSavedRun Saved = SavedOf(Record);
  for (auto _ : State) benchmark::DoNotOptimize(Summarize(Record, &Saved));
  State.counters["cells"] = static_cast<double>(Record.FStarts.size());
}
BENCHMARK(BM_Summarize)->Unit(benchmark::kMillisecond)->Iterations(3);

// One format per argument, in the registry's order.
void BM_Draw(benchmark::State& State) {
  const TRunRecord Record = LargeRecord();
  const TSavedRun Saved = SavedOf(Record);
  const TRunSummary Summary = Summarize(Record, &Saved);
  const TReporter& Reporter = Reporters()[static_cast<std::size_t>(State.range(0))];
  State.SetLabel(Reporter.FName);
  for (auto _ : State) {
    TStringSink Sink;
    Reporter.FWrite(Record, Summary, Sink);
    benchmark::DoNotOptimize(Sink.FText.size());
  }
}
BENCHMARK(BM_Draw)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The large run with its comparison, as --format json writes it.
std::string LargeRunJson() {
  const TRunRecord Record = LargeRecord();
  const TSavedRun Saved = SavedOf(Record);
  TStringSink Sink;
  FindReporter("json")->FWrite(Record, Summarize(Record, &Saved), Sink);
  return Sink.FText;
}

// The saved run read back and drawn in one format: "table" (0) or "html" (1).
void BM_Redraw(benchmark::State& State) {
  const std::string Json = LargeRunJson();
  if (const char* Path = std::getenv("QVX_LARGE_RUN")) std::ofstream(Path, std::ios::binary | std::ios::trunc) << Json;
  const TReporter& Reporter = *FindReporter(State.range(0) == 0 ? "table" : "html");
  State.SetLabel(Reporter.FName);
  for (auto _ : State) {
    const TResultFile File = ReadResultText(Json, "run file 'large.json'");
    const TRunSummary Summary = Summarize(File.FRecord, File.FBaseline ? &*File.FBaseline : nullptr);
    TStringSink Sink;
    Reporter.FWrite(File.FRecord, Summary, Sink);
    benchmark::DoNotOptimize(Sink.FText.size());
  }
  State.counters["json_bytes"] = static_cast<double>(Json.size());
}
BENCHMARK(BM_Redraw)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
