// The child benchmark's command line: the drawing mode, the frame size and the
// frame count, or one of the informational switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_protocol.h"
#include "drawing_modes.h"


struct TBenchOptions {
  // A row of DrawingModes.
  const TDrawingMode* FMode = &DrawingModes[0];
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int64_t FCount = 0;
};

// Usage: no argument at all, answered with the usage line and a hint to --help.
enum class TBenchRequest { Run, Help, Version, AllocatorProbe, Usage, Error };

struct TParsedArguments {
  TBenchRequest FRequest = TBenchRequest::Error;
  TBenchOptions FOptions;
  // For TBenchRequest::Error: one line naming the problem, without a line break.
  std::string FError;
};

inline constexpr int32_t MaxBenchSide = 16384;
inline constexpr int64_t MaxBenchCount = 1000000000;

// Args excludes the program name.
TParsedArguments ParseBenchArguments(const std::vector<std::string>& Args);

