// Processor pinning and the memory probe on Linux: sched_setaffinity on the calling
// thread, and stores into freshly mapped pages, where the processors of one machine
// differ most (first touches and the memory path, not arithmetic).
#include "processor_pinning.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fstream>
#include <sstream>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Backs the processor control with Linux calls. The constructor records the affinity mask the
// thread starts with, and AllowedProcessors and Unpin both answer from that record, so the object
// must exist before the thread is pinned elsewhere. Probe measures wherever the thread runs, so a
// caller pins first. Busy time takes another path: the text of /proc/stat goes to a parser that
// makes no system call of its own.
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
    // An empty list means the starting mask could not be read, so there is nothing to restore.
    if (!FAllowed.empty()) ::sched_setaffinity(0, sizeof FOriginal, &FOriginal);
  }

  double BusySeconds(int Cpu) override {
    std::ifstream Stream("/proc/stat");
    std::stringstream Text;
    Text << Stream.rdbuf();
    return BusySecondsFromStat(Text.str(), Cpu, ::sysconf(_SC_CLK_TCK));
  }

  double OwnCpuSeconds() override {
    rusage Usage {};
    if (::getrusage(RUSAGE_SELF, &Usage) != 0) return 0.0;
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
  }

  double Probe(int Repetitions) override {
    double Best = 0.0;
    for (int I = 0; I < std::max(1, Repetitions); ++I) {
      // Each try maps anew, because pages already touched would no longer show the cost of first
      // touches.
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
      // Best starts at 0, which no time could beat, so the first try is taken as it is.
      if (I == 0 || Seconds < Best) Best = Seconds;
    }
    return Best;
  }

private:
  cpu_set_t FOriginal;
  std::vector<int> FAllowed;
};

}  // namespace

double BusySecondsFromStat(const std::string& Stat, int Cpu, long TicksPerSecond) {
  if (Cpu < 0 || TicksPerSecond <= 0) return -1.0;
  const std::string Name = "cpu" + std::to_string(Cpu);
  std::istringstream Lines(Stat);
  for (std::string Line; std::getline(Lines, Line);) {
    std::istringstream Fields(Line);
    std::string First;
    Fields >> First;
    // Whole words are compared, so cpu1 matches neither cpu10 nor the total line cpu.
    if (First != Name) continue;
    // user nice system idle iowait irq softirq steal
    long long Ticks[8] = {};
    for (long long& Tick : Ticks)
      if (!(Fields >> Tick)) return -1.0;
    // Leaves out idle (index 3) and iowait (index 4): ticks 100 0 50 800 20 5 5 0 at 100 per
    // second give 160 / 100 = 1.6 s.
    const long long Busy = Ticks[0] + Ticks[1] + Ticks[2] + Ticks[5] + Ticks[6] + Ticks[7];
    return static_cast<double>(Busy) / static_cast<double>(TicksPerSecond);
  }
  return -1.0;
}

std::unique_ptr<TProcessorControl> MakeSystemProcessorControl() {
  return std::make_unique<TLinuxProcessorControl>();
}
