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

double SequenceHalfWidth(int Pairs, double Variance, double CellError) {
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
  const double C = SequenceMixturePrecision;
  const double R = std::exp((2.0 * std::log(1.0 / CellError) + std::log((N + C) / C)) / N);
  const double Room = 1.0 - R * C / (N + C);
  if (Room <= 0.0) return std::numeric_limits<double>::infinity();
  return std::sqrt((R - 1.0) * Variance * (N - 1.0) / (N * Room));
}

double LagOneCorrelation(const std::vector<double>& Values) {
  if (Values.size() < 3) return 0.0;
  double Mean = 0.0;
  for (const double Value : Values) Mean += Value;
  Mean /= static_cast<double>(Values.size());
  double Squares = 0.0, Products = 0.0;
  for (std::size_t I = 0; I < Values.size(); ++I) {
    Squares += (Values[I] - Mean) * (Values[I] - Mean);
    if (I > 0) Products += (Values[I] - Mean) * (Values[I - 1] - Mean);
  }
  return Squares > 0.0 ? Products / Squares : 0.0;
}

double DependenceFactor(double Correlation, int Pairs) {
  if (Pairs < 1) return 1.0;
  const double Taken = std::clamp(Correlation + CorrelationMargin / std::sqrt(static_cast<double>(Pairs)), 0.0,
                                  LargestCorrelation);
  return (1.0 + Taken) / (1.0 - Taken);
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

// The fewest pairs from From on at which the half-width, its variance widened for the
// correlation Correlation, comes down to Width, or -1 beyond MaxPairsToSettle. Once
// bounded, the half-width shrinks as the pairs grow: the answer is bracketed by
// doubling, then bisected.
int PairsForWidth(int From, double Variance, double Correlation, double CellError, double Width) {
  const auto Narrow = [&](int Pairs) {
    return SequenceHalfWidth(Pairs, Variance * DependenceFactor(Correlation, Pairs), CellError) <= Width;
  };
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

TSequentialLook LookAtCell(const std::vector<double>& LogRatios, int Look, const TLookPlan& Plan,
                           const TVerdictRule& Rule) {
  if (Look < 1) throw std::invalid_argument("looks are counted from 1");
  TSequentialLook Result;
  Result.FCellError = 1.0 - Rule.CellConfidence();
  Result.FLastLook = Look >= Plan.Looks();
  TRatioEstimate& Estimate = Result.FEstimate;
  Estimate.FLow = Estimate.FHigh = Estimate.FSmallestCallable = std::nan("");
  Estimate.FVerdict = TVerdict::NoClearDifference;
  if (LogRatios.empty()) return Result;

  const std::vector<std::size_t> Far =
      static_cast<int>(LogRatios.size()) >= StepSetAsideFrom ? StepSetAside(LogRatios) : std::vector<std::size_t>();
  std::vector<double> Kept;
  for (std::size_t I = 0; I < LogRatios.size(); ++I) {
    if (std::find(Far.begin(), Far.end(), I) != Far.end()) Result.FSetAside.push_back(static_cast<int>(I));
    else Kept.push_back(LogRatios[I]);
  }
  std::sort(Result.FSetAside.begin(), Result.FSetAside.end());
  Result.FUsed = static_cast<int>(Kept.size());
  if (Kept.size() < 2) {
    Estimate.FRatio = std::exp(Kept.front());
    return Result;
  }
  double Mean, Variance;
  MeanAndVariance(Kept, Mean, Variance);
  Result.FCorrelation = LagOneCorrelation(Kept);
  const double Factor = DependenceFactor(Result.FCorrelation, Result.FUsed);
  Result.FWidening = std::sqrt(Factor);
  const double HalfWidth = SequenceHalfWidth(Result.FUsed, Variance * Factor, Result.FCellError);
  Estimate.FRatio = std::exp(Mean);
  if (std::isfinite(HalfWidth)) SetIntervalAndVerdict(Estimate, Mean, HalfWidth, Rule.FMinEffect);
  // A look past the plan decides nothing: a run that goes on after its plan ran out
  // cannot turn the cells the plan left open into verdicts.
  if (Look > Plan.Looks()) Estimate.FVerdict = TVerdict::NoClearDifference;
  if (Estimate.FVerdict != TVerdict::NoClearDifference) {
    Result.FPairsToSettle = 0;
    return Result;
  }
  const int Needed = PairsForWidth(Result.FUsed + 1, Variance, Result.FCorrelation, Result.FCellError,
                                   SettlingWidth(Mean, Rule.FMinEffect));
  Result.FPairsToSettle = Needed < 0 ? -1 : Needed - Result.FUsed;
  // The pairs set aside count against the plan's cap as well.
  const int Held = static_cast<int>(LogRatios.size());
  Result.FBeyondPlan = Needed < 0 || Held + Result.FPairsToSettle > Plan.FMaxPairs;
  return Result;
}

std::string SequentialMethodName() {
  return "confidence sequence of the mean log ratio (normal mixture, unknown scatter), valid at every look";
}
