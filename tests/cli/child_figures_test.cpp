// A child's figures checked where they come in: times no run can take, processor time
// one thread cannot spend, protocol lines out of place, twice or with other separators
// each give an error line naming the start and leave its figures out of the verdict;
// the file such a run writes reads back. A first line of megabytes is kept cut, with
// its note, and is no result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

using nlohmann::json;

// A child whose four lines hold together: seconds the median of the samples, processor
// time below the wall time and below what the system counts for a child.
const std::string GoodLines =
    "OUT 0.0050x200000.0@13107.2\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\n\n"
    "OUT cpu-samples 3 0.0049 0.005 0.0048\\n\n";

const char* const Caption = "bench_std.exe /mode=draw /size=256x256@2000: ";

TEST(ChildFigures, ImplausibleFiguresAreToldAndLeftOut) {
  const struct {
    const char* FName;
    std::string FDefault;
    // What the run's error line says after the start's caption; empty: nothing.
    std::string FSaid;
    int FStatus;
  } Cases[] = {
      {"processor samples of zero",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\ncpu-samples 3 0 0 0\\n\n",
       "its cpu-samples line holds 0, not a time a run can take; its figures are left out", 1},
      {"processor time ten times the wall time",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\ncpu-samples 3 0.05 0.051 0.049\\n\n",
       "its batch 1 took 0.05 s of processor time in 0.005 s, more than one thread can spend; its figures are left "
       "out",
       1},
      {"processor time the system did not count",
       "OUT 2.0000x1@1\\nchecksum 0000000a\\nsamples 3 2 2 2\\ncpu-samples 3 1.5 1.5 1.5\\n\n",
       "its cpu-samples line adds up to 1.5 s of processor time, more than the ", 1},
      {"seconds that are not the samples' median",
       "OUT 0.0500x1@1\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\n\n",
       "printed 0.0500 seconds, not the median of its samples line; its figures are left out", 1},
      {"processor samples of another count",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\ncpu-samples 2 0.004 0.004\\n\n",
       "its cpu-samples line has 2 values for the 3 of its samples line; its figures are left out", 1},
      {"cpu-samples before samples",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\ncpu-samples 3 0.004 0.004 0.004\\nsamples 3 0.005 0.0051 0.0049\\n\n",
       "its cpu-samples line is line 3, not line 4; its samples line is line 4, not line 3; its figures are left out",
       1},
      {"a second cpu-samples line",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\ncpu-samples 3 0.004 0.004 0.004\\n\n"
       "OUT cpu-samples 3 0.001 0.001 0.001\\n\n",
       "a second cpu-samples line (line 5); its figures are left out", 1},
      {"a tab after samples",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples\\t3 0.005 0.0051 0.0049\\n\n",
       "malformed samples line \"samples\t3 0.005 0.0051 0.0049\"; its figures are left out", 1},
      {"a carriage return inside the samples line",
       "OUT 0.0050x1@1\\nchecksum 0000000a\\nsamples 3 0.005\\r0.0051 0.0049\\n\n",
       "malformed samples line \"samples 3 0.005\"; its figures are left out", 1},
      {"lines ended by CR LF read as lines",
       "OUT 0.0050x1@1\\r\\nchecksum 0000000a\\r\\nsamples 3 0.005 0.0051 0.0049\\r\\n\n"
       "OUT cpu-samples 3 0.0049 0.005 0.0048\\r\\n\n",
       "", 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", Case.FDefault);
    Dir.AddChild("bench_fmm.exe", GoodLines);
    const std::string File = (Dir.Path() / "p.json").string();
    const TChildRun Run = RunCli(Dir, {"--repeat", "3", "--filter", "draw,256x256", "--cpu-pin", "none", "--format",
                                       "json", "-o", File});
    EXPECT_EQ(Run.FExitCode, Case.FStatus) << Run.FStderr;
    const json Document = json::parse(std::ifstream(File));
    const json& Errors = Document["errors"];
    if (Case.FSaid.empty()) {
      EXPECT_TRUE(Errors.empty()) << Errors.dump();
    } else {
      ASSERT_FALSE(Errors.empty());
      EXPECT_EQ(Errors[0].get<std::string>().substr(0, std::string(Caption).size() + Case.FSaid.size()),
                Caption + Case.FSaid);
      // Every start of Default was left out: no figure stands for it, and the processor
      // clock is not said to have fallen back for want of processor time.
      for (const json& Start : Document["cells"][0]["runs"]) EXPECT_TRUE(Start["seconds"].is_null());
      EXPECT_EQ(Document.dump().find("as a child printed no processor time"), std::string::npos);
    }
    // What the run wrote, the reader reads.
    const TChildRun Back = RunCli(Dir, {"--from", File});
    EXPECT_EQ(Back.FExitCode, Case.FStatus) << Back.FStderr;
    EXPECT_EQ(Said(Back.FStderr), std::vector<std::string>{}) << Back.FStderr;
  }
}

// A first line of 900 KB is kept in the output cut to its longest line with the note
// that says so, and is no result: no figure is taken from it.
TEST(ChildFigures, AHugeFirstLineIsKeptCutAndIsNoResult) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@\nFLOODRAW 900000\nOUT \\nchecksum 0000000a\\n\n");
  Dir.AddChild("bench_fmm.exe", GoodLines);
  const std::string File = (Dir.Path() / "p.json").string();
  const TChildRun Run = RunCli(Dir, {"--filter", "draw,256x256", "--cpu-pin", "none", "--format", "json", "-o", File});
  EXPECT_EQ(Run.FExitCode, 1) << Run.FStderr;
  const json Document = json::parse(std::ifstream(File));
  const json& Start = Document["cells"][0]["runs"][0];
  ASSERT_FALSE(Start["output"].empty());
  const std::string First = Start["output"][0];
  EXPECT_EQ(First.substr(0, 8), "1x2@zzzz");
  EXPECT_EQ(First.substr(First.size() - 27), " [cut: 900004 bytes in all]");
  EXPECT_FALSE(Start["result"].get<bool>());
  EXPECT_EQ(Start["fillrate_text"], "");
  EXPECT_EQ(RunCli(Dir, {"--from", File}).FExitCode, 1);
}

}  // namespace
