// The shared texts of the views.
#include "report_text.h"

#include <cmath>

#include "baseline.h"
#include "fixed_text.h"
#include "run_summary.h"

std::string VerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "FastMM faster";
    case TVerdict::Slower: return "FastMM slower";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

std::string BaselineVerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Faster: return "faster";
    case TVerdict::Slower: return "slower";
    case TVerdict::NoClearDifference: break;
  }
  return "no clear difference";
}

std::string FormatInterval(const TRatioEstimate& Estimate) {
  if (std::isnan(Estimate.FLow) || std::isnan(Estimate.FHigh)) return "-";
  return FormatFixed(Estimate.FLow, 2) + " - " + FormatFixed(Estimate.FHigh, 2);
}

std::string PercentText(double Fraction) { return FormatFixed(Fraction * 100.0, 0) + "%"; }

std::string DisagreementNote() {
  return "* the runs of this cell disagree: their sec varies by more than " + PercentText(DisagreeingSpread) +
         " (coefficient of variation); compare it with care";
}

std::string AllocatorMethodText() { return "paired t on log ratios"; }

std::string AllocatorVerdictRule() {
  return "Verdict: the whole interval below or above 1, and the ratio " + PercentText(VerdictMargin) +
         " or more from 1";
}

std::string BaselineVerdictRule() {
  return "Differences under " + PercentText(BaselineMargin) +
         " are not called; slower beyond the noise makes the exit status 4";
}

std::string StartFailureText(const std::string& Program, const std::string& Why) {
  return "cannot start " + Program + ": " + Why;
}

std::vector<std::string> RunWarningTexts(const TRunSummary& Summary) {
  std::vector<std::string> Lines = Summary.FWarnings;
  for (const std::vector<std::string>* More : {&Summary.FChecksumMismatches, &Summary.FSilentStarts, &Summary.FChecksumGaps})
    Lines.insert(Lines.end(), More->begin(), More->end());
  for (const auto& [Program, Why] : Summary.FStartFailures) Lines.push_back(StartFailureText(Program, Why));
  return Lines;
}

std::string VerdictAdvice() { return "For a verdict, run test_qvx_cli --repeat 5"; }
