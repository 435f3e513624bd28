// The confidence sequence of a cell's mean log ratio and the decision at one look.
#include "sequential.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

int TLookPlan::Looks() const {
  if (FFirstPairs < 1 || FPairsPerRound < 1 || FMaxPairs < FFirstPairs) return 0;
  return 1 + (FMaxPairs - FFirstPairs) / FPairsPerRound;
}

int TLookPlan::PairsAt(int Look) const {
  if (Look < 1 || Look > Looks()) throw std::out_of_range("no such look in the plan");
  return FFirstPairs + (Look - 1) * FPairsPerRound;
}

double SequenceHalfWidth(int Pairs, double Variance, double CellError, double MixturePrecision) {
  // The pairs' log ratios X are taken as normal with unknown mean and scale. For a
  // candidate mean M, the likelihood ratio of "the mean lies D standard deviations from
  // M", D weighed as normal with precision C, against "the mean is M", with the scale
  // integrated out under its scale-invariant measure, is
  //   sqrt(C / (n + C)) * (SS' / (SS' - S^2 / (n + C)))^(n / 2),
  // S and SS' the sum and the sum of squares of X - M. Under the true mean it is a
  // nonnegative martingale starting at 1, so it ever reaches 1 / CellError with a
  // chance of CellError at most, however often one looks. The candidates where it has
  // not are an interval around the mean: with SS the squares about the sample mean and
  // R = CellError^(-2/n) ((n + C) / C)^(1/n), those within
  //   sqrt((R - 1) SS / (n (1 - R C / (n + C)))),
  // and all of them while R C / (n + C) >= 1.
  if (Pairs < 2) return std::numeric_limits<double>::infinity();
  const double N = Pairs;
  const double C = MixturePrecision;
  const double R = std::exp((2.0 * std::log(1.0 / CellError) + std::log((N + C) / C)) / N);
  const double Room = 1.0 - R * C / (N + C);
  if (Room <= 0.0) return std::numeric_limits<double>::infinity();
  return std::sqrt((R - 1.0) * Variance * (N - 1.0) / (N * Room));
}

double LagOneCorrelation(const std::vector<double>& Values) {
  if (Values.size() < 3) return 0.0;
  std::vector<int> Positions(Values.size());
  for (std::size_t I = 0; I < Values.size(); ++I) Positions[I] = static_cast<int>(I);
  const TLagSums Sums = LagSumsOf(Values, Positions);
  return Sums.FSquares > 0.0 ? Sums.FProducts / Sums.FSquares : 0.0;
}

void TLagSums::Pool(const TLagSums& Other) {
  if (Other.FValues < PooledFrom) return;
  FProducts += Other.FProducts;
  FSquares += Other.FSquares;
  FValues += Other.FValues;
  FLinks += Other.FLinks;
  FSeries += Other.FSeries;
}

TLagSums LagSumsOf(const std::vector<double>& Values, const std::vector<int>& Positions) {
  TLagSums Sums;
  if (Values.size() < 2) return Sums;
  double Mean = 0.0;
  for (const double Value : Values) Mean += Value;
  Mean /= static_cast<double>(Values.size());
  for (std::size_t I = 0; I < Values.size(); ++I) {
    Sums.FSquares += (Values[I] - Mean) * (Values[I] - Mean);
    if (I > 0 && Positions[I] == Positions[I - 1] + 1) {
      Sums.FProducts += (Values[I] - Mean) * (Values[I - 1] - Mean);
      ++Sums.FLinks;
    }
  }
  Sums.FValues = static_cast<int>(Values.size());
  Sums.FSeries = 1;
  return Sums;
}

namespace {

// Below this the bias correction divides by too little to mean anything.
bool Correctable(const TLagSums& Sums) {
  return Sums.FLinks >= 2 && Sums.FSquares > 0.0 && Sums.FValues > 4 * Sums.FSeries + 1;
}

}  // namespace

