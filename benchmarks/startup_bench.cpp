// The cost of the library's one-time processor detection, and of the record copy
// that every new bitmap object makes instead of probing again.
#include <benchmark/benchmark.h>

#include "bitmap.h"

namespace {

void BM_StartUpDetection(benchmark::State& State) {
  for (auto _ : State) {
    TQVXCPUInfo Info;
    Info.Detect();
    benchmark::DoNotOptimize(Info.FFlags);
  }
}
BENCHMARK(BM_StartUpDetection)->Unit(benchmark::kMicrosecond)->Repetitions(25)->ReportAggregatesOnly(true);

void BM_BitmapConstruction(benchmark::State& State) {
  for (auto _ : State) {
    QVX Bitmap;
    benchmark::DoNotOptimize(Bitmap.FCPUInfo.FeatureList.data());
  }
}
BENCHMARK(BM_BitmapConstruction)->Unit(benchmark::kMicrosecond)->Repetitions(25)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
