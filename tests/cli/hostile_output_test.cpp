// What children print that must not pass in silence or reach the terminal as commands:
// missing results and checksums, unreadable samples, odd seconds texts, control
// characters and bytes that are not UTF-8; and saved runs that cannot serve.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

using nlohmann::json;

const char* const Good = "OUT 1x2@3\\nchecksum 0000000a\\n\n";

// Each case: the scripts of the two children, the exit status, and a text that the
// runner's output must hold (error lines are the table's, on standard output; the
// rest goes to standard error).
TEST(HostileChildren, NothingIsLostInSilence) {
  const struct {
    const char* FName;
    std::string FStd, FFmm;
    int FStatus;
    std::string FStderr;
  } Cases[] = {
      {"nothing printed, exit 0", Good, "", 1, "bench_fmm.exe /mode=draw /size=256x256@2000: printed no result"},
      {"a zero byte first", Good, "OUT \\0 1x2@3\\n\n", 1, "bench_fmm.exe /mode=draw /size=256x256@2000: printed no result"},
      {"no checksum on one side", Good, "OUT 1x2@3\\n\n", 1,
       "bench_fmm.exe /mode=draw /size=256x256@2000: no checksum line; the pictures of Draw (copy) 256x256 were not compared"},
      {"a malformed checksum on one side", Good, "OUT 1x2@3\\nchecksum zz\\n\n", 1, "no checksum line"},
      {"samples with inf", Good, "OUT 1x2@3\\nchecksum 0000000a\\nsamples 2 1 inf\\n\n", 1,
       "bench_fmm.exe /mode=draw /size=256x256@2000: malformed samples line \"samples 2 1 inf\""},
      {"samples with a negative value", Good, "OUT 1x2@3\\nchecksum 0000000a\\nsamples 1 -1\\n\n", 1,
       "malformed samples line \"samples 1 -1\""},
      {"seconds with an exponent", Good, "OUT 1e308x2@3\\nchecksum 0000000a\\n\n", 0,
       "The seconds text \"1e308\" of bench_fmm.exe /mode=draw /size=256x256@2000 was read as 1308.0000: only its "
       "digits and its first decimal mark count"},
      {"a negative seconds text", Good, "OUT -5.0x2@3\\nchecksum 0000000a\\n\n", 0, "was read as 5.0000"},
      {"both sides without checksums", "OUT 1x2@3\\n\n", "OUT 1x2@3\\n\n", 0, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", Case.FStd);
    Dir.AddChild("bench_fmm.exe", Case.FFmm);
    const TChildRun Result = RunCli(Dir, {"--cpu-pin", "none"});
    EXPECT_EQ(Result.FExitCode, Case.FStatus) << Result.FStderr;
    EXPECT_NE((Result.FStdout + Result.FStderr).find(Case.FStderr), std::string::npos) << Result.FStderr;
  }
}

// Control characters from a child reach standard output and standard error as visible
// escapes; the JSON export replaces bytes that are not UTF-8 instead of failing.
TEST(HostileChildren, ControlCharactersAndBrokenUtf8) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\x1b[31m\\nchecksum 0000000a\\n\nERR \\x1b]0;owned\\x07 \\xff\\xfe\\n\n");
  Dir.AddChild("bench_fmm.exe", Good);
  const TChildRun Table = RunCli(Dir, {"--cpu-pin", "none"});
  EXPECT_EQ(Table.FExitCode, 1);
  for (const std::string* Output : {&Table.FStdout, &Table.FStderr})
    EXPECT_EQ(Output->find('\x1b'), std::string::npos) << *Output;
  EXPECT_NE(Table.FStdout.find("\\x1b]0;owned\\x07"), std::string::npos) << Table.FStdout;

  const TChildRun Json = RunCli(Dir, {"--cpu-pin", "none", "--format", "json"});
  EXPECT_EQ(Json.FExitCode, 1) << Json.FStderr;
  const json Document = json::parse(Json.FStdout);
  EXPECT_EQ(Document["errors"][0], "\x1b]0;owned\x07 \xEF\xBF\xBD\xEF\xBF\xBD");
  for (const char* Format : {"markdown", "csv", "html"}) {
    const TChildRun Other = RunCli(Dir, {"--cpu-pin", "none", "--format", Format});
    EXPECT_EQ(Other.FExitCode, 1) << Format;
    EXPECT_EQ(Other.FStdout.find('\xff'), std::string::npos) << Format;
  }
}

