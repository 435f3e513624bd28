// The processors the launcher may use: pinning the launching thread to one of them
// (children inherit it), a short memory probe that tells their speeds apart, and how
// busy a processor was, so that a run can tell what others took from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TProcessorControl {
public:
  virtual ~TProcessorControl() = default;
  // The processors the launcher was allowed at its start, ascending.
  virtual std::vector<int> AllowedProcessors() = 0;
  // Keeps the calling thread, and so every child it starts from now on, on Cpu.
  virtual bool PinTo(int Cpu) = 0;
  // Gives the calling thread back the processors it was allowed at the start.
  virtual void Unpin() = 0;
  // Seconds of a fixed store loop over freshly mapped memory on the processor the
  // thread runs on: the best of Repetitions tries.
  virtual double Probe(int Repetitions) = 0;
  // Seconds Cpu has spent busy since the machine started (everything but idle and
  // waiting for input or output), or a negative value when that cannot be read.
  virtual double BusySeconds(int Cpu) {
    (void)Cpu;
    return -1.0;
  }
  // Processor seconds this program has used itself so far, its every thread.
  virtual double OwnCpuSeconds() { return 0.0; }
};

// Cpu's busy seconds from the text of /proc/stat: the line "cpuN", its user, nice,
// system, irq, softirq and steal ticks over TicksPerSecond; negative when the line is
// missing or malformed.
double BusySecondsFromStat(const std::string& Stat, int Cpu, long TicksPerSecond);

// The running system's processors.
std::unique_ptr<TProcessorControl> MakeSystemProcessorControl();
