// The shared texts' figures: an interval's ends and the slight verdicts' range take
// the decimals that show on which side of 1, of 1 +- --min-effect (of 0 and the
// smallest difference for a range) each lies, up to a cap beyond which the text names
// the mark and its side; and the line under the result table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "golden_record.h"
#include "report_text.h"
#include "run_summary.h"

namespace {

TRatioEstimate Between(double Low, double High) {
  TRatioEstimate Estimate;
  Estimate.FLow = Low;
  Estimate.FHigh = High;
  return Estimate;
}

TEST(ReportText, IntervalEndsShowWhichSideOfEachMarkTheyLie) {
  const struct {
    const char* FName;
    double FLow, FHigh, FMinEffect;
    const char* FSeparator;
    const char* FText;
  } Cases[] = {
      {"clear of every mark at two decimals", 0.83, 0.91, 0.03, " - ", "0.83 - 0.91"},
      {"a low end just above 1 with a slower verdict", 1.0031, 1.1322, 0.03, " - ", "1.003 - 1.13"},
      {"a high end just below 1", 0.9123, 0.9988, 0.03, " - ", "0.91 - 0.999"},
      {"an end that two decimals would put on 1 - min-effect", 0.9712, 0.9904, 0.03, " - ", "0.971 - 0.99"},
      {"an end just inside 1 + min-effect needs four", 0.95, 1.02986, 0.03, " - ", "0.95 - 1.0299"},
      {"an end just outside 1 + min-effect", 1.03014, 1.0412, 0.03, " - ", "1.0301 - 1.04"},
      {"another smallest difference moves the marks", 0.9712, 1.0188, 0.02, " - ", "0.97 - 1.019"},
      {"an end on a mark stays there", 0.97, 1.03, 0.03, " - ", "0.97 - 1.03"},
      {"beyond four decimals the side is named", 1.000001, 1.2, 0.03, " - ", ">1.0000 - 1.20"},
      {"below as well", 0.8, 0.99999, 0.03, " - ", "0.80 - <1.0000"},
      {"and on the mark two decimals cannot leave", 0.95, 1.02996, 0.03, " - ", "0.95 - <1.0300"},
      {"a huge end says only more than", 0.02, 2500.0, 0.03, " - ", "0.02 - >1000"},
      {"the separator is the view's", 1.0031, 1.1322, 0.03, "-", "1.003-1.13"},
      {"no interval", std::nan(""), std::nan(""), 0.03, " - ", "-"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(IntervalText(Between(Case.FLow, Case.FHigh), Case.FMinEffect, Case.FSeparator), Case.FText);
  }
}

TEST(ReportText, SlightDifferencesShowWhichSideOfZeroAndTheSmallestDifference) {
  const struct {
    double FLeast, FMost, FMinEffect;
    const char* FText;
  } Cases[] = {
      {0.012, 0.029, 0.03, "1.2-2.9%"},
      {0.0004, 0.021, 0.03, "0.04-2.1%"},
      {0.012, 0.02994, 0.03, "1.2-2.99%"},
      {0.00001, 0.031, 0.03, ">0.00-3.1%"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DifferenceRangeText({Case.FLeast, Case.FMost}, Case.FMinEffect), Case.FText) << Case.FText;
}

// The single run's table keeps its fixed header and names the clock under it; a table
// of medians names it in its header; both say what the total sums and how long the run
// took, when it recorded that.
TEST(ReportText, TheLineUnderTheResultTable) {
  const struct {
    const char* FName;
    int FRepeat;
    double FWallSeconds;
    bool FComplete;
    const char* FHeader;
    const char* FNote;
  } Cases[] = {
      {"a single run", 1, 21.43, true, "sec", "sec: the wall clock; Total time: the sum of the sec column; the run took 21.4 s"},
      {"a single run that ended early", 1, 3.0, false, "sec", "sec: the wall clock; the run took 3.0 s"},
      {"repeated runs", 3, 120.38, true, "sec (wall)",
       "Total time: the sum of the cells' median sec (wall); the run took 120.4 s"},
      {"a saved run without its time", 3, 0.0, true, "sec (wall)", "Total time: the sum of the cells' median sec (wall)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TRunRecord Record = GoldenRecord(Case.FRepeat);
    Record.FWallSeconds = Case.FWallSeconds;
    TRunSummary Summary;
    Summary.FComplete = Case.FComplete;
    EXPECT_EQ(ResultSecondsHeader(Record), Case.FHeader);
    EXPECT_EQ(ResultTableNote(Record, Summary), Case.FNote);
  }
}

}  // namespace