// A child's ESC, BEL and C1 controls (encoded in UTF-8, and as bare bytes) in every
// format on standard output, and drawn again from a saved run: shown, never obeyed.
TEST(HostileChildren, TerminalCommandsShownInEveryFormat) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", std::string(Good) + "ERR a\\x1b[2Jb\\x07c\\xc2\\x9bd\\xc2\\x9de\\x9bf\\n\n");
  Dir.AddChild("bench_fmm.exe", Good);
  const std::string Shown = "a\\x1b[2Jb\\x07c\\u009bd\\u009de\\x9bf";
  const std::string FromSaved = "a\\x1b[2Jb\\x07c\\u009bd\\u009de\xEF\xBF\xBD" "f";
  const std::string Saved = (Dir.Path() / "run.json").string();
  const TChildRun Run = RunCli(Dir, {"--cpu-pin", "none", "--export-json", Saved});
  EXPECT_EQ(Run.FExitCode, 1) << Run.FStderr;
  const struct {
    std::vector<std::string> FArguments;
    std::string FShown;
  } Cases[] = {
      {{"--cpu-pin", "none"}, "\n" + Shown + "\n"},
      {{"--cpu-pin", "none", "--format", "markdown"}, "\n" + Shown + "\n"},
      {{"--cpu-pin", "none", "--format", "html"}, "a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\xEF\xBF\xBD" "f"},
      {{"--cpu-pin", "none", "--format", "json"}, "\"a\\u001b[2Jb\\u0007c\\u009bd\\u009de\xEF\xBF\xBD" "f\""},
      // The saved file holds U+FFFD for the bare byte, as JSON must.
      {{"--from", Saved}, "\n" + FromSaved + "\n"},
      {{"--from", Saved, "--format", "markdown"}, "\n" + FromSaved + "\n"},
      {{"--from", Saved, "--format", "csv"}, ""},
  };
  for (const auto& Case : Cases) {
    const TChildRun Result = RunCli(Dir, Case.FArguments);
    const std::string Name = Case.FArguments[0] + " " + Case.FArguments.back();
    EXPECT_EQ(Result.FExitCode, 1) << Name << "\n" << Result.FStderr;
    EXPECT_NE(Result.FStdout.find(Case.FShown), std::string::npos) << Name << "\n" << Result.FStdout;
    for (const std::string* Output : {&Result.FStdout, &Result.FStderr})
      EXPECT_EQ(Output->find_first_of(std::string("\x1b\x07\x9b\x9d")), std::string::npos) << Name << "\n" << *Output;
  }
  // The table saved to a file is shown as the one on standard output.
  const std::string Table = (Dir.Path() / "table.txt").string();
  EXPECT_EQ(RunCli(Dir, {"--from", Saved, "--output", Table}).FExitCode, 1);
  std::ifstream File(Table);
  const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  EXPECT_NE(Text.find("\n" + FromSaved + "\n"), std::string::npos) << Text;
}

// An interrupt while the run asks the programs for their versions ends it as any
// interrupt does: the signal's status and no file.
TEST(HostileChildren, InterruptWhileVersionsAreRead) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, "MATCH --version\nSLEEP 5000\nMATCH *\nOUT 1x2@3\\nchecksum 0000000a\\n\n");
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  std::filesystem::copy_file(CLI_PATH, Cli);
  const std::string Output = (Dir.Path() / "out.json").string();
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    ::execl(Cli.c_str(), Cli.c_str(), "--format", "json", "--output", Output.c_str(), "--cpu-pin", "none",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(1500000);
  ::kill(Pid, SIGINT);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 128 + SIGINT) << Status;
  EXPECT_FALSE(std::filesystem::exists(Output));
}

// A saved run whose figures no run can have is refused before any child starts.
TEST(HostileBaselines, ImpossibleFiguresAreRefused) {
  const std::string Head =
      "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": 1, \"cells\": "
      "[{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": 1, \"height\": 1, \"count\": 1, \"runs\": [";
  const struct {
    const char* FName;
    std::string FRuns;
    const char* FMessage;
  } Cases[] = {
      {"a number beyond any double", "{\"seconds\": 1e999}",
       "cells[0].runs[0].seconds is 1e999, not a number a double can hold"},
      {"zero seconds", "{\"seconds\": 0}", "cells[0].runs[0].seconds is 0, not a time a run can take"},
      {"negative seconds", "{\"seconds\": -1.5}", "cells[0].runs[0].seconds is -1.5, not a time a run can take"},
      {"a zero sample", "{\"seconds\": 1, \"samples\": [1, 0]}", "cells[0].runs[0].samples holds 0, not a time"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFixtureDir Dir;
    Dir.AddChild("bench_std.exe", "LOG starts.log\n" + std::string(Good));
    Dir.WriteFile("base.json", Head + Case.FRuns + "]}]}");
    const TChildRun Result = RunCli(Dir, {"--compare", (Dir.Path() / "base.json").string()});
    EXPECT_EQ(Result.FExitCode, 2) << Result.FStderr;
    EXPECT_NE(Result.FStderr.find(Case.FMessage), std::string::npos) << Result.FStderr;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
  }
}

}  // namespace
