// The starts of a run by cell.
#include "start_index.h"

#include "run_stats.h"

TStartIndex::TStartIndex(const std::vector<TStartRecord>& Starts) {
  for (const TStartRecord& Start : Starts) FCells[{Start.FTest, Start.FMode}].push_back(&Start);
}

const std::vector<const TStartRecord*>& TStartIndex::Of(int Test, int Mode) const {
  const auto Found = FCells.find({Test, Mode});
  return Found == FCells.end() ? FNone : Found->second;
}

std::map<int, double> TStartIndex::SecondsByRepetition(int Test, int Mode, TClock Clock) const {
  std::map<int, double> Seconds;
  for (const TStartRecord* Start : Of(Test, Mode))
    if (const std::optional<double> Value = ClockSeconds(*Start, Clock)) Seconds[Start->FRepetition] = *Value;
  return Seconds;
}

std::optional<double> ClockSeconds(const TStartRecord& Start, TClock Clock) {
  if (!Start.FSeconds) return std::nullopt;
  if (Clock == TClock::Wall) return PreciseSeconds(*Start.FSeconds, Start.FSamples);
  if (Start.FCpuSamples.empty()) return std::nullopt;
  return Median(Start.FCpuSamples);
}

TClock UsableClock(TClock Asked, const std::vector<const std::vector<TStartRecord>*>& Starts) {
  if (Asked == TClock::Wall) return Asked;
  for (const std::vector<TStartRecord>* Side : Starts)
    for (const TStartRecord& Start : *Side)
      if (Start.FSeconds && Start.FCpuSamples.empty()) return TClock::Wall;
  return Asked;
}
