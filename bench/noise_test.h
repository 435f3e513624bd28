// The "noise" benchmark: the untimed pictures and the timed loop that allocates,
// draws and frees one frame per iteration.
#pragma once

#include <cstdint>

#include "bench_clock.h"
#include "bench_options.h"
#include "bitmap.h"

// Premultiplied noise from a fixed seed: alpha uniform over 0..255, every colour
// channel at most alpha.
void FillPremultipliedNoise(QVX& Bitmap, uint32_t Seed);
// Opaque noise from a fixed seed.
void FillOpaqueNoise(QVX& Bitmap, uint32_t Seed);

struct TNoiseResult {
  // Elapsed seconds of the timed loop, never 0: at least one tick of the clock.
  double FSeconds = 0;
  // One pixel of every frame folded together; equal for equal arguments whatever
  // the allocator.
  uint32_t FChecksum = 0;
};

// Runs Options.FCount iterations of the mode on frames of at least 1 x 1 pixels, as
// the command line admits them. CPUOverride, when given, replaces each frame's
// processor record (tests use it to take instruction sets away). Errors of the
// bitmap library (TQVXError, std::bad_alloc) pass through.
TNoiseResult RunNoiseTest(const TBenchOptions& Options, TBenchClock& Clock,
                          const QVX_CPU_INFO* CPUOverride = nullptr);
