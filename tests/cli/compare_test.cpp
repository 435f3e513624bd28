// The console runner's result files and comparisons with a saved result: files written
// whole or not at all, no file from a run that did not finish, a baseline read back and
// compared, unusable baselines, and the HTML page it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"
#include "output_file.h"

namespace {

using nlohmann::json;

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::stringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}

// The console runner leaves no output file when the run ends early, by an unreadable
// result or by a signal.
TEST(Export, NoOutputFileFromARunThatDidNotFinish) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT zzx1@2\\n\n");
  const std::string Output = (Dir.Path() / "out.json").string();
  EXPECT_EQ(RunCli(Dir, {"--format", "json", "--output", Output}).FExitCode, 3);

  Dir.AddChild("bench_std.exe", "SLEEP 5000\n");
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    ::execl(Cli.c_str(), Cli.c_str(), "--format", "json", "--output", Output.c_str(), "--cpu-pin", "none",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(300000);
  ::kill(Pid, SIGTERM);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  EXPECT_FALSE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    EXPECT_EQ(Entry.path().filename().string().find("out.json"), std::string::npos) << Entry.path();
}

// Fixture children whose figures and samples stay the same from run to run.
void AddSteadyChildren(const TFixtureDir& Dir) {
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "LOG starts.log\nOUT 0.5x1@2\\nchecksum 0000000a\\nsamples 4 0.48 0.5 0.5 0.52\\n\n");
}

TEST(Baseline, RoundTripsAndAHalvedBaselineIsARegression) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);

  for (const char* Format : {"table", "json"}) {
    const TChildRun Same = RunCli(Dir, {"--compare", Saved, "--format", Format, "--cpu-pin", "none"});
    EXPECT_EQ(Same.FExitCode, 0) << Format << Same.FStderr;
    if (std::string(Format) == "json") {
      const json Result = json::parse(Same.FStdout);
      // The tool's version is the build's.
      EXPECT_EQ(Result["tool"]["version"], QVX_TEST_VERSION);
      ASSERT_EQ(Result["baseline"]["cells"].size(), 16u);
      for (const json& Cell : Result["baseline"]["cells"]) EXPECT_EQ(Cell["verdict"], "no clear difference");
    }
  }

  // The saved times halved: this run is twice as slow everywhere.
  json Halved = json::parse(ReadFile(Saved));
  for (json& Cell : Halved["cells"])
    for (json& Run : Cell["runs"]) {
      Run["seconds"] = Run["seconds"].get<double>() / 2;
      for (json& Sample : Run["samples"]) Sample = Sample.get<double>() / 2;
    }
  std::ofstream(Dir.Path() / "halved.json") << Halved.dump();
  const TChildRun Slower = RunCli(Dir, {"--compare", (Dir.Path() / "halved.json").string(), "--format", "csv",
                                        "--cpu-pin", "none"});
  EXPECT_EQ(Slower.FExitCode, 4) << Slower.FStderr;
  EXPECT_NE(Slower.FStdout.find(",2.0000,"), std::string::npos) << Slower.FStdout;
  EXPECT_NE(Slower.FStdout.find(",slower\r\n"), std::string::npos);
  EXPECT_EQ(Slower.FStdout.find("no clear difference"), std::string::npos);
}

