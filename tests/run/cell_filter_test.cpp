// The filter's pattern: its globs, its terms and their errors, and the cells of the
// plans it selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_filter.h"
#include "drawing_modes.h"
#include "run_plan.h"

namespace {

// A glob has to cover the whole name, and letter case is ignored on both sides. A star stands for
// any run of characters, the empty one included, while a question mark needs exactly one. "Draw
// alpha" holds three letters a, so "*a*a*a*" matches it and the same glob with a fourth a does
// not; a matcher has to let each star give characters back to get these right.
TEST(GlobMatches, MatchesWholeNamesInEitherCase) {
  const struct {
    const char* FGlob;
    const char* FName;
    bool FMatches;
  } Cases[] = {
      {"alpha", "alpha", true},
      {"alpha", "alphammx", false},
      {"ALPHA", "alpha", true},
      {"fastmm", "FastMM", true},
      {"alpha*", "alphammx", true},
      {"alpha*", "alpha", true},
      {"*mmx", "fillmmx", true},
      {"*mmx", "fillmmx2", false},
      {"fill*", "Fill AVX2", true},
      {"*a*a*", "Draw alpha", true},
      {"*a*a*a*", "Draw alpha", true},
      {"*a*a*a*a*", "Draw alpha", false},
      {"?56x256", "256x256", true},
      {"?56x256", "56x256", false},
      {"800x???", "800x600", true},
      {"800x???", "800x6000", false},
      {"*", "", true},
      {"?", "", false},
      {"", "", true},
      {"Draw alpha (MMX)", "draw ALPHA (mmx)", true},
  };
  for (const auto& Case : Cases) {
    // Both strings go into the trace because several rows share a glob or a name, so neither alone
    // would tell which row failed.
    SCOPED_TRACE(std::string(Case.FGlob) + " / " + Case.FName);
    EXPECT_EQ(GlobMatches(Case.FGlob, Case.FName), Case.FMatches);
  }
}

// A pattern is taken whole or not at all: on an error the term list is empty, even when good terms
// stand before the bad one, as in "alpha,,draw". Only spaces are trimmed around a term; a tab
// counts as a control character and is refused. The messages for control characters and for excess
// length don't quote the pattern, so its raw bytes stay out of them.
TEST(ParseCellFilter, SplitsTermsAndSaysWhyAPatternIsNone) {
  const struct {
    const char* FName;
    // A std::string rather than a C string, since the zero byte row needs its length kept: read as
    // a C string, "al\0pha" would end after "al" and pass as a good term.
    std::string FPattern;
    std::vector<std::string> FTerms;
    // Empty when the pattern is accepted. The text for a pattern that is too long spells out 200,
    // so it has to change together with MaxFilterLength.
    std::string FError;
  } Cases[] = {
      {"one term", "alpha", {"alpha"}, ""},
      {"spaces around terms", " alpha , 256x256 ", {"alpha", "256x256"}, ""},
      {"spaces inside a label", "Draw alpha (MMX)", {"Draw alpha (MMX)"}, ""},
      {"empty", "", {}, "the pattern is empty"},
      {"only spaces", "   ", {}, "the pattern is empty"},
      {"empty term in the middle", "alpha,,draw", {}, "the pattern 'alpha,,draw' has an empty term"},
      {"trailing comma", "alpha,", {}, "the pattern 'alpha,' has an empty term"},
      {"blank term", "alpha, ,draw", {}, "the pattern 'alpha, ,draw' has an empty term"},
      {"lone comma", ",", {}, "the pattern ',' has an empty term"},
      {"tab", "alpha\t", {}, "the pattern holds a control character"},
      {"escape", "\x1b[2Jalpha", {}, "the pattern holds a control character"},
      {"delete", "alpha\x7f", {}, "the pattern holds a control character"},
      {"zero byte", std::string("al\0pha", 6), {}, "the pattern holds a control character"},
      {"longest taken", std::string(MaxFilterLength, 'a'), {std::string(MaxFilterLength, 'a')}, ""},
      {"too long", std::string(MaxFilterLength + 1, 'a'), {}, "the pattern is longer than 200 characters"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const TCellFilter Filter = ParseCellFilter(Case.FPattern);
    EXPECT_EQ(Filter.FTerms, Case.FTerms);
    EXPECT_EQ(Filter.FError, Case.FError);
  }
}

// The cells a plan has, one line each: "Default 256x256 alpha".
std::vector<std::string> Cells(const std::vector<TRunTest>& Plan) {
  std::vector<std::string> Lines;
  // Lines follow the order of the plan's tests and then of each test's modes, so comparing them
  // also checks that filtering reorders nothing.
  for (const TRunTest& Test : Plan)
    for (const int Mode : Test.FModes)
      Lines.push_back(Test.FAllocator + " " + Test.Dimensions() + " " + ModeAt(Mode).FSwitch);
  return Lines;
}

// In "draw,fillsse,800x600" the two modes widen to draw and fillsse, then the size narrows them.
// The fixed plan has no fillsse at 800x600, so that term adds nothing, yet this is no error while
// draw still leaves a cell for each allocator.
TEST(FilterPlan, SelectsTheCellsEveryKindOfTermMatches) {
  using TLines = std::vector<std::string>;
  const struct {
    const char* FPattern;
    bool FFullPlan;
    TLines FCells;
  } Cases[] = {
      // One kernel at one size: both allocators, so the pair stays.
      {"alpha,256x256", false, {"Default 256x256 alpha", "FastMM 256x256 alpha"}},
      // A label names the same mode as its switch.
      {"draw alpha,256x256", false, {"Default 256x256 alpha", "FastMM 256x256 alpha"}},
      // Terms of one kind widen, of another kind narrow.
      {"alpha*,800x600", false,
       {"Default 800x600 alpha", "Default 800x600 alphammx", "FastMM 800x600 alpha", "FastMM 800x600 alphammx"}},
      {"draw,fillsse,800x600", false, {"Default 800x600 draw", "FastMM 800x600 draw"}},
      // An allocator named: that allocator's tests alone, no pairs.
      {"FastMM,fill*", false, {"FastMM 256x256 fillmmx", "FastMM 256x256 fillsse"}},
      {"default,*avx2", true,
       {"Default 256x256 alphaavx2", "Default 256x256 fillavx2", "Default 800x600 alphaavx2",
        "Default 800x600 fillavx2"}},
      // Both allocators named: as if none was.
      {"Default,FastMM,256x256,draw (copy)", false, {"Default 256x256 draw", "FastMM 256x256 draw"}},
      {"8*", false,
       {"Default 800x600 draw", "Default 800x600 alpha", "Default 800x600 alphammx", "FastMM 800x600 draw",
        "FastMM 800x600 alpha", "FastMM 800x600 alphammx"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FPattern);
    // Made anew for each case because FilterPlan narrows the plan it is given in place.
    std::vector<TRunTest> Plan = MakeTestPlan(Case.FFullPlan);
    ASSERT_EQ(FilterPlan(ParseCellFilter(Case.FPattern), Plan), "");
    EXPECT_EQ(Cells(Plan), Case.FCells);
    // CellFilterError answers from the pattern text and the choice of plan alone; it has to agree
    // with parsing and filtering by hand, here and for the errors below.
    EXPECT_EQ(CellFilterError(Case.FPattern, Case.FFullPlan), "");
  }
}

// A test the filter leaves cells of keeps its caption and program, so the record still
// says which test of the plan a row is.
TEST(FilterPlan, KeepsWhatTheTestsSayOfThemselves) {
  std::vector<TRunTest> Plan = MakeTestPlan(false);
  ASSERT_EQ(FilterPlan(ParseCellFilter("800x600,FastMM"), Plan), "");
  // Tests left without cells are dropped from the plan. The assertion ends the test here on
  // another size, before Plan[0] is read from a vector that may be empty. The caption below still
  // says "Test 4", as the tests that stay are not renumbered.
  ASSERT_EQ(Plan.size(), 1u);
  EXPECT_EQ(Plan[0].FCaption, "Test 4, FastMM: noise, 800x600, x1000");
  EXPECT_EQ(Plan[0].FProgram, "bench_fmm.exe");
  EXPECT_EQ(Plan[0].SizeText(), "800x600@1000");
  EXPECT_TRUE(Plan[0].FSkipFill);
}

// Errors found while parsing come back from FilterPlan unchanged. A message about the whole
// pattern joins the trimmed terms again, so "fill*, 800x600" is quoted without its space. "d*" is
// refused because it matches both draw and Default, which are of different kinds.
TEST(FilterPlan, SaysWhyAPatternSelectsNothingAndLeavesThePlan) {
  const struct {
    const char* FPattern;
    bool FFullPlan;
    std::string FError;
  } Cases[] = {
      {"alpah", false, "'alpah' names no mode, size or allocator of the plan"},
      // A mode of the full plan only.
      {"alphaavx2", false, "'alphaavx2' names no mode, size or allocator of the plan"},
      {"1024x768", true, "'1024x768' names no mode, size or allocator of the plan"},
      {"*", false, "'*' names both modes and sizes; a term names one kind"},
      {"d*", false, "'d*' names both modes and allocators; a term names one kind"},
      // Fills are not run at 800x600 in the fixed plan.
      {"fill*, 800x600", false, "'fill*,800x600' selects no cell of the plan"},
      {"", false, "the pattern is empty"},
      {"a,,b", false, "the pattern 'a,,b' has an empty term"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FPattern);
    std::vector<TRunTest> Plan = MakeTestPlan(Case.FFullPlan);
    // Taken before the call, to show that a refused pattern leaves the cells and their order as
    // they were.
    const std::vector<std::string> Before = Cells(Plan);
    EXPECT_EQ(FilterPlan(ParseCellFilter(Case.FPattern), Plan), Case.FError);
    EXPECT_EQ(Cells(Plan), Before);
    EXPECT_EQ(CellFilterError(Case.FPattern, Case.FFullPlan), Case.FError);
  }
}

}  // namespace