double CorrectedCorrelation(const TLagSums& Sums) {
  if (!Correctable(Sums)) return std::nan("");
  // The products run over the links only: scaled to what all the values' neighbours
  // would give, so that a gap does not read as independence.
  const double Raw = Sums.FProducts / Sums.FSquares * (Sums.FValues - Sums.FSeries) / Sums.FLinks;
  const double N = Sums.FValues;
  const double K = Sums.FSeries;
  return (N * Raw + K) / (N - 4.0 * K);
}

double CorrectedCorrelationError(const TLagSums& Sums) {
  if (!Correctable(Sums)) return std::nan("");
  // The raw estimate's standard error is about 1 / sqrt(links); the correction scales it.
  const double N = Sums.FValues;
  const double K = Sums.FSeries;
  return N / (N - 4.0 * K) / std::sqrt(static_cast<double>(Sums.FLinks));
}

double TakenCorrelation(const TLagSums& Cell, const TLookContext& Context) {
  double Taken = 0.0;
  if (Context.FRule == TCorrelationRule::CellMargin) {
    if (Cell.FValues < 1) return 0.0;
    const double Raw = Cell.FValues >= 3 && Cell.FSquares > 0.0 ? Cell.FProducts / Cell.FSquares : 0.0;
    Taken = Raw + CellMarginBefore / std::sqrt(static_cast<double>(Cell.FValues));
  } else {
    Taken = RunCorrelation(Context);
    if (Cell.FValues >= CellCorrelationFrom) {
      const double Own = CorrectedCorrelation(Cell);
      if (!std::isnan(Own)) Taken = std::max(Taken, Own);
    }
  }
  return std::clamp(Taken, 0.0, LargestCorrelation);
}

double RunCorrelation(const TLookContext& Context) {
  if (Context.FRunTaken >= 0.0) return std::min(Context.FRunTaken, LargestCorrelation);
  // Too few pairs in the whole comparison to tell: the largest correlation taken.
  const double Run = CorrectedCorrelation(Context.FRun);
  if (std::isnan(Run)) return LargestCorrelation;
  return std::clamp(Run + CorrelationMargin * CorrectedCorrelationError(Context.FRun), 0.0, LargestCorrelation);
}

double ExpectedCorrelation(const TLagSums& Cell, const TLookContext& Context) {
  if (Context.FRule == TCorrelationRule::CellMargin || Context.FRunTaken >= 0.0 ||
      !std::isnan(CorrectedCorrelation(Context.FRun)))
    return TakenCorrelation(Cell, Context);
  // Before the comparison's pairs can tell, the look takes the most; what more pairs
  // need is judged as if neighbours were independent, unless the cell shows otherwise.
  double Expected = 0.0;
  if (Cell.FValues >= CellCorrelationFrom) {
    const double Own = CorrectedCorrelation(Cell);
    if (!std::isnan(Own)) Expected = Own;
  }
  return std::clamp(Expected, 0.0, LargestCorrelation);
}

double DependenceFactor(double Correlation) {
  const double Taken = std::clamp(Correlation, 0.0, LargestCorrelation);
  return (1.0 + Taken) / (1.0 - Taken);
}

TKeptPairs KeepPairs(const std::vector<double>& LogRatios) {
  TKeptPairs Kept;
  const std::vector<std::size_t> Far =
      static_cast<int>(LogRatios.size()) >= StepSetAsideFrom ? StepSetAside(LogRatios) : std::vector<std::size_t>();
  std::vector<int> Positions;
  for (std::size_t I = 0; I < LogRatios.size(); ++I) {
    if (std::find(Far.begin(), Far.end(), I) != Far.end()) {
      Kept.FSetAside.push_back(static_cast<int>(I));
    } else {
      Kept.FKept.push_back(LogRatios[I]);
      Positions.push_back(static_cast<int>(I));
    }
  }
  std::sort(Kept.FSetAside.begin(), Kept.FSetAside.end());
  Kept.FSums = LagSumsOf(Kept.FKept, Positions);
  return Kept;
}

