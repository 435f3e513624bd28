// The clock the console runner's comparisons read, with fixture children that do the
// same arithmetic: a FastMM that also sleeps in every batch costs more wall time and no
// more processor time; children that print no processor time are compared on the wall
// clock; and a saved run redraws on the clock it was judged on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "comparison_json.h"

namespace {

using nlohmann::json;

// Lines of Text that hold Part.
std::vector<std::string> LinesWith(const std::string& Text, const std::string& Part) {
  std::vector<std::string> Found;
  for (const std::string& Line : Lines(Text))
    if (Line.find(Part) != std::string::npos) Found.push_back(Line);
  return Found;
}

TEST(CliClock, EachClockCallsWhatItSees) {
  const std::string Work = "WORK 4000\n";
  const struct {
    const char* FName;
    std::string FFastMM;
    std::vector<std::string> FOptions;
    int FStatus;
    // The method's clock and the cell's verdict, as the table shows them.
    const char* FClock;
    const char* FVerdict;
  } Cases[] = {
      // The sleep is many times the work, so that the wall clock calls it even on a
      // machine busy enough to scatter the work's own times by half.
      {"a sleeping FastMM, processor time", "WORK 4000 40\n", {}, 0, "on the processor time the children spent",
       "(wall clock "},
      {"a sleeping FastMM, wall clock", "WORK 4000 40\n", {"--clock", "wall"}, 0, "on the wall clock)",
       "| FastMM slower "},
      {"children of an older build", "OUT 0.0100x1.0@1.0\\nchecksum 00000000\\nsamples 1 0.0100\\n\n", {}, 0,
       "on the wall clock, as a child printed no processor time", "| same "},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    const bool Old = Case.FFastMM.rfind("OUT", 0) == 0;
    Dir.AddChild("bench_std.exe", Old ? Case.FFastMM : Work);
    Dir.AddChild("bench_fmm.exe", Case.FFastMM);
    std::vector<std::string> Arguments = {"--filter", "alpha,256x256", "--repeat", "4", "--cpu-pin", "none"};
    Arguments.insert(Arguments.end(), Case.FOptions.begin(), Case.FOptions.end());
    const TChildRun Run = RunCli(Dir, Arguments);
    EXPECT_EQ(Run.FExitCode, Case.FStatus) << Run.FStderr;
    EXPECT_EQ(LinesWith(JoinedCaptions(Run.FStdout), Case.FClock).size(), 1u) << Run.FStdout;
    EXPECT_EQ(LinesWith(Run.FStdout, Case.FVerdict).size(), 1u) << Run.FStdout;
  }
}

// A saved run is drawn again on the clock it was judged on, unless --clock says
// otherwise; the file names the clock.
TEST(CliClock, ASavedRunKeepsItsClock) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "WORK 4000\n");
  Dir.AddChild("bench_fmm.exe", "WORK 4000 40\n");
  const std::string Saved = (Dir.Path() / "run.json").string();
  const TChildRun Run =
      RunCli(Dir, {"--filter", "alpha,256x256", "--repeat", "4", "--clock", "wall", "--format", "json", "-o", Saved});
  ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
  const json Document = json::parse(ReadFile(Saved));
  EXPECT_EQ(Document.at("clock"), "wall");
  EXPECT_EQ(ComparisonOf(Document, "allocators").at("rule").at("clock"), "wall");
  EXPECT_EQ(Document.at("cells").at(0).at("runs").at(0).at("processor_samples").size(), 10u);
  const struct {
    std::vector<std::string> FOptions;
    const char* FVerdict;
  } Cases[] = {{{}, "| FastMM slower "}, {{"--clock", "cpu"}, "(wall clock "}};
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = {"--from", Saved};
    Arguments.insert(Arguments.end(), Case.FOptions.begin(), Case.FOptions.end());
    const TChildRun Redrawn = RunCli(Dir, Arguments);
    EXPECT_EQ(Redrawn.FExitCode, 0) << Redrawn.FStderr;
    EXPECT_EQ(LinesWith(Redrawn.FStdout, Case.FVerdict).size(), 1u) << Redrawn.FStdout;
  }
}

}  // namespace
