// Result files are never the files a run reads: the saved run drawn with --from, the
// file compared with, any file of the saved baselines, or another result target, each
// compared as the file a path leads to, through links, dangling ones included. A run
// that would write over one is refused in one line, status 2, before any child starts,
// and the file is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ResultTargets, AResultIsNeverWrittenOverWhatIsRead) {
  TFixtureDir Dir, Data;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "MATCH --version\nOUT fake 1\\n\nMATCH *\nLOG starts.log\nOUT 1.0000x1@2\\n\n");
  const std::vector<std::string> Environment = {"XDG_DATA_HOME=" + Data.Path().string()};
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "-o", Saved, "--cpu-pin", "none"}, Environment).FExitCode, 0);
  fs::remove(Dir.Path() / "starts.log");
  const fs::path Kept = Data.Path() / "test_qvx" / "baselines" / "kept";
  fs::create_directories(Kept);
  const std::string KeptRun = (Kept / "run.json").string();
  std::ofstream(KeptRun) << "{}";
  const std::string Path = Dir.Path().string();
  // Links: to the saved run, dangling to a new target, a chain of two dangling to it,
  // a hard link to a baseline's file.
  fs::create_symlink(Saved, Dir.Path() / "to-saved");
  fs::create_symlink("new.json", Dir.Path() / "dangling");
  fs::create_symlink("dangling", Dir.Path() / "chain");
  fs::create_symlink(Kept, Dir.Path() / "kept-dir");
  fs::create_hard_link(KeptRun, Dir.Path() / "hard.json");
  const std::string Drawn = "it is the saved run these results are drawn from";
  const std::string Baseline = "it is a file of a saved baseline";
  const std::string Twice = "it is named for two outputs";
  const struct {
    std::vector<std::string> FArguments;
    std::string FTarget;
    std::string FWhy;
  } Cases[] = {
      {{"--from", Saved, "-o", Saved}, Saved, Drawn},
      {{"--from", Saved, "--export-csv", Path + "/to-saved"}, Path + "/to-saved", Drawn},
      {{"--from", Path + "/to-saved", "--export-json", Path + "/./saved.json"}, Path + "/./saved.json", Drawn},
      {{"-o", KeptRun}, KeptRun, Baseline},
      {{"--export-csv", Kept.string() + "/new.csv"}, Kept.string() + "/new.csv", Baseline},
      {{"--export-csv", Path + "/kept-dir/run.json"}, Path + "/kept-dir/run.json", Baseline},
      {{"--from", Saved, "--export-markdown", Path + "/hard.json"}, Path + "/hard.json", Baseline},
      // The exports are checked in the formats' order: CSV before JSON.
      {{"--export-json", Path + "/new.json", "--export-csv", Path + "/dangling"}, Path + "/new.json", Twice},
      {{"--export-json", Path + "/new.json", "--export-html", Path + "/chain"}, Path + "/chain", Twice},
      {{"-o", Path + "/chain", "--export-json", Path + "/new.json"}, Path + "/new.json", Twice},
  };
  const std::string SavedBefore = ReadFile(Saved);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FTarget + ": " + Case.FWhy);
    std::vector<std::string> Arguments = Case.FArguments;
    Arguments.insert(Arguments.end(), {"--cpu-pin", "none"});
    if (Arguments[0] == "--from") Arguments.resize(Arguments.size() - 2);
    const TChildRun Result = RunCli(Dir, Arguments, Environment);
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Result.FStdout, "");
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: cannot write '" + Case.FTarget + "': " + Case.FWhy});
    EXPECT_FALSE(fs::exists(Dir.Path() / "starts.log"));
    EXPECT_FALSE(fs::exists(Dir.Path() / "new.json"));
    EXPECT_EQ(ReadFile(Saved), SavedBefore);
    EXPECT_EQ(ReadFile(KeptRun), "{}");
  }
}

}  // namespace