namespace {

// The distance on the log scale the half-width must come down to for Centre to settle:
// a call needs the interval clear of 1, "same" needs it within the margin on both sides;
// under the margin an interval clear of 1 settles too, whichever comes first.
double SettlingWidth(double Centre, double MinEffect) {
  const double Low = std::log1p(-MinEffect);
  const double High = std::log1p(MinEffect);
  if (Centre <= Low || Centre >= High) return std::fabs(Centre);
  return std::max(std::min(Centre - Low, High - Centre), std::fabs(Centre));
}

// The fewest pairs from From on at which the half-width of pairs of variance Variance
// (widened for their correlation as taken now) comes down to Width, or -1 beyond MaxPairsToSettle. Once
// bounded, the half-width shrinks as the pairs grow: the answer is bracketed by
// doubling, then bisected.
int PairsForWidth(int From, double Variance, double CellError, double Width, double Precision) {
  const auto Narrow = [&](int Pairs) { return SequenceHalfWidth(Pairs, Variance, CellError, Precision) <= Width; };
  if (!(Width > 0.0) || From > MaxPairsToSettle) return -1;
  if (Narrow(From)) return From;
  int Low = From;  // not narrow enough
  int High = From;
  do {
    if (High == MaxPairsToSettle) return -1;
    Low = High;
    High = std::min(2 * High, MaxPairsToSettle);
  } while (!Narrow(High));
  while (High - Low > 1) {
    const int Middle = Low + (High - Low) / 2;
    (Narrow(Middle) ? High : Low) = Middle;
  }
  return High;
}

}  // namespace

TSequentialLook LookAtCell(const std::vector<double>& LogRatios, const TLookPlan& Plan, const TVerdictRule& Rule,
                           const TLookContext& Context) {
  TSequentialLook Result;
  Result.FCellError = 1.0 - Rule.CellConfidence();
  const int Held = static_cast<int>(LogRatios.size());
  Result.FLastLook = Held >= Plan.FMaxPairs;
  TRatioEstimate& Estimate = Result.FEstimate;
  Estimate.FLow = Estimate.FHigh = Estimate.FSmallestCallable = std::nan("");
  Estimate.FVerdict = TVerdict::NoClearDifference;
  if (LogRatios.empty()) return Result;

  TKeptPairs Kept = KeepPairs(LogRatios);
  Result.FSetAside = std::move(Kept.FSetAside);
  Result.FUsed = static_cast<int>(Kept.FKept.size());
  if (Kept.FKept.size() < 2) {
    Estimate.FRatio = std::exp(Kept.FKept.front());
    return Result;
  }
  double Mean, Variance;
  MeanAndVariance(Kept.FKept, Mean, Variance);
  Result.FCorrelation = TakenCorrelation(Kept.FSums, Context);
  const double Factor = DependenceFactor(Result.FCorrelation);
  Result.FWidening = std::sqrt(Factor);
  const double HalfWidth =
      SequenceHalfWidth(Result.FUsed, Variance * Factor, Result.FCellError, Context.FMixturePrecision);
  Estimate.FRatio = std::exp(Mean);
  if (std::isfinite(HalfWidth)) SetIntervalAndVerdict(Estimate, Mean, HalfWidth, Rule.FMinEffect);
  // Past the plan nothing is decided: a run that goes on after its plan ran out cannot
  // turn the cells the plan left open into verdicts.
  if (Held > Plan.FMaxPairs) Estimate.FVerdict = TVerdict::NoClearDifference;
  if (Estimate.FVerdict != TVerdict::NoClearDifference) {
    Result.FPairsToSettle = 0;
    return Result;
  }
  const int Needed = PairsForWidth(Result.FUsed + 1, Variance * DependenceFactor(ExpectedCorrelation(Kept.FSums, Context)),
                                   Result.FCellError,
                                   SettlingWidth(Mean, Rule.FMinEffect), Context.FMixturePrecision);
  Result.FPairsToSettle = Needed < 0 ? -1 : Needed - Result.FUsed;
  // The pairs set aside count against the plan's cap as well.
  Result.FBeyondPlan = Needed < 0 || Held + Result.FPairsToSettle > Plan.FMaxPairs;
  return Result;
}

std::string SequentialMethodName() {
  return "confidence sequence of the mean log ratio (normal mixture, unknown scatter), valid at every look";
}
