// The reference workloads' code. It must stay as it is: saved runs are compared through
// its times (see ReferenceVersion).
#include "reference_work.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <time.h>

const char* ReferenceName(TReferenceKind Kind) {
  return Kind == TReferenceKind::Arithmetic ? "arithmetic" : "memory";
}

namespace {

// One try of each kind takes some 0.4 ms here; the best of three leaves out a try that
// was interrupted.
constexpr int Tries = 3;
// A chain of dependent multiply-adds: each step waits for the one before, so neither
// memory nor the width of the processor matters, only its clock.
constexpr int ArithmeticSteps = 250000;
// Stores, then loads, over 2 MiB, the size of an 800x600 frame: at or beyond the
// level-2 caches of these machines (1 and 2 MiB), on the memory path that the
// children's copies and fills depend on.
constexpr std::size_t MemoryWords = 2 * 1024 * 1024 / sizeof(uint64_t);

class TSystemReferenceWork final : public TReferenceWork {
public:
  TReferenceMeasure Measure(TReferenceKind Kind) override {
    // The buffer is made and touched before the first try: no try pays for first
    // touches, and a run that measures nothing allocates nothing.
    if (FWords.empty()) FWords.assign(MemoryWords, 1);
    TReferenceMeasure Best;
    for (int Try = 0; Try < Tries; ++Try) {
      const auto Start = std::chrono::steady_clock::now();
      const double CpuStart = ThreadSeconds();
      if (Kind == TReferenceKind::Arithmetic) Arithmetic();
      else Memory();
      const double Cpu = ThreadSeconds() - CpuStart;
      const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      Best.FWall = Try == 0 ? Seconds : std::min(Best.FWall, Seconds);
      Best.FProcessor = Try == 0 ? Cpu : std::min(Best.FProcessor, Cpu);
    }
    return Best;
  }

private:
  // The processor time of the calling thread; a clock that cannot be read gives 0, and
  // with it a try of 0 that MeasureReferences leaves out.
  static double ThreadSeconds() {
    timespec Now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now) != 0) return 0.0;
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
  }

  static void Arithmetic() {
    uint64_t Value = 0x9E3779B97F4A7C15ull;
    for (int Step = 0; Step < ArithmeticSteps; ++Step) {
      Value = Value * 6364136223846793005ull + 1442695040888963407ull;
      Value ^= Value >> 29;
      // Keeps the chain in a register and the loop from being folded away.
      __asm__ volatile("" : "+r"(Value));
    }
  }

  void Memory() {
    uint64_t* Words = FWords.data();
    for (std::size_t W = 0; W < MemoryWords; ++W) Words[W] = W;
    __asm__ volatile("" : : "r"(Words) : "memory");
    uint64_t Sum = 0;
    for (std::size_t W = 0; W < MemoryWords; ++W) Sum += Words[W];
    __asm__ volatile("" : "+r"(Sum));
  }

  std::vector<uint64_t> FWords;
};

}  // namespace

std::unique_ptr<TReferenceWork> MakeSystemReferenceWork() { return std::make_unique<TSystemReferenceWork>(); }
