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

// A result file's name turned into a link to a baseline's file (or to any file) while
// the run goes on is not written through: the name must still lead where it led when
// it was checked. One line, status 1, and the file linked to is left as it was.
TEST(ResultTargets, AResultNameReplacedDuringTheRunIsNotWrittenThrough) {
  const struct {
    const char* FName;
    bool FExisted;
    std::string FCommand;
    std::string FWhy;
  } Cases[] = {
      {"a link to a baseline's file put in its place", true, "SYMLINK", "it was replaced while the run went on"},
      {"a hard link to a baseline's file put in its place", true, "HARDLINK", "it was replaced while the run went on"},
      {"a link to a baseline's file where there was none", false, "SYMLINK", "it appeared while the run went on"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir, Data;
    const fs::path Kept = Data.Path() / "test_qvx" / "baselines" / "kept";
    fs::create_directories(Kept);
    const std::string KeptRun = (Kept / "run.json").string();
    std::ofstream(KeptRun) << "{}";
    const std::string Out = (Dir.Path() / "out.json").string();
    if (Case.FExisted) std::ofstream(Out) << "old";
    Dir.AddChild("bench_std.exe", "MATCH --version\nOUT fake 1\\n\nMATCH /mode=alpha /size=800\n" + Case.FCommand + " " +
                                      KeptRun + " " + Out + "\nOUT 1.0000x1@2\\n\nMATCH *\nOUT 1.0000x1@2\\n\n");
    Dir.AddChild("bench_fmm.exe", "MATCH --version\nOUT fake 1\\n\nMATCH *\nOUT 1.0000x1@2\\n\n");
    const TChildRun Result =
        RunCli(Dir, {"--format", "json", "-o", Out, "--cpu-pin", "none"}, {"XDG_DATA_HOME=" + Data.Path().string()});
    EXPECT_EQ(Result.FExitCode, 1) << Result.FStderr;
    EXPECT_EQ(Said(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: cannot write '" + Out + "': " + Case.FWhy +
                                       "; nothing was written to it"});
    EXPECT_EQ(ReadFile(KeptRun), "{}");
  }
}

// The runner under a file size limit (prlimit), as `ulimit -f` sets one.
TChildRun RunCliWithFileSizeLimit(const TFixtureDir& Dir, long Bytes, std::vector<std::string> Arguments,
                                  const std::vector<std::string>& Environment) {
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  fs::copy_file(CLI_PATH, Cli, fs::copy_options::overwrite_existing);
  Arguments.insert(Arguments.begin(), {"--fsize=" + std::to_string(Bytes), Cli, "--cpu-pin", "none"});
  return RunChild("/usr/bin/prlimit", Arguments, TStdout::Pipe, Environment);
}

// A write past the file size limit is a write error as a full disk is: one line,
// status 1, and nothing half-written left, neither a result file nor a baseline's
// temporary directory. A baseline's limit lets the children's copies be made and the
// run's figures not be written.
TEST(ResultTargets, AFileSizeLimitIsAWriteError) {
  // Empty lines after each result make the run's JSON larger than a child program.
  const std::string Script = "MATCH --version\nOUT fake 1\\n\nMATCH *\nOUT 1.0000x1@2\\n\nOUTBREAKS 100000\n";
  const long Program = static_cast<long>(fs::file_size(FAKE_CHILD_PATH));
  const struct {
    const char* FName;
    long FLimit;
    std::vector<std::string> FArguments;
    std::string FSaid;
  } Cases[] = {
      {"a result file", 8192, {"--format", "json", "-o", "@/keep.json"},
       "test_qvx_cli: cannot write '@/keep.json': File too large"},
      {"a baseline", Program + 8192, {"--save-baseline", "big"},
       "test_qvx_cli: --save-baseline 'big': nothing saved: run.json: File too large"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
#ifdef QVX_TEST_SANITIZED
    // The sanitizer's fixture program is larger than any run's figures: a limit that
    // lets its copies be made lets the figures be written too.
    if (Case.FLimit > 8192) continue;
#endif
    TFixtureDir Dir, Data;
    Dir.AddChild("bench_std.exe", Script);
    Dir.AddChild("bench_fmm.exe", Script);
    const auto Placed = [&](std::string Text) {
      if (const std::size_t At = Text.find('@'); At != std::string::npos) Text.replace(At, 1, Dir.Path().string());
      return Text;
    };
    std::vector<std::string> Arguments;
    for (const std::string& Argument : Case.FArguments) Arguments.push_back(Placed(Argument));
    const TChildRun Result =
        RunCliWithFileSizeLimit(Dir, Case.FLimit, Arguments, {"XDG_DATA_HOME=" + Data.Path().string()});
    EXPECT_EQ(Result.FExitCode, 1) << Result.FStderr;
    EXPECT_EQ(Said(Result.FStderr), std::vector<std::string>{Placed(Case.FSaid)});
    std::vector<std::string> Left;
    for (const auto& Entry : fs::directory_iterator(Dir.Path()))
      if (Entry.path().extension() != ".exe" && Entry.path().extension() != ".script" &&
          Entry.path().filename() != "test_qvx_cli")
        Left.push_back(Entry.path().filename().string());
    EXPECT_EQ(Left, std::vector<std::string>{});
    std::vector<std::string> Saved;
    std::error_code None;
    for (const auto& Entry : fs::directory_iterator(Data.Path() / "test_qvx" / "baselines", None))
      Saved.push_back(Entry.path().filename().string());
    EXPECT_EQ(Saved, std::vector<std::string>{});
  }
}

}  // namespace
