// What the children start does not outlive the console runner's run: processes that
// leave the child's session are ended too, after a normal end, a deadline and an
// interrupt alike, and a child that is a shell script ends when the runner is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

// The lines after "Errors:", or none when the table has no error section.
std::vector<std::string> ErrorSection(const std::string& Table) {
  const std::vector<std::string> All = Lines(Table);
  for (std::size_t I = 0; I < All.size(); ++I)
    if (All[I] == "Errors:") return std::vector<std::string>(All.begin() + static_cast<std::ptrdiff_t>(I) + 1, All.end());
  return {};
}

// Ends what a failing case left, so that it does not outlive the test either.
void EndSurvivors(const TFixtureDir& Dir) {
  for (const int Pid : Dir.LiveProcesses()) ::kill(Pid, SIGKILL);
}

// The default Draw alpha 256x256 child starts copies of itself that leave its session
// (one holding the outputs, one detached from them), then ends, hangs or interrupts
// the runner; every other start prints a result.
TEST(Descendants, NoneSurvivesTheRun) {
  const std::string Who = "bench_std.exe /mode=alpha /size=256x256@2000: ";
  const struct {
    const char* FName;
    std::string FCommands;
    int FExitCode;
    std::string FFate;
  } Cases[] = {
      {"a normal end", "OUT 1x2@3\\n\n", 1, Who + "processes it left held its output open, ended"},
      {"a deadline", "SLEEP 60000\n", 1, Who + "no end after 0.5 s, ended"},
      {"an interrupt", "SIGNALPARENT 2\nSLEEP 60000\n", 128 + SIGINT, ""},
  };
  for (const char* Repeat : {"1", "3"}) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.FName) + ", --repeat " + Repeat);
      TFixtureDir Dir;
      Dir.AddChild("bench_std.exe", "MATCH sleeper\nSLEEP 60000\nEXIT 0\n"
                                    "MATCH /mode=alpha /size=256x256@2000\nSPAWNAWAY sleeper\nDETACH sleeper\n" +
                                        Case.FCommands + "MATCH *\nOUT 1x2@3\\n\n");
      Dir.AddChild("bench_fmm.exe", "OUT 1x2@3\\n\n");
      const TChildRun Result = RunCli(Dir, {"--repeat", Repeat, "--child-timeout", "0.5", "--cpu-pin", "none"});
      EXPECT_EQ(Result.FExitCode, Case.FExitCode);
      EXPECT_EQ(Dir.LiveProcesses(), std::vector<int>{});
      EndSurvivors(Dir);
      if (Case.FFate.empty()) {
        EXPECT_EQ(Result.FStdout, "");
        continue;
      }
      const std::vector<std::string> Errors = ErrorSection(Result.FStdout);
      EXPECT_EQ(Errors, std::vector<std::string>(static_cast<std::size_t>(std::stoi(Repeat)), Case.FFate));
    }
  }
}

// A shell script cannot ask for the parent-death signal itself; the runner sets it for
// every child, so killed without a word it still takes the script with it.
TEST(Descendants, AScriptChildEndsWithAKilledRunner) {
  TFixtureDir Dir;
  // The script says who it is, then waits on a FIFO that no one ever writes.
  const std::string Script = Dir.WriteFile("bench_std.exe", "#!/bin/sh\necho $$ > \"$0.pid\"\nread x < \"$0.fifo\"\n");
  std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
  ASSERT_EQ(::mkfifo((Script + ".fifo").c_str(), 0600), 0);
  const std::string Cli = (Dir.Path() / "test_qvx_cli").string();
  std::filesystem::copy_file(CLI_PATH, Cli);

  // The script, orphaned, comes to this process: its end can be waited for here.
  const int WasReaper = [] {
    int Flag = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &Flag);
    return Flag;
  }();
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  for (const int Fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&Actions, Fd, "/dev/null", O_RDWR, 0);
  char* Argv[] = {const_cast<char*>(Cli.c_str()), const_cast<char*>("--cpu-pin"), const_cast<char*>("none"), nullptr};
  char* Environment[] = {nullptr};
  pid_t Runner = 0;
  ASSERT_EQ(::posix_spawn(&Runner, Cli.c_str(), &Actions, nullptr, Argv, Environment), 0);
  posix_spawn_file_actions_destroy(&Actions);

  pid_t Shell = 0;
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Shell == 0 && std::chrono::steady_clock::now() < Until) {
    std::ifstream Said(Script + ".pid");
    std::string Text;
    if (std::getline(Said, Text) && !Text.empty() && Said.good()) Shell = std::stoi(Text);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(Runner, SIGKILL);
  int Status = 0;
  ASSERT_EQ(::waitpid(Runner, &Status, 0), Runner);
  ASSERT_GT(Shell, 0) << "the script did not start";

  pid_t Ended = 0;
  while (Ended == 0 && std::chrono::steady_clock::now() < Until) {
    Ended = ::waitpid(Shell, &Status, WNOHANG);
    if (Ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Ended, Shell) << "the script outlived its runner";
  if (Ended == Shell) {
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL);
  } else {
    ::kill(Shell, SIGKILL);
    ::waitpid(Shell, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, WasReaper);
}

}  // namespace
