// A measuring hook for scripts/gui_measure.sh: how long the GUI thread stops handling
// events. A timer ticks every 10 ms; the longest time between two ticks, from the event
// loop's first tick on, is written to standard error when the probe goes, as
// "longest stall: N ms", and every gap of 50 ms or more as it ends, as "stall: N ms at
// T s" (seconds from the first tick). The program creates
// it only when QVX_MEASURE_STALL is set, so an ordinary start pays nothing.
#pragma once

#include <chrono>

#include <QTimer>

class TStallProbe {
public:
  TStallProbe();
  ~TStallProbe();
  TStallProbe(const TStallProbe&) = delete;
  TStallProbe& operator=(const TStallProbe&) = delete;

private:
  QTimer FTimer;
  bool FTicked = false;
  std::chrono::steady_clock::time_point FLastTick;
  std::chrono::steady_clock::time_point FFirstTick;
  std::chrono::steady_clock::duration FLongest{};
};
