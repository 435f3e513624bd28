// The processors the launcher may use: pinning the launching thread to one of them
// (children inherit it) and a short memory probe that tells their speeds apart.
#pragma once

#include <memory>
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
};

// The running system's processors.
std::unique_ptr<TProcessorControl> MakeSystemProcessorControl();
