// A comparison in rounds through every view: each cell's look, what an undecided cell
// still needs, how the rounds went and the answer first, in exact text where a view
// prints text.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "comparison_json.h"
#include "golden_rounds.h"
#include "reporters.h"
#include "view_text.h"

namespace {

using nlohmann::json;

// Passes its arguments straight to ViewText and hands back a view's whole output as one string, so
// the tests below can compare beginnings, ends and runs of lines exactly. Format is the view's
// name: table, markdown, csv, json or html here.
std::string Write(const char* Format, const TRunRecord& Record, const TRunSummary& Summary) {
  return ViewText(Format, Record, Summary);
}

// Kept without a closing full stop, because the views go on after it in different ways: Markdown
// with "; the median" or ". ", the page with "; " or the end of a table cell. The table view's
// expected text spells the sentence out again inside its own frame, so a change of wording has to
// be made in both places.
const std::string Rounds =
    "Compared in 3 rounds (3 runs per cell in the first) until the time limit of 360 s left no room for another round";
// Used for Markdown, which prints the sentence unbroken and adds the full stop. The table view
// breaks it at the width of each table, after "for" in the wider one and after "and" in the
// narrower one, so there it is part of the literal text.
const std::string Columns =
    "Look: the round after which a cell was settled, or its last; To settle: about how many more pairs would settle "
    "an undecided cell if its ratio and scatter stay as seen (-: none can tell)";

TEST(RoundsViews, TheTextViewsShowTheLooksAndTheAnswer) {
  // One record and the summary made from it feed all three text views, so where two expectations
  // differ, the view makes the difference and not the data.
  const TRunRecord Record = GoldenRoundsRecord();
  const TRunSummary Summary = GoldenRoundsSummary(Record);
  // Some figures in the expected tables are derived. Bonferroni shares 5% among the cells: 5% / 16
  // leaves 99.69% for each interval against the other build, 5% / 8 leaves 99.38% between the
  // allocators. An interval end gets a third decimal where two would mislead: 1.003 would read
  // 1.00 and hide why the verdict is slower, and 0.971 would read 0.97, which is the mark 1 - 3%
  // itself.
  const std::string Table = Write("table", Record, Summary);
  // The build's and the allocators' tables, each column as wide as its widest text and
  // the captions and notes broken to the columns' width; the interval ends that lie a
  // hair from 1 and from 1 +- 3% with the decimals that show it; the answer after them.
  const std::string Tables = R"TABLE(|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Against the build in /opt/other/bin/: this build / other build                                                                                       |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| interleaved on one processor, confidence sequence of the mean log ratio (normal mixture, unknown scatter), valid at every look, on the processor     |
| time the children spent                                                                                                                              |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Bonferroni over 16 cells: each interval at 99.69%, all of them together at 95%                                                                       |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Compared in 3 rounds (3 runs per cell in the first) until the time limit of 360 s left no room for another round                                     |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Test                    | Size    | Ratio | Interval    | Pairs | Look                          | To settle         | Verdict             | Callable |
| Default Draw (copy)     | 256x256 | 1.20  | 1.15 - 1.25 | 3     | settled at look 1             | -                 | slower              | 4.0%     |
| FastMM Fill SSE         | 256x256 | 1.01  | 0.96 - 1.07 | 5     | undecided at look 3 (time up) | about 1 more pair | no clear difference | 6.0%     |
| Default Draw alpha      | 800x600 | 0.85  | 0.80 - 0.90 | 5     | settled at look 3             | -                 | faster              | 5.0%     |
| FastMM Draw alpha (MMX) | 800x600 | 1.00  | 0.99 - 1.01 | 4     | settled at look 2             | -                 | same                | 1.0%     |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Faster/slower: the whole interval 3% or more from 1; slightly: clear of 1, under 3%; by a range: clear of 1, across 3%; same: holds 1, within 1 +-   |
| 3%; slower makes the exit status 4                                                                                                                   |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
| Look: the round after which a cell was settled, or its last; To settle: about how many more pairs would settle an undecided cell if its ratio and    |
| scatter stay as seen (-: none can tell)                                                                                                              |
|------------------------------------------------------------------------------------------------------------------------------------------------------|
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| FastMM/Default: ratio of sec (processor), interval (confidence sequence of the mean log ratio (normal mixture, unknown scatter), valid at every   |
| look, on the processor time the children spent)                                                                                                   |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Bonferroni over 8 cells: each interval at 99.38%, all of them together at 95%                                                                     |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Compared in 3 rounds (3 runs per cell in the first) until the time limit of 360 s left no room for another round                                  |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Mode             | Size    | Ratio | Interval      | Pairs | Look                          | To settle           | Verdict             | Callable |
| Draw (copy)      | 256x256 | 0.80  | 0.76 - 0.84   | 3     | settled at look 1             | -                   | FastMM faster       | 5.0%     |
| Draw alpha       | 256x256 | 1.06  | 1.003 - 1.13  | 3     | settled at look 1             | -                   | FastMM slower       | 6.3%     |
| Draw alpha (MMX) | 256x256 | 1.00  | 0.971 - 1.029 | 4     | settled at look 2             | -                   | same                | 3.0%     |
| Fill MMX         | 256x256 | 0.91  | 0.88 - 0.95   | 5     | settled at look 3             | -                   | FastMM faster       | 4.0%     |
| Fill SSE         | 256x256 | 1.02  | 0.97 - 1.08   | 5     | undecided at look 3 (time up) | about 12 more pairs | no clear difference | 5.5%     |
| Draw (copy)      | 800x600 | 0.80  | 0.77 - 0.83   | 3     | settled at look 1             | -                   | FastMM faster       | 4.0%     |
| Draw alpha       | 800x600 | 1.25  | -             | 5     | undecided at look 3 (time up) | -                   | no clear difference | -        |
| Draw alpha (MMX) | 800x600 | 1.00  | 0.99 - 1.01   | 4     | settled at look 2             | -                   | same                | 1.5%     |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Faster/slower: the whole interval 3% or more from 1; slightly: clear of 1, under 3%; by a range: clear of 1, across 3%; same: holds 1, within 1   |
| +- 3%                                                                                                                                             |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Callable: the smallest difference this run could have called in the cell                                                                          |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
|---------------------------------------------------------------------------------------------------------------------------------------------------|
| Look: the round after which a cell was settled, or its last; To settle: about how many more pairs would settle an undecided cell if its ratio and |
| scatter stay as seen (-: none can tell)                                                                                                           |
|---------------------------------------------------------------------------------------------------------------------------------------------------|
FastMM is faster in 3 cells, slower in 1, the same in 2, 2 undecided; next: about 12 more pairs, about 5 minutes more than this run (--max-time 380), or run when the machine is idle
)TABLE";
  // The newline in front ties the match to the start of a line, and "Errors:" directly behind it
  // leaves no room for anything between the answer and the error section. What stands above the
  // comparison tables is not compared here, but a failure prints the whole view.
  EXPECT_NE(Table.find("\n" + Tables + "Errors:\n"), std::string::npos) << Table;
  // The answer follows every comparison table; the error lines stay the last section.

