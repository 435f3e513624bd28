// The reference workloads: two fixed pieces of code, one bound by arithmetic and one by
// the memory path, that the launcher times on the children's processor just before
// each start. Their code does not change from build to build, so their times in two
// runs tell how far the machine itself moved between the runs and within each; a run
// compared with figures saved at another moment can call only differences beyond that.
#pragma once

#include <array>
#include <memory>

#include "bench_protocol.h"

// The workloads' version. Times from workloads of another version cannot be compared
// with these; a change to the code below must raise it.
inline constexpr int ReferenceVersion = 1;

enum class TReferenceKind { Arithmetic, Memory };
inline constexpr std::array<TReferenceKind, 2> ReferenceKinds = {TReferenceKind::Arithmetic, TReferenceKind::Memory};

// "arithmetic" or "memory": the name in the result file.
const char* ReferenceName(TReferenceKind Kind);

// One measurement of a workload by both clocks: the wall clock and the processor time
// of the measuring thread; 0 where it could not be measured.
struct TReferenceMeasure {
  double FWall = 0.0;
  double FProcessor = 0.0;
};

class TReferenceWork {
public:
  virtual ~TReferenceWork() = default;
  // Seconds of one measurement of Kind on the processor the calling thread runs on, by
  // each clock the best of a few tries, so that an interruption does not count.
  virtual TReferenceMeasure Measure(TReferenceKind Kind) = 0;
};

// The real workloads: about 1.5 ms of measuring per kind.
std::unique_ptr<TReferenceWork> MakeSystemReferenceWork();
