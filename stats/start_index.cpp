// The starts of a run by cell.
#include "start_index.h"

#include <algorithm>
#include <cmath>

#include "run_stats.h"

// Groups a run's starts by test and mode, and turns each start into the one number of seconds that
// the statistics use. The index keeps pointers into the vector it was built from, so that vector
// must outlive it and must not reallocate. SecondsByRepetition takes a cell's starts from Of and
// their times from PairedSeconds, which falls back on ClockSeconds.
TStartIndex::TStartIndex(const std::vector<TStartRecord>& Starts) {
  for (const TStartRecord& Start : Starts) FCells[{Start.FTest, Start.FMode}].push_back(&Start);
}

const std::vector<const TStartRecord*>& TStartIndex::Of(int Test, int Mode) const {
  const auto Found = FCells.find({Test, Mode});
  return Found == FCells.end() ? FNone : Found->second;
}

std::map<int, double> TStartIndex::SecondsByRepetition(int Test, int Mode, TClock Clock) const {
  std::map<int, double> Seconds;
  // A start without seconds adds no entry, so callers see a gap in the repetitions rather than a
  // zero.
  for (const TStartRecord* Start : Of(Test, Mode))
    if (const std::optional<double> Value = PairedSeconds(*Start, Clock)) Seconds[Start->FRepetition] = *Value;
  return Seconds;
}

std::optional<double> ClockSeconds(const TStartRecord& Start, TClock Clock) {
  if (!Start.FSeconds) return std::nullopt;
  if (Clock == TClock::Wall) return PreciseSeconds(*Start.FSeconds, Start.FSamples);
  if (Start.FCpuSamples.empty()) return std::nullopt;
  return Median(Start.FCpuSamples);
}

std::optional<double> BatchCentre(const std::vector<double>& Samples) {
  if (Samples.empty()) return std::nullopt;
  std::vector<double> Logs;
  for (const double Sample : Samples) {
    // One bad sample voids the whole centre, since zero has no finite logarithm; PairedSeconds
    // then falls back on ClockSeconds.
    if (!(Sample > 0.0) || !std::isfinite(Sample)) return std::nullopt;
    Logs.push_back(std::log(Sample));
  }
  std::sort(Logs.begin(), Logs.end());
  // Ten samples lose floor(0.2 * 10) = 2 at each end and leave six to average; fewer than five
  // lose none.
  const auto Trim = static_cast<std::size_t>(std::floor(BatchTrim * static_cast<double>(Logs.size())));
  double Sum = 0.0;
  for (std::size_t I = Trim; I < Logs.size() - Trim; ++I) Sum += Logs[I];
  return std::exp(Sum / static_cast<double>(Logs.size() - 2 * Trim));
}

std::optional<double> PairedSeconds(const TStartRecord& Start, TClock Clock) {
  const std::optional<double> Seconds = ClockSeconds(Start, Clock);
  if (!Seconds) return Seconds;
  const std::vector<double>& Samples = Clock == TClock::Wall ? Start.FSamples : Start.FCpuSamples;
  // On the wall clock the samples stand for the start only where line 1 agrees with them.
  if (Clock == TClock::Wall && (Samples.empty() || PreciseSeconds(*Start.FSeconds, Samples) != Median(Samples)))
    return Seconds;
  const std::optional<double> Centre = BatchCentre(Samples);
  return Centre ? Centre : Seconds;
}

TClock UsableClock(TClock Asked, const std::vector<const std::vector<TStartRecord>*>& Starts) {
  if (Asked == TClock::Wall) return Asked;
  for (const std::vector<TStartRecord>* Side : Starts)
    for (const TStartRecord& Start : *Side)
      if (Start.FSeconds && Start.FCpuSamples.empty()) return TClock::Wall;
  return Asked;
}