  const std::string Markdown = Write("markdown", Record, Summary);
  // rfind with position 0 tries the very start and nowhere else, so this is a test for a prefix:
  // heading, bold answer, then the rounds. The closing ".\n" belongs to it, so text added at the
  // end of that paragraph fails too.
  EXPECT_EQ(Markdown.rfind("## test_qvx: Test CPU 3000\n\n**" + std::string(GoldenAnswer) + "**\n\n" + Rounds +
                               "; the median of each cell's runs, children pinned to processor 1, "
                               "2026-12-16T03:00:00Z.\n",
                           0),
            0u)
      << Markdown;
  // A braced list in a range-for needs elements of one type, which is why the pieces made of
  // literals alone are wrapped in std::string. Each piece is looked for by itself, so their order
  // in the document is not checked, but the lines within a piece must follow each other exactly.
  // The Draw alpha row at 800x600 covers a cell without an interval: Interval, To settle and
  // Callable all show "-".
  for (const std::string& Expected : {
           "Callable: the smallest difference this run could have called in the cell. " + Rounds + ". " + Columns +
               ".\n\n"
               "| Mode | Size | FastMM/Default | Interval | Pairs | Look | To settle | Verdict | Callable |\n"
               "|---|---|---:|---|---:|---|---|---|---:|\n"
               "| Draw (copy) | 256x256 | 0.80 | 0.76 - 0.84 | 3 | settled at look 1 | - | FastMM faster | 5.0% |\n",
           std::string("| Fill SSE | 256x256 | 1.02 | 0.97 - 1.08 | 5 | undecided at look 3 (time up) | about 12 more "
                       "pairs | no clear difference | 5.5% |\n"
                       "| Draw (copy) | 800x600 | 0.80 | 0.77 - 0.83 | 3 | settled at look 1 | - | FastMM faster | "
                       "4.0% |\n"
                       "| Draw alpha | 800x600 | 1.25 | - | 5 | undecided at look 3 (time up) | - | no clear "
                       "difference | - |\n"),
           "This build over the other: interleaved on one processor, " + std::string(GoldenSequentialMethod) + GoldenClock +
               ".",
           std::string("| Allocator | Mode | Size | This/other | Interval | Pairs | Look | To settle | Verdict | Callable |\n"
                       "|---|---|---|---:|---|---:|---|---|---|---:|\n"
                       "| Default | Draw (copy) | 256x256 | 1.20 | 1.15 - 1.25 | 3 | settled at look 1 | - | slower | "
                       "4.0% |\n"
                       "| FastMM | Fill SSE | 256x256 | 1.01 | 0.96 - 1.07 | 5 | undecided at look 3 (time up) | "
                       "about 1 more pair | no clear difference | 6.0% |\n"),
       })
    EXPECT_NE(Markdown.find(Expected), std::string::npos) << Expected << "\n" << Markdown;

