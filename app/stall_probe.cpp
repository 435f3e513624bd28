// The stall probe: a 10 ms timer and the longest gap between its ticks.
#include "stall_probe.h"

#include <cstdio>

TStallProbe::TStallProbe() {
  // A precise timer: a coarse one may fire up to 5% late, which is no stall.
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, [this] {
    const auto Now = std::chrono::steady_clock::now();
    // The time before the event loop's first tick is the start-up's, not a stall.
    if (FTicked && Now - FLastTick > FLongest) FLongest = Now - FLastTick;
    // Each long gap with when it ended, to find what held the thread.
    if (FTicked && Now - FLastTick >= std::chrono::milliseconds(50))
      std::fprintf(stderr, "stall: %lld ms at %.2f s\n",
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Now - FLastTick).count()),
                   std::chrono::duration<double>(Now - FFirstTick).count());
    if (!FTicked) FFirstTick = Now;
    FTicked = true;
    FLastTick = Now;
  });
  FTimer.start(10);
}

TStallProbe::~TStallProbe() {
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(FLongest).count();
  std::fprintf(stderr, "longest stall: %lld ms\n", static_cast<long long>(Ms));
}