TEST(Baseline, UnusableBaselinesStartNoChild) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const struct {
    const char* FName;
    const char* FContent;  // null: no file at all
    const char* FMessage;
  } Cases[] = {
      {"missing.json", nullptr, "cannot read it: No such file or directory"},
      {"text.json", "table, not JSON", "not JSON"},
      {"array.json", "[1, 2]", "not a result file (no JSON object)"},
      {"unversioned.json", "{\"cells\": []}", "not a result file (no schema_version)"},
      {"future.json", "{\"schema_version\": 9}", "schema_version 9 is unknown; this version reads 1"},
      {"nocells.json", "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1}",
       "lacks root.cells or it has the wrong type"},
      {"badrun.json",
       "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, \"cells\": "
       "[{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": 1, \"height\": 1, \"count\": 1, \"runs\": "
       "[{\"seconds\": \"fast\"}]}]}",
       "lacks cells[0].runs[0].seconds or it has the wrong type"},
  };
  for (const auto& Case : Cases) {
    const std::string Path = (Dir.Path() / Case.FName).string();
    if (Case.FContent != nullptr) Dir.WriteFile(Case.FName, Case.FContent);
    const TChildRun Result = RunCli(Dir, {"--compare", Path});
    EXPECT_EQ(Result.FExitCode, 2) << Case.FName;
    EXPECT_EQ(Result.FStdout, "") << Case.FName;
    EXPECT_EQ(Result.FStderr.rfind("test_qvx_cli: baseline '" + Path + "': " + Case.FMessage, 0), 0u)
        << Result.FStderr;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// The console runner's page holds the plain table it would print and the charts.
TEST(Export, HtmlPageFromTheConsoleRunner) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const TChildRun Table = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2"});
  const TChildRun Page = RunCli(Dir, {"--cpu-pin", "none", "--repeat", "2", "--format", "html"});
  ASSERT_EQ(Page.FExitCode, 0) << Page.FStderr;
  EXPECT_EQ(Page.FStdout.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(Page.FStdout.find("<svg"), std::string::npos);
  // The table's lines, which hold no character the page must escape here.
  for (const std::string& Line : Lines(Table.FStdout)) {
    if (Line.find_first_of("<>&\"'") != std::string::npos) continue;
    EXPECT_NE(Page.FStdout.find(Line), std::string::npos) << Line;
  }
}

// One run writes every export beside its table; each file is what that format alone
// would print, and a saved run draws the same again without starting a child.
TEST(Export, EveryFormatFromOneRunAndFromTheSavedRun) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const auto File = [&](const std::string& Name) { return (Dir.Path() / Name).string(); };
  const TChildRun Run =
      RunCli(Dir, {"--cpu-pin", "none", "--export-json", File("a.json"), "--export-csv", File("a.csv"),
                   "--export-markdown", File("a.md"), "--export-html", File("a.html"), "--export-json",
                   File("b.json")});
  ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "starts.log"));
  EXPECT_EQ(ReadFile(File("a.json")), ReadFile(File("b.json")));
  const struct {
    const char* FFormat;
    const char* FFile;
  } Formats[] = {{"table", nullptr}, {"json", "a.json"}, {"csv", "a.csv"}, {"markdown", "a.md"}, {"html", "a.html"}};
  std::filesystem::remove(Dir.Path() / "starts.log");
  for (const auto& Format : Formats) {
    const TChildRun Saved = RunCli(Dir, {"--from", File("a.json"), "--format", Format.FFormat});
    EXPECT_EQ(Saved.FExitCode, 0) << Format.FFormat << Saved.FStderr;
    EXPECT_EQ(Saved.FStdout, Format.FFile == nullptr ? Run.FStdout : ReadFile(File(Format.FFile))) << Format.FFormat;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// Files that could not be written are named before any child starts.
TEST(Export, UnwritableTargetsStartNoChild) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "--output", Saved, "--cpu-pin", "none"}).FExitCode, 0);
  std::filesystem::remove(Dir.Path() / "starts.log");
  const std::string Twice = (Dir.Path() / "twice.csv").string();
  const struct {
    std::vector<std::string> FArguments;
    std::string FMessage;
  } Cases[] = {
      {{"--export-csv", (Dir.Path() / "none" / "r.csv").string()}, "no directory '"},
      {{"--export-html", Dir.Path().string()}, "it names a directory"},
      {{"--compare", Saved, "--export-json", Saved}, "it is the baseline this run is compared with"},
      {{"--compare", Saved, "--output", (Dir.Path() / "." / "saved.json").string()},
       "it is the baseline this run is compared with"},
      {{"--export-csv", Twice, "--export-markdown", Twice}, "it is named for two outputs"},
  };
  for (const auto& Case : Cases) {
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    EXPECT_EQ(Result.FExitCode, 2) << Case.FMessage;
    const std::vector<std::string> Own = Said(Result.FStderr);
    ASSERT_EQ(Own.size(), 1u) << Result.FStderr;
    EXPECT_EQ(Own[0].rfind("test_qvx_cli: cannot write '", 0), 0u) << Own[0];
    EXPECT_NE(Own[0].find(Case.FMessage), std::string::npos) << Own[0];
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
}

// A saved run that cannot be read: one line, status 2.
TEST(Export, UnreadableSavedRunIsAUsageError) {
  TFixtureDir Dir;
  Dir.WriteFile("old.json", "{\"schema_version\": 0}");
  const TChildRun Result = RunCli(Dir, {"--from", (Dir.Path() / "old.json").string()});
  EXPECT_EQ(Result.FExitCode, 2);
  EXPECT_EQ(Result.FStdout, "");
  EXPECT_EQ(Lines(Result.FStderr).size(), 1u) << Result.FStderr;
}

}  // namespace