  // CSV: a row per start, the later rounds' repetitions after the first round's.
  const std::string Csv = Write("csv", Record, Summary);
  // The last two rows belong to a cell that ran through all the rounds, so their repetition is 4,
  // the fifth counted from 0. The figures hang together: 1000 frames in 0.235294 s are 4250.0
  // frames a second, and at 800x600 pixels that is 2040.0 Mpix/s. Since the text must end here,
  // the final CRLF is checked as well.
  EXPECT_TRUE(Csv.ends_with(
      "3,Default,bench_std.exe,alpha,Draw alpha,800,600,1000,4,0.2353,0.235294,4250.0,2040.0,0000000a,0,0.375000,0.228235\r\n"
      "4,FastMM,bench_fmm.exe,alpha,Draw alpha,800,600,1000,4,0.2927,0.292683,3416.7,1640.0,0000000a,0,0.375000,0.283902\r\n"))
      << Csv;
}

TEST(RoundsViews, JsonKeepsTheRoundsAndEachCellsLook) {
  const TRunRecord Record = GoldenRoundsRecord();
  // The output is parsed before it is compared, so the order of keys and the layout do not matter.
  // Malformed JSON, or a key that at() does not find, throws and fails the test.
  const json Document = json::parse(Write("json", Record, GoldenRoundsSummary(Record)));
  EXPECT_EQ(Document.at("answer"), GoldenAnswer);
  EXPECT_EQ(Document.at("rounds"), 3);
  // The short form of what the text views write out as the time limit leaving no room for another
  // round.
  EXPECT_EQ(Document.at("ended_by"), "time");
  EXPECT_EQ(Document.at("max_time"), 360.0);
  // Without a filter the key has to be absent altogether; a null value would still count as
  // contained.
  EXPECT_FALSE(Document.contains("filter"));
  // An ASSERT, because operator[] on a const array does not check its index, and the next step
  // reads entry 4. There are eight entries, one for each mode and size; the two allocators share
  // an entry.
  ASSERT_EQ(Document.at("cell_rounds").size(), 8u);
  // The whole object is compared, so an extra key fails as well as a missing one. The five
  // repetitions come from the rounds: three runs in the first, then one more in each of the two
  // that followed. The Pairs column shows the same count: 3 after look 1, 4 after look 2, 5 after
  // look 3.
  EXPECT_EQ(Document.at("cell_rounds")[4],
            json({{"mode", "fillsse"}, {"size", "256x256"}, {"width", 256}, {"height", 256}, {"count", 2000},
                  {"last_round", 3}, {"repetitions", 5}, {"settled", false}}));
  const std::string Method = std::string(GoldenSequentialMethod) + GoldenClock;
  EXPECT_EQ(ComparisonOf(Document, "allocators").at("rule").at("method").get<std::string>().rfind(Method + "; Bonferroni", 0), 0u);
  // Both comparisons name the same method and clock, but the one against another build first says
  // how the two builds' runs were mixed.
  EXPECT_EQ(ComparisonOf(Document, "against").at("rule").at("method").get<std::string>().rfind("interleaved on one processor, " + Method, 0),
            0u);
  const struct {
    // An address and not a copy, so what ComparisonOf returns has to stay alive until the loop
    // below is done.
    const json* FCells;
    std::size_t FIndex;
    // Typed as json so that a number, a bool and null fit the same table. For pairs_to_settle the
    // three kinds of value differ: 0 for a settled cell, a count for an undecided one, null when
    // none can tell. The text views print "-" for both the first and the last, so the distinction
    // is visible here alone.
    json FLook, FSettled, FToSettle;
  } Cases[] = {{&ComparisonOf(Document, "allocators").at("cells"), 0, 1, true, 0},
               {&ComparisonOf(Document, "allocators").at("cells"), 4, 3, false, 12},
               {&ComparisonOf(Document, "allocators").at("cells"), 6, 3, false, nullptr},
               {&ComparisonOf(Document, "against").at("cells"), 1, 3, false, 1}};
  for (const auto& Case : Cases) {
    // The indexes follow the row order of the text tables: 4 is Fill SSE at 256x256, 6 is Draw
    // alpha at 800x600, the cell without an interval.
    const json& Cell = Case.FCells->at(Case.FIndex);
    EXPECT_EQ(Cell.at("look"), Case.FLook) << Cell;
    EXPECT_EQ(Cell.at("settled"), Case.FSettled) << Cell;
    EXPECT_EQ(Cell.at("pairs_to_settle"), Case.FToSettle) << Cell;
  }
}

