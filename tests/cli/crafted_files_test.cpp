// Result files changed by hand: the reader takes what the run writes and nothing else.
// Each crafted file is a real run's file with one thing changed, and --from refuses it
// in one line that names the field, with status 2.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Both children print this text, and the figures have to agree with each other before a case
// breaks one of them. Sorted, the samples are 0.0049, 0.005 and 0.0051, so their median is 0.005,
// the same as the seconds on the first line. There are three processor samples for three samples.
// Changing a value here also changes the numbers that the expected messages below quote.
const std::string GoodLines =
    "OUT 0.0050x200000.0@13107.2\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\n\n"
    "OUT cpu-samples 3 0.0049 0.005 0.0048\\n\n";

// Reads in binary mode, so the text is byte for byte what the run wrote. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(Stream), {}};
}

// Replaces the first occurrence of From in Text; the case fails when there is none.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const std::size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  // EXPECT_NE records the failure but does not return, so the missing case is handled again here:
  // replace at npos would throw std::out_of_range.
  return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
}

// One real run supplies the valid file. Each case then changes a fresh copy of it and feeds that
// to --from, so a refusal can only come from that case's change.
TEST(CraftedFiles, EveryFieldIsCheckedAgainstItsRow) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", GoodLines);
  Dir.AddChild("bench_fmm.exe", GoodLines);
  const std::string Base = (Dir.Path() / "base.json").string();
  // The cases count on the shape this run gives: cells[0] is Default's with test 1, and cells[1]
  // is FastMM's with test 2.
  const TChildRun Run =
      RunCli(Dir, {"--repeat", "3", "--filter", "draw,256x256", "--cpu-pin", "none", "--format", "json", "-o", Base});
  // Stops the test here, since every case below starts from this file.
  ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
  const std::string Text = ReadAll(Base);
  // ordered_json keeps the keys in the order they were written, where plain json would sort them
  // when dumped.
  const ordered_json Document = ordered_json::parse(Text);
  // A change of the document, or of its text where JSON cannot say it (a key twice).
  using TEdit = std::function<void(ordered_json&)>;
  // Each case sets either FEdit or FText and leaves the other as nullptr, which makes an empty
  // std::function. FSaid is the message without the program and file name that come before it.
  const struct {
    const char* FName;
    TEdit FEdit;
    std::function<std::string(const std::string&)> FText;
    std::string FSaid;
  } Cases[] = {
      {"a plan of no name", [](ordered_json& D) { D["plan"] = "weird"; }, nullptr,
       "plan is \"weird\", not \"fixed\" or \"full\""},
      {"errors as a text", [](ordered_json& D) { D["errors"] = "x"; }, nullptr,
       "lacks errors or it has the wrong type"},
      {"errors of numbers", [](ordered_json& D) { D["errors"] = {1, 2}; }, nullptr,
       "lacks errors or it has the wrong type"},
      {"errors no run had", [](ordered_json& D) { D["errors"] = {"made up"}; }, nullptr,
       "errors does not hold the error_lines of its runs"},
      {"a null clock", [](ordered_json& D) { D["clock"] = nullptr; }, nullptr, "lacks clock or it has the wrong type"},
      {"no clock", [](ordered_json& D) { D.erase("clock"); }, nullptr, "lacks clock or it has the wrong type"},
      {"a baseline of version 3 that is a text",
       [](ordered_json& D) {
         // Version 3 goes with a baseline where version 4 has comparisons, so all three changes
         // belong together: the message must be about baseline, not about comparisons.
         D["schema_version"] = 3;
         D.erase("comparisons");
         D["baseline"] = "junk";
       },
       nullptr, "lacks baseline or it has the wrong type"},
      {"comparisons of version 4 as an object", [](ordered_json& D) { D["comparisons"] = json::object(); }, nullptr,
       "lacks comparisons or it has the wrong type"},
      {"an allocator of no plan", [](ordered_json& D) { D["cells"][0]["allocator"] = "Evil"; }, nullptr,
       "cells[0].allocator is \"Evil\", not an allocator of the fixed plan"},
      {"an allocator other than its test's",
       [](ordered_json& D) { D["cells"][1]["test"] = 1; }, nullptr,
       "cells[1].allocator is \"FastMM\", but test 1 is Default's"},
      {"seconds ten times their samples' median",
       [](ordered_json& D) { D["cells"][0]["runs"][0]["seconds"] = 0.05; }, nullptr,
       "cells[0].runs[0].seconds is 0.05, not the median of its samples"},
      {"processor samples of another count",
       [](ordered_json& D) { D["cells"][0]["runs"][0]["processor_samples"] = {0.004, 0.004}; }, nullptr,
       "cells[0].runs[0].processor_samples has 2 values for the 3 of samples"},
      {"processor time ten times the wall time",
       [](ordered_json& D) { D["cells"][0]["runs"][0]["processor_samples"] = {0.05, 0.051, 0.049}; }, nullptr,
       "cells[0].runs[0].processor_samples[0] is 0.05, more than one thread spends in the 0.005 s of samples[0]"},
      {"processor samples of zero",
       [](ordered_json& D) { D["cells"][0]["runs"][0]["processor_samples"] = {0.0, 0.0, 0.0}; }, nullptr,
       "cells[0].runs[0].processor_samples holds 0.0, not a time a run can take"},
      {"a key given twice", nullptr,
       [](const std::string& T) { return Replaced(T, "{", "{\"schema_version\":99,"); },
       "schema_version is given twice"},
      {"schema_version as a text", [](ordered_json& D) { D["schema_version"] = "4"; }, nullptr,
       "schema_version is \"4\", not a whole number"},
      {"schema_version with a fraction", [](ordered_json& D) { D["schema_version"] = 4.5; }, nullptr,
       "schema_version is 4.5, not a whole number"},
      {"the first cell's test 0", [](ordered_json& D) { D["cells"][0]["test"] = 0; }, nullptr,
       "cells[0].test is 0, not 1, the first cell's test"},
      {"a later cell's test beyond the next",
       [](ordered_json& D) { D["cells"][1]["test"] = 7; }, nullptr,
       "cells[1].test is 7, not a test number from 1 to 2 (a test before it or the next)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    std::string Crafted;
    // An empty FEdit means the case edits the raw text. For the key given twice, the first brace
    // gains a schema_version of 99 ahead of the real one, which a parsed object could not hold.
    if (Case.FEdit) {
      // Copied for each case, so that edits do not add up from one case to the next.
      ordered_json Changed = Document;
      Case.FEdit(Changed);
      Crafted = Changed.dump();
    } else {
      Crafted = Case.FText(Text);
    }
    const std::string File = Dir.WriteFile("crafted.json", Crafted);
    const TChildRun Back = RunCli(Dir, {"--from", File});
    EXPECT_EQ(Back.FExitCode, 2);
    // The whole list is compared, so an extra line on standard error fails the case just as a
    // wrong message does.
    EXPECT_EQ(Said(Back.FStderr), std::vector<std::string>{"test_qvx_cli: run file '" + File + "': " + Case.FSaid})
        << Back.FStderr;
  }
  // The file as written reads back.
  EXPECT_EQ(RunCli(Dir, {"--from", Base}).FExitCode, 0);
}

}  // namespace
