// What the console runner says about outside text (file names, option values) is shown,
// never obeyed by the terminal; and every option is checked before any child starts,
// the other build's and the saved programs' too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

namespace fs = std::filesystem;

// Control characters in a path or a value reach standard error as visible escapes.
TEST(Messages, OutsideTextIsShownNotObeyed) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "MATCH --version\nOUT fake 1\\n\nMATCH *\nLOG starts.log\nOUT 1.0000x1@2\\n\n");
  const std::string Saved = (Dir.Path() / "saved.json").string();
  ASSERT_EQ(RunCli(Dir, {"--format", "json", "-o", Saved, "--cpu-pin", "none"}).FExitCode, 0);
  fs::remove(Dir.Path() / "starts.log");
  const std::string Path = Dir.Path().string();
  const std::string Title = "\x1b]0;owned\a";
  const std::string Shown = "\\x1b]0;owned\\x07";
  const struct {
    std::vector<std::string> FArguments;
    std::vector<std::string> FSaid;
  } Cases[] = {
      {{"-o", Path + "/" + Title + "/r.json"},
       {"test_qvx_cli: cannot write '" + Path + "/" + Shown + "/r.json': no directory '" + Path + "/" + Shown + "'"}},
      {{"--export-csv", Path + "/" + Title + "/r.csv"},
       {"test_qvx_cli: cannot write '" + Path + "/" + Shown + "/r.csv': no directory '" + Path + "/" + Shown + "'"}},
      {{"--from", Saved, "--export-json", Saved + Title, "--export-csv", Saved + Title},
       {"test_qvx_cli: cannot write '" + Saved + Shown + "': it is named for two outputs"}},
      // A value the command line refuses is cut and its control bytes replaced.
      {{"--child-timeout", Title}, {"test_qvx_cli: --child-timeout '?]0;owned?': not a number of seconds above 0 and at most 86400 (a day)"}},
      {{"--cpu-pin", Title}, {"test_qvx_cli: --cpu-pin '?]0;owned?': not auto, none or a processor this program may use ("}},
      {{"--plan", Title}, {"test_qvx_cli: --plan: ?]0;owned? not in {fixed,full}"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[0]);
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    EXPECT_EQ(Result.FExitCode, 2);
    std::vector<std::string> Said = Lines(Result.FStderr);
    // The processors this program may use differ from machine to machine.
    if (Case.FArguments[0] == "--cpu-pin" && !Said.empty()) Said[0].erase(Said[0].rfind('(') + 1);
    EXPECT_EQ(Said, Case.FSaid);
    EXPECT_EQ(Result.FStderr.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir.Path() / "starts.log"));
  }
}

// A bad option or result file is refused before the other build's children are asked
// anything.
TEST(Messages, EverythingIsCheckedBeforeAnotherBuildIsAsked) {
  TFixtureDir Dir, Other;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) {
    Dir.AddChild(Child, "LOG starts.log\nOUT 1.0000x1@2\\n\n");
    Other.AddChild(Child, "LOG starts.log\nOUT fake 1\\n\n");
  }
  const std::string Missing = (Dir.Path() / "none" / "r.json").string();
  const struct {
    std::vector<std::string> FArguments;
    std::string FSaid;
  } Cases[] = {
      {{"--cpu-pin", "nowhere"}, "test_qvx_cli: --cpu-pin 'nowhere': not auto, none or a processor this program may use"},
      {{"-o", Missing}, "test_qvx_cli: cannot write '" + Missing + "': no directory '" + Dir.Path().string() + "/none'"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FArguments[0]);
    std::vector<std::string> Arguments = {"--against", Other.Path().string()};
    Arguments.insert(Arguments.end(), Case.FArguments.begin(), Case.FArguments.end());
    const TChildRun Result = RunCli(Dir, Arguments);
    EXPECT_EQ(Result.FExitCode, 2);
    ASSERT_FALSE(Lines(Result.FStderr).empty());
    EXPECT_EQ(Lines(Result.FStderr)[0].rfind(Case.FSaid, 0), 0u) << Result.FStderr;
    EXPECT_FALSE(fs::exists(Other.Path() / "starts.log"));
    EXPECT_FALSE(fs::exists(Dir.Path() / "starts.log"));
  }
}

}  // namespace