// The page opens with the answer and the verdicts; a settled cell's marker is filled,
// an undecided one's a ring, and the legend says so.
TEST(RoundsViews, ThePageLeadsWithTheAnswerAndMarksUndecidedCells) {
  const TRunRecord Record = GoldenRoundsRecord();
  const std::string Html = Write("html", Record, GoldenRoundsSummary(Record));
  // One unbroken piece from the answer through the first heading to the end of its paragraph, so
  // nothing can slip in between them.
  const std::size_t Answer = Html.find("<p class=\"answer\">" + std::string(GoldenAnswer) + "</p>\n<h2>FastMM against Default</h2>\n<p>" +
                                       Rounds + "; " + GoldenSequentialMethod + GoldenClock + ".</p>\n");
  // Stops the test here, since the position is compared next and npos is larger than any real one.
  ASSERT_NE(Answer, std::string::npos) << Html;
  // The piece just found holds a heading itself, so a heading is certain to exist; this fails if
  // one stands before the answer.
  EXPECT_LT(Answer, Html.find("<h2>"));
  // The verdicts against the other build come before the measured rates.
  EXPECT_LT(Html.find("<h2>Against another build</h2>"), Html.find("<h2>Fill rate</h2>"));
  // The title texts run from tag to tag, so they must match in full: a settled cell ends with its
  // look, an undecided one goes on with what it still needs. Ranges have an en dash here where the
  // table view has a spaced hyphen.
  for (const std::string& Expected : {
           std::string(">filled: settled</text>"),
           std::string(">ring: undecided</text>"),
           std::string("<title>Fill SSE 256x256: FastMM/Default 1.02 (0.97\u20131.08) no clear difference, 5 pairs, smallest "
           "callable difference 5.5%, undecided at look 3 (time up), to settle: about 12 more pairs</title>"),
           std::string("<title>Draw (copy) 256x256: FastMM/Default 0.80 (0.76\u20130.84) FastMM faster, 3 pairs, smallest callable "
           "difference 5.0%, settled at look 1</title>"),
           "<tr><th>Rounds</th><td>" + Rounds + "</td></tr>",
       })
    EXPECT_NE(Html.find(Expected), std::string::npos) << Expected;
  // Three undecided cells and the two legends' rings; every other marker is filled.
  std::size_t Rings = 0;
  // Counts the white fills of the entire page, so a white shape added anywhere else changes the
  // number.
  for (std::size_t At = Html.find("fill=\"#fff\""); At != std::string::npos; At = Html.find("fill=\"#fff\"", At + 1))
    ++Rings;
  // The undecided cells are Fill SSE at 256x256 and Draw alpha at 800x600 between the allocators,
  // and FastMM's Fill SSE against the other build: 2 + 1, plus 2 in the legends. Draw alpha has no
  // interval to draw and still gets its ring.
  EXPECT_EQ(Rings, 5u);
}

}  // namespace
