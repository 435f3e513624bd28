// The clocks the timed loop reads, behind a seam so tests can supply the readings: the
// wall clock, and the processor time of the calling thread (user and system time, so
// page faults and the allocator's work in the kernel count, while every moment another
// program held the processor does not).
#pragma once

#include <chrono>
#include <cstdint>

#include <time.h>

class TBenchClock {
public:
  virtual ~TBenchClock() = default;
  // Nanoseconds since an arbitrary fixed point; never decreases.
  virtual int64_t NowNanoseconds() = 0;
  // Nanoseconds of processor time the calling thread has spent; never decreases.
  virtual int64_t ProcessorNanoseconds() = 0;
};

class TSteadyBenchClock final : public TBenchClock {
public:
  int64_t NowNanoseconds() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t ProcessorNanoseconds() override {
    timespec Now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now) != 0) return 0;
    return static_cast<int64_t>(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
  }
};
