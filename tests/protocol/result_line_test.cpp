// Reading the children's result lines: splitting, the seconds text, and the total's text.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bench_protocol.h"
#include "fixed_text.h"

namespace {

struct TSplitCase {
  const char* FLine;
  bool FAccepted;
  const char* FSeconds;
  const char* FBps;
  const char* FFillrate;
};

TEST(SplitResultLine, AcceptsAndRejectsByForm) {
  const TSplitCase Cases[] = {
      {"1.25x3000@450", true, "1.25", "3000", "450"},
      {"2*1.5x7@9", true, "2*1.5", "7", "9"},
      {"4/5@6@7", true, "4", "5", "6@7"},
      {".x5@1", true, ".", "5", "1"},
      {"1.25 x 3000 @ 450", true, "1.25 ", " 3000 ", " 450"},
      {"3*4x@5", false, "", "", ""},
      {"12x@3", false, "", "", ""},
      {"x2@3", false, "", "", ""},
      {"1x2@", false, "", "", ""},
      {"7x8", false, "", "", ""},
      {"1X2@3", false, "", "", ""},
      {"", false, "", "", ""},
      {"done", false, "", "", ""},
  };
  for (const TSplitCase& Case : Cases) {
    std::string Seconds, Bps, Fillrate;
    const bool Accepted = SplitResultLine(Case.FLine, Seconds, Bps, Fillrate);
    EXPECT_EQ(Accepted, Case.FAccepted) << Case.FLine;
    if (Case.FAccepted) {
      EXPECT_EQ(Seconds, Case.FSeconds) << Case.FLine;
      EXPECT_EQ(Bps, Case.FBps) << Case.FLine;
      EXPECT_EQ(Fillrate, Case.FFillrate) << Case.FLine;
    }
  }
}

TEST(ParseNumber, KeepsDigitsAndTheFirstMark) {
  const std::pair<const char*, double> Cases[] = {
      {"1.25", 1.25}, {"1,25", 1.25}, {"12.345.6", 12.3456}, {"-2.5", 2.5}, {"1e-3", 13.0},
      {".", 0.0},     {"5.", 5.0},    {".5", 0.5},           {"2*1.5", 21.5}, {"1.25 ", 1.25},
      {"0", 0.0},     {"7,5.5", 7.55},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_DOUBLE_EQ(ParseNumber(Text), Expected) << Text;
}

TEST(ParseNumber, FailsWithTheConversionErrorWhenNothingIsLeft) {
  for (const char* Text : {"", "abc", "done ", " - e "}) {
    try {
      ParseNumber(Text);
      ADD_FAILURE() << "no error for '" << Text << "'";
    } catch (const TConvertError& Error) {
      EXPECT_STREQ(Error.what(), "'' is not a valid floating point value");
    }
  }
}

// The exports' seconds: six significant digits whatever the size, never a padded
// fixed-point text.
TEST(FormatSignificant, SixDigitsAtAnySize) {
  const struct {
    double FValue;
    const char* FText;
  } Cases[] = {{0.1310724, "0.131072"}, {0.0069, "0.0069"}, {12.3456789, "12.3457"}, {1.5e-5, "1.5e-05"},
               {600.0, "600"}, {std::nan(""), ""}};
  for (const auto& Case : Cases) EXPECT_EQ(FormatSignificant(Case.FValue, 6), Case.FText) << Case.FText;
}

TEST(FormatFixed, RoundsOnWholeTenThousandths) {
  const std::tuple<double, int, std::string> Cases[] = {
      {0.0, 2, "0.00"},        {10.0, 2, "10.00"},      {3.14159, 2, "3.14"},
      {1.125, 2, "1.13"},      {0.004999, 2, "0.01"},   {12.3456, 2, "12.35"},
      {9.995, 2, "10.00"},     {1.23456, 4, "1.2346"},
      {2.5, 1, "2.5"},         {0.25, 1, "0.3"},
      {1.5, 6, "1.500000"},    {123456.789, 2, "123456.79"},
      // The double nearest these lies just below the half ten-thousandth, although
      // multiplying it by 10000 in double arithmetic gives the half itself.
      {0.01495, 2, "0.01"},    {0.02495, 2, "0.02"},    {0.28495, 2, "0.28"},
      {0.00035, 4, "0.0003"},
      // And these lie just above it, where the double product is the half.
      {0.12345, 4, "0.1235"},  {0.00025, 4, "0.0003"},
      // True ties (odd multiples of 1/32): the half goes to the even neighbour.
      {0.03125, 4, "0.0312"},  {0.09375, 4, "0.0938"},  {0.03125, 2, "0.03"},
      {0.09375, 2, "0.09"},    {1e-300, 2, "0.00"},
      // Past 2^63 ten-thousandths, and past 2^53 where every double is whole: the
      // exact digits, never a clipped 64-bit count.
      {9.3e14, 2, "930000000000000.00"},       {-9.3e14, 2, "-930000000000000.00"},
      {1e20, 2, "100000000000000000000.00"},   {281474976710656.0625, 4, "281474976710656.0625"},
      {281474976710656.0625, 2, "281474976710656.06"}, {281474976710656.9375, 2, "281474976710656.94"},
      {281474976710656.9375, 0, "281474976710657"}, {562949953421311.875, 1, "562949953421311.9"},   {9007199254740992.0, 0, "9007199254740992"},
      {0x1p70, 1, "1180591620717411303424.0"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
  };
  for (const auto& [Value, Decimals, Expected] : Cases)
    EXPECT_EQ(FormatFixed(Value, Decimals), Expected) << Value << " / " << Decimals;
}

}  // namespace

namespace {

// Samples from N down to 1 in steps of Step, then the same again: unsorted, each value twice.
std::vector<double> Descending(int N, double Step) {
  std::vector<double> Values;
  for (int Pass = 0; Pass < 2; ++Pass)
    for (int I = N; I >= 1; --I) Values.push_back(I * Step);
  return Values;
}

}  // namespace

// A result line's seconds agree with the median of its samples, found in place: the
// middle one of an odd count, the mean of the middle two of an even one, in any order.
TEST(SecondsAgree, TheMedianWithinHalfTheLastDecimal) {
  const struct {
    const char* FName;
    double FSeconds;
    std::vector<double> FSamples;
    bool FAgree;
  } Cases[] = {
      {"no samples", 1.0, {}, true},
      {"one", 0.005, {0.005}, true},
      {"odd, unsorted", 0.005, {0.0051, 0.0049, 0.005}, true},
      {"odd, within half a decimal", 0.00503, {0.0049, 0.005, 0.0052}, true},
      {"odd, beyond half a decimal", 0.0051, {0.0051, 0.0049, 0.005}, false},
      {"even: the middle two's mean", 2.5, {4, 1, 3, 2}, true},
      {"even: not the upper one", 3.0, {4, 1, 3, 2}, false},
      {"even: not the lower one", 2.0, {4, 1, 3, 2}, false},
      {"repeated values", 2.0, {2, 3, 2, 1, 2, 9}, true},
      {"all equal", 7.0, std::vector<double>(1001, 7.0), true},
      {"half a decimal off", 0.00505, {0.005, 0.005, 0.005}, true},
      {"more than half a decimal off", 0.0050501, {0.005, 0.005, 0.005}, false},
      // 200,000 values, each twice: the middle two are 100,000 and 100,001 steps.
      {"a long list, even", 100000.5 * 1e-4, Descending(200000, 1e-4), true},
      {"a long list, one step off", 100001.5 * 1e-4, Descending(200000, 1e-4), false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(SecondsAgree(Case.FSeconds, Case.FSamples), Case.FAgree);
  }
}
