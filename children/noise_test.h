// The "noise" benchmark: the untimed pictures and the timed loop that allocates,
// draws and frees one frame per iteration.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_clock.h"
#include "bench_options.h"
#include "bitmap.h"

// Premultiplied noise from a fixed seed: alpha uniform over 0..255, every colour
// channel at most alpha.
void FillPremultipliedNoise(QVX& Bitmap, uint32_t Seed);
// Opaque noise from a fixed seed.
void FillOpaqueNoise(QVX& Bitmap, uint32_t Seed);

// How many untimed iterations come before the timed ones, and in how many batches
// the timed ones are clocked.
int64_t WarmUpIterations(int64_t Count);
int64_t BatchCount(int64_t Count);

struct TNoiseResult {
  // The median of FSamples: what Count iterations cost, robust against a moment in
  // which something else had the processor. Never 0: a batch lasts at least one tick.
  double FSeconds = 0;
  // Each batch's time scaled to Count iterations, in batch order.
  std::vector<double> FSamples;
  // The same batches timed by the thread's processor time.
  std::vector<double> FCpuSamples;
  // One pixel of every frame folded together; equal for equal arguments whatever
  // the allocator.
  uint32_t FChecksum = 0;
};

// Runs WarmUpIterations untimed, then Options.FCount timed iterations in BatchCount
// batches, of the mode on frames of at least 1 x 1 pixels, as
// the command line admits them. CPUOverride, when given, replaces each frame's
// processor record (tests use it to take instruction sets away). Errors of the
// bitmap library (TQVXError, std::bad_alloc) pass through.
TNoiseResult RunNoiseTest(const TBenchOptions& Options, TBenchClock& Clock,
                          const QVX_CPU_INFO* CPUOverride = nullptr);
