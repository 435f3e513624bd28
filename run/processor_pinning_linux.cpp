// Processor pinning and the memory probe on Linux: sched_setaffinity on the calling
// thread, and stores into freshly mapped pages, where the processors of one machine
// differ most (first touches and the memory path, not arithmetic).
#include "processor_pinning.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <sched.h>
#include <sys/mman.h>

namespace {

constexpr std::size_t ProbeBytes = 256 * 1024;

class TLinuxProcessorControl final : public TProcessorControl {
public:
  TLinuxProcessorControl() {
    CPU_ZERO(&FOriginal);
    if (::sched_getaffinity(0, sizeof FOriginal, &FOriginal) != 0) {
      CPU_ZERO(&FOriginal);
      return;
    }
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &FOriginal)) FAllowed.push_back(Cpu);
  }

  std::vector<int> AllowedProcessors() override { return FAllowed; }

  bool PinTo(int Cpu) override {
    if (Cpu < 0 || Cpu >= CPU_SETSIZE) return false;
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    return ::sched_setaffinity(0, sizeof Set, &Set) == 0;
  }

  void Unpin() override {
    if (!FAllowed.empty()) ::sched_setaffinity(0, sizeof FOriginal, &FOriginal);
  }

  double Probe(int Repetitions) override {
    double Best = 0.0;
    for (int I = 0; I < std::max(1, Repetitions); ++I) {
      void* Memory = ::mmap(nullptr, ProbeBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (Memory == MAP_FAILED) return 0.0;
      const auto Start = std::chrono::steady_clock::now();
      auto* Words = static_cast<uint64_t*>(Memory);
      for (std::size_t W = 0; W < ProbeBytes / sizeof(uint64_t); ++W) Words[W] = W;
      // The stores must happen although nothing reads them back.
      __asm__ volatile("" : : "r"(Words) : "memory");
      const double Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      ::munmap(Memory, ProbeBytes);
      if (I == 0 || Seconds < Best) Best = Seconds;
    }
    return Best;
  }

private:
  cpu_set_t FOriginal;
  std::vector<int> FAllowed;
};

}  // namespace

std::unique_ptr<TProcessorControl> MakeSystemProcessorControl() {
  return std::make_unique<TLinuxProcessorControl>();
}
