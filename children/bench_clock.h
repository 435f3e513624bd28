// The clock the timed loop reads, behind a seam so tests can supply the readings.
#pragma once

#include <chrono>
#include <cstdint>

class TBenchClock {
public:
  virtual ~TBenchClock() = default;
  // Nanoseconds since an arbitrary fixed point; never decreases.
  virtual int64_t NowNanoseconds() = 0;
};

class TSteadyBenchClock final : public TBenchClock {
public:
  int64_t NowNanoseconds() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
