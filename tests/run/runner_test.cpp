// Tests of the child runner against real child processes (fake_child), and of the
// line splitting it relies on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture_dir.h"
#include "interrupt_watch.h"
#include "process_runner.h"

namespace {

using TLines = std::vector<std::string>;

int OpenDescriptorCount() {
  int Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
  return Count;
}

bool HasChildren() {
  siginfo_t Info{};
  return ::waitid(P_ALL, 0, &Info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

// Script text that makes fake_child write exactly Bytes to stdout.
std::string OutCommand(const std::string& Bytes) {
  std::string Line = "OUT ";
  for (const char C : Bytes) {
    switch (C) {
      case '\r': Line += "\\r"; break;
      case '\n': Line += "\\n"; break;
      case '\0': Line += "\\0"; break;
      case '\\': Line += "\\\\"; break;
      default: Line += C; break;
    }
  }
  return Line + "\n";
}

class RunnerTest : public ::testing::Test {
protected:
  // Runs Program with lists that hold stale lines, so a list that is not replaced shows.
  void Run(const std::string& Program, const std::vector<std::string>& Arguments = {},
           const std::optional<TChildLimits>& Limits = std::nullopt) {
    FOutput.Clear();
    FOutput.Add("stale output");
    FErrors.Clear();
    FErrors.Add("stale error");
    if (Limits) FOutcome = RunChild(TChildCommand{Program, Arguments}, FOutput, FErrors, *Limits);
    else RunAndCapture(TChildCommand{Program, Arguments}, FOutput, FErrors);
  }

  TFixtureDir FDir;
  TStringList FOutput;
  TStringList FErrors;
  TChildOutcome FOutcome;
};

const TLines Stale = {"stale output"};
const TLines StaleErrors = {"stale error"};

TEST(ChildCommandTest, CommandLineQuotesOnlyTheProgram) {
  struct TCase {
    TChildCommand FCommand;
    std::string FExpected;
  };
  const TCase Cases[] = {
      {{"/opt/b/bench_std.exe", {"/mode=draw", "/size=256x256@2000"}},
       "\"/opt/b/bench_std.exe\" /mode=draw /size=256x256@2000"},
      {{"/opt/my dir/bench_fmm.exe", {}}, "\"/opt/my dir/bench_fmm.exe\""},
      {{"x", {"a b", ""}}, "\"x\" a b "},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Case.FCommand.CommandLine(), Case.FExpected);
}

struct TSplitCase {
  const char* FName;
  std::string FBytes;
  TLines FLines;
};

const TSplitCase SplitCases[] = {
    {"CR LF", "1.25x3000@450\r\ndone\r\n", {"1.25x3000@450", "done"}},
    {"lone LF", "a\nb\n", {"a", "b"}},
    {"lone CR", "a\rb\r", {"a", "b"}},
    {"LF CR", "a\n\rb", {"a", "", "b"}},
    {"CR CR", "a\r\rb", {"a", "", "b"}},
    {"no final break", "a\r\nb", {"a", "b"}},
    {"no break at all", "1x2@3", {"1x2@3"}},
    {"only a break", "\r\n", {""}},
    {"empty lines kept", "\n\n", {"", ""}},
    {"no bytes", "", {}},
    {"zero byte ends the text", std::string("a\0b\nc", 5), {"a"}},
    {"leading zero byte", std::string("\0a", 2), {}},
    {"8-bit bytes unchanged", "\xe9t\xe9\t \n", {"\xe9t\xe9\t "}},
};

TEST(LoadFromBytesTest, SplitsLinesByTheBreakRules) {
  for (const TSplitCase& Case : SplitCases) {
    SCOPED_TRACE(Case.FName);
    TStringList List;
    List.Add("old");
    List.LoadFromBytes(Case.FBytes);
    EXPECT_EQ(List.Lines(), Case.FLines);
  }
}

// The lines are kept while they hold at most the bound, each its length and the
// string object (32 bytes here) that holds it; the rest is only counted.
TEST(LoadFromBytesTest, KeepsTheFirstLinesWithinAMemoryBound) {
  constexpr std::size_t Str = sizeof(std::string);
  const struct {
    const char* FName;
    std::string FBytes;
    std::size_t FBound;
    TLines FLines;
    std::size_t FLeftOut;
  } Cases[] = {
      {"all fit exactly", "a\nb\n", 2 * (1 + Str), {"a", "b"}, 0},
      {"one byte short", "a\nb\n", 2 * (1 + Str) - 1, {"a"}, 1},
      {"nothing fits", "a\nb\n", 0, {}, 2},
      {"a flood of breaks", std::string(1000, '\n'), 10 * Str, TLines(10, ""), 990},
      {"no skipping past a line too long", "long line\na\n", Str + 1, {}, 2},
      {"zero byte ends the text", std::string("a\0b\nc", 5), 1000, {"a"}, 0},
      {"no bytes", "", 0, {}, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TStringList List;
    List.Add("old");
    EXPECT_EQ(List.LoadFromBytes(Case.FBytes, Case.FBound), Case.FLeftOut);
    EXPECT_EQ(List.Lines(), Case.FLines);
  }
}

TEST_F(RunnerTest, SplitsChildOutputByTheBreakRules) {
  for (const TSplitCase& Case : SplitCases) {
    SCOPED_TRACE(Case.FName);
    const std::string Program = FDir.AddChild("bench_std.exe", OutCommand(Case.FBytes));
    Run(Program);
    EXPECT_EQ(FOutput.Lines(), Case.FLines);
    EXPECT_EQ(FErrors.Lines(), TLines{});
  }
}

TEST_F(RunnerTest, EachStreamGoesToItsOwnList) {
  struct TCase {
    const char* FName;
    std::string FScript;
    TLines FOutput;
    TLines FErrors;
  };
  const TCase Cases[] = {
      {"result line only", "OUT 1.25x3000@450\\r\\ndone\\r\\n\n", {"1.25x3000@450", "done"}, {}},
      {"errors only", "ERR bad mode\\r\\nbad size\n", {}, {"bad mode", "bad size"}},
      {"interleaved", "OUT a\\n\nERR b\\n\nOUT c\\n\nERR d\n", {"a", "c"}, {"b", "d"}},
      {"exit code not read", "OUT 1x2@3\\n\nERR failed\\n\nEXIT 3\nOUT never\n", {"1x2@3"}, {"failed"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    Run(FDir.AddChild("bench_std.exe", Case.FScript));
    EXPECT_EQ(FOutput.Lines(), Case.FOutput);
    EXPECT_EQ(FErrors.Lines(), Case.FErrors);
  }
}

TEST_F(RunnerTest, FailedStartLeavesListsAndDescriptorsAsTheyWere) {
  FDir.WriteFile("plain.txt", "OUT x\n");
  const std::string NotExecutable = FDir.WriteFile("no_rights.exe", "");
  std::filesystem::permissions(NotExecutable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string NoFormat = FDir.WriteFile("no_format.exe", "just text, no program\n");
  std::filesystem::permissions(NoFormat, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(FDir.Path() / "folder.exe");

  const std::string Programs[] = {
      (FDir.Path() / "missing.exe").string(),
      (FDir.Path() / "missing_dir" / "bench_std.exe").string(),
      NotExecutable,
      NoFormat,
      (FDir.Path() / "folder.exe").string(),
      "",
  };
  const int Before = OpenDescriptorCount();
  for (const std::string& Program : Programs) {
    SCOPED_TRACE(Program);
    Run(Program, {"/mode=draw"});
    EXPECT_EQ(FOutput.Lines(), Stale);
    EXPECT_EQ(FErrors.Lines(), StaleErrors);
    EXPECT_EQ(OpenDescriptorCount(), Before);
    EXPECT_FALSE(HasChildren());
  }
}

// With the descriptor table full, the pipes cannot be made: a failed start that must
// release whatever it did get.
TEST_F(RunnerTest, PipeFailureIsAFailedStart) {
  const std::string Program = FDir.AddChild("bench_std.exe", "OUT x\n");
  TStringList& Output = FOutput;
  TStringList& Errors = FErrors;
  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Saved), 0);
  for (const int FreeSlots : {0, 1, 2, 3}) {
    SCOPED_TRACE(FreeSlots);
    const TChildCommand Command{Program, {}};
    FOutput.Clear();
    FOutput.Add("stale output");
    FErrors.Clear();
    FErrors.Add("stale error");
    rlimit Tight = Saved;
    Tight.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount() + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Tight), 0);
    std::vector<int> Fillers;
    for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Fillers.push_back(Fd);
    for (int I = 0; I < FreeSlots; ++I) {
      ::close(Fillers.back());
      Fillers.pop_back();
    }

    // No member calls or member access on polymorphic objects here: the
    // sanitizer's check of them needs a descriptor of its own.
    RunAndCapture(Command, Output, Errors);
    std::vector<int> Refill;
    for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) Refill.push_back(Fd);
    const int Reopened = static_cast<int>(Refill.size());

    for (const int Fd : Refill) ::close(Fd);
    for (const int Fd : Fillers) ::close(Fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Saved), 0);
    EXPECT_EQ(FOutput.Lines(), Stale);
    EXPECT_EQ(FErrors.Lines(), StaleErrors);
    EXPECT_EQ(Reopened, FreeSlots) << "the call kept descriptors";
  }
}

// 10 MB on one pipe while the other is still open: reading one pipe to its end before
// the other would deadlock here.
TEST_F(RunnerTest, FloodOnOneStreamDoesNotBlockTheOther) {
  constexpr int Bytes = 10 * 1024 * 1024;
  constexpr int Lines = Bytes / 64;
  struct TCase {
    const char* FScript;
    const TStringList& FFlooded;
    const TStringList& FQuiet;
    char FFill;
  };
  const TCase Cases[] = {
      {"FLOODERR 10485760\nOUT done\\n\n", FErrors, FOutput, 'e'},
      {"FLOODOUT 10485760\nERR done\\n\n", FOutput, FErrors, 'o'},
  };
  // A bound above the flood: this is about draining, not about the bound.
  TChildLimits Roomy;
  Roomy.FMaxStreamBytes = 2 * Bytes;
  Roomy.FMaxListBytes = 4 * Bytes;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FScript);
    Run(FDir.AddChild("bench_std.exe", Case.FScript), {}, Roomy);
    ASSERT_EQ(Case.FFlooded.Count(), Lines);
    EXPECT_EQ(Case.FFlooded[0], std::string(63, Case.FFill));
    EXPECT_EQ(Case.FFlooded[Lines - 1], std::string(63, Case.FFill));
    EXPECT_EQ(Case.FQuiet.Lines(), TLines{"done"});
  }
}

TEST_F(RunnerTest, ChildGetsAnEmptyEnvironment) {
  ::setenv("QVX_RUNNER_TEST_MARKER", "1", 1);
  Run(FDir.AddChild("bench_std.exe", "OUT begin\\n\nENV\nOUT end\\n\n"));
  ::unsetenv("QVX_RUNNER_TEST_MARKER");
  EXPECT_EQ(FOutput.Lines(), (TLines{"begin", "end"}));
}

TEST_F(RunnerTest, ChildLeadsItsOwnSessionWithStdinAtEnd) {
  Run(FDir.AddChild("bench_std.exe", "SESSION\nSTDIN\n"));
  EXPECT_EQ(FOutput.Lines(), (TLines{"SESSION LEADER", "STDIN EOF"}));
}

TEST_F(RunnerTest, ChildInheritsOnlyTheStandardDescriptors) {
  const int Inheritable = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(Inheritable, 3);
  Run(FDir.AddChild("bench_std.exe", "FDS\n"));
  ::close(Inheritable);
  EXPECT_EQ(FOutput.Lines(), TLines{"FDS"});
}

// A launcher started without descriptors 0-2 gets pipe ends numbered 0-2; the child
// must still see /dev/null, its stdout pipe and its stderr pipe there.
TEST_F(RunnerTest, WorksWhenTheLauncherHasNoStandardDescriptors) {
  const std::string Program = FDir.AddChild("bench_std.exe", "STDIN\nOUT out\\n\nERR err\\n\nFDS\n");
  int Saved[3];
  for (int Fd = 0; Fd < 3; ++Fd) Saved[Fd] = ::fcntl(Fd, F_DUPFD_CLOEXEC, 10);
  for (int Fd = 0; Fd < 3; ++Fd) ::close(Fd);
  Run(Program);
  for (int Fd = 0; Fd < 3; ++Fd) {
    if (Saved[Fd] >= 0) ::dup2(Saved[Fd], Fd);
    else ::close(Fd);
  }
  for (const int Fd : Saved)
    if (Fd >= 0) ::close(Fd);
  EXPECT_EQ(FOutput.Lines(), (TLines{"STDIN EOF", "out", "FDS"}));
  EXPECT_EQ(FErrors.Lines(), TLines{"err"});
}

TEST_F(RunnerTest, ProgramPathAndArgumentsReachNoShell) {
  const std::string Dir = "a b\"c'd$HOME;e`f*g&h|i(j)<k>";
  const std::string Program = FDir.AddChild(Dir + "/bench_std.exe", "ARGS\n");
  // What a shell splitting the path at its first space would start.
  FDir.AddChild("a", "OUT wrong program\\n\n");
  const std::vector<std::string> Arguments = {
      "/mode=draw", "/size=256x256@2000", "two words", "\"quoted\"", "$HOME", ";echo injected",
      "`echo injected`", "$(echo injected)", "*", "", "'single'",
  };
  Run(Program, Arguments);
  TLines Expected = {Program};
  Expected.insert(Expected.end(), Arguments.begin(), Arguments.end());
  EXPECT_EQ(FOutput.Lines(), Expected);
  EXPECT_EQ(FErrors.Lines(), TLines{});
}

// Started and failed calls alike must give back every descriptor and reap every child.
TEST_F(RunnerTest, ManyCallsLeaveNoDescriptorOrZombie) {
  const std::string Program = FDir.AddChild("bench_std.exe", "OUT x\\r\\n\n");
  const std::string Missing = (FDir.Path() / "missing.exe").string();
  const int Before = OpenDescriptorCount();
  int Captured = 0;
  for (int Call = 0; Call < 1000; ++Call) {
    Run(Call % 2 == 0 ? Program : Missing);
    if (Call % 2 == 0 && FOutput.Lines() == TLines{"x"}) ++Captured;
  }
  EXPECT_EQ(Captured, 500);
  EXPECT_EQ(OpenDescriptorCount(), Before);
  EXPECT_FALSE(HasChildren());
}

// A megabyte of line breaks would be a million strings: each output's list holds at
// most its bound, counts what it left out, and the child is not ended for it.
TEST_F(RunnerTest, LineListsHoldAtMostTheirBound) {
  constexpr std::size_t Str = sizeof(std::string);
  const struct {
    const char* FName;
    std::string FScript;
    std::size_t FBound;
    std::size_t FOutputLines, FOutputLeftOut, FErrorLines, FErrorLeftOut;
  } Cases[] = {
      {"a megabyte of breaks on stderr", "OUT r\\n\nERRBREAKS 1048575\n", std::size_t{2} << 20, 1, 0,
       (std::size_t{2} << 20) / Str, 1048575 - (std::size_t{2} << 20) / Str},
      {"breaks on stdout after the result", "OUT r\\n\nOUTBREAKS 100000\n", 1000 * Str + 1 + Str, 1001, 99000, 0, 0},
      {"within the bound", "OUT r\\n\nERRBREAKS 10\n", 11 * Str + 1, 1, 0, 10, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TChildLimits Limits;
    Limits.FMaxListBytes = Case.FBound;
    Run(FDir.AddChild("bench_std.exe", Case.FScript), {}, Limits);
    EXPECT_FALSE(FOutcome.FOutputCut);
    EXPECT_EQ(FOutcome.FExitStatus, 0);
    EXPECT_EQ(FOutput.Count(), static_cast<int>(Case.FOutputLines));
    EXPECT_EQ(FOutcome.FOutputLinesLeftOut, Case.FOutputLeftOut);
    EXPECT_EQ(FErrors.Count(), static_cast<int>(Case.FErrorLines));
    EXPECT_EQ(FOutcome.FErrorLinesLeftOut, Case.FErrorLeftOut);
    EXPECT_EQ(FOutput[0], "r");
  }
}

// Short limits, so that the deadline and the graces pass quickly.
TChildLimits Quick() {
  TChildLimits Limits;
  Limits.FTimeoutSeconds = 2;
  Limits.FMaxStreamBytes = 4096;
  Limits.FGraceSeconds = 0.2;
  return Limits;
}

// The outcome record says how each child ended; the launcher's own endings are told
// apart from the child's, the bound keeps exactly its bytes, and nothing of the
// session is left.
TEST_F(RunnerTest, OutcomeTellsHowTheChildEnded) {
  struct TCase {
    const char* FName;
    std::string FScript;
    bool FExited;
    int FExitStatus;
    int FSignal;
    bool FTimedOut;
    bool FOutputCut;
    bool FDescendantsEnded;
    TLines FOutput;
  };
  const std::string Kept(4096, 'z');
  const TCase Cases[] = {
      {"ends well", "OUT r\n", true, 0, 0, false, false, false, {"r"}},
      {"exit status", "EXIT 7\n", true, 7, 0, false, false, false, {}},
      {"signal", "OUT r\\n\nKILL 11\n", false, 0, SIGSEGV, false, false, false, {"r"}},
      {"deadline", "OUT r\\n\nSLEEP 60000\n", false, 0, SIGTERM, true, false, false, {"r"}},
      {"deadline, SIGTERM ignored", "OUT r\\n\nIGNORE 15\nSLEEP 60000\n", false, 0, SIGKILL, true, false, false, {"r"}},
      {"bound on stdout", "FLOODRAW 100000000000\n", false, 0, SIGTERM, false, true, false, {Kept}},
      {"bound exactly met", "FLOODRAW 4096\n", true, 0, 0, false, false, false, {Kept}},
      {"bound on stderr", "OUT r\nFLOODERR 100000000000\n", false, 0, SIGTERM, false, true, false, {"r"}},
      {"grandchild holds the pipes", "MATCH grandchild\nSLEEP 60000\nMATCH *\nSPAWN grandchild\nOUT r\n", true, 0, 0,
       false, false, true, {"r"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    Run(FDir.AddChild("bench_std.exe", Case.FScript), {}, Quick());
    EXPECT_TRUE(FOutcome.FStarted);
    EXPECT_EQ(FOutcome.FExited, Case.FExited);
    EXPECT_EQ(FOutcome.FExitStatus, Case.FExitStatus);
    EXPECT_EQ(FOutcome.FSignal, Case.FSignal);
    EXPECT_EQ(FOutcome.FTimedOut, Case.FTimedOut);
    EXPECT_EQ(FOutcome.FOutputCut, Case.FOutputCut);
    EXPECT_EQ(FOutcome.FDescendantsEnded, Case.FDescendantsEnded);
    EXPECT_EQ(FOutput.Lines(), Case.FOutput);
    EXPECT_LE(FErrors.Count() * 64, 4096);
    EXPECT_EQ(FDir.LiveProcesses(), std::vector<int>{});
    EXPECT_FALSE(HasChildren());
  }
}

// Whatever the child starts is ended when the start is over, wherever it went: a
// session or a process group of its own, holding the outputs or not, generations
// deep. What the launcher ended is told; a process that ended by itself is reaped
// without a word.
TEST_F(RunnerTest, NothingTheChildStartedOutlivesTheStart) {
  struct TCase {
    const char* FName;
    std::string FScript;
    bool FTimedOut;
    bool FDescendantsEnded;
    int FLeftRunningEnded;
  };
  // The copies the child starts sleep, or exit at once when they are "quick".
  const std::string Copies = "MATCH quick\nEXIT 0\nMATCH second\nSLEEP 60000\nEXIT 0\n"
                             "MATCH first\nDETACH second\nSLEEP 60000\nEXIT 0\n"
                             "MATCH sleeper\nSLEEP 60000\nEXIT 0\nMATCH *\n";
  const TCase Cases[] = {
      {"its own session, holding the outputs", "SPAWNAWAY sleeper\nOUT r\\n\n", false, true, 0},
      {"its own process group, holding the outputs", "SPAWNGROUP sleeper\nOUT r\\n\n", false, true, 0},
      {"its own session, detached", "DETACH sleeper\nOUT r\\n\n", false, false, 1},
      {"two generations, detached", "DETACH first\nSLEEP 300\nOUT r\\n\n", false, false, 2},
      {"detached, the child past its deadline", "DETACH sleeper\nOUT r\\n\nSLEEP 60000\n", true, false, 1},
      {"detached, gone by itself", "DETACH quick\nSLEEP 300\nOUT r\\n\n", false, false, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    Run(FDir.AddChild("bench_std.exe", Copies + Case.FScript), {}, Quick());
    EXPECT_EQ(FOutcome.FTimedOut, Case.FTimedOut);
    EXPECT_EQ(FOutcome.FDescendantsEnded, Case.FDescendantsEnded);
    EXPECT_EQ(FOutcome.FLeftRunningEnded, Case.FLeftRunningEnded);
    EXPECT_EQ(FOutput.Lines(), TLines{"r"});
    EXPECT_EQ(FDir.LiveProcesses(), std::vector<int>{});
    EXPECT_FALSE(HasChildren());
  }
}

// An interrupt ends the running child's session, reaps it and is raised; one that came
// before the start keeps the child from starting at all.
TEST_F(RunnerTest, InterruptEndsTheChildAndIsRaised) {
  ASSERT_TRUE(WatchInterrupts());
  struct TCase {
    const char* FName;
    std::string FScript;
    int FRaiseBefore;
    int FExpected;
  };
  const TCase Cases[] = {
      {"while the child runs", "MATCH grandchild\nSLEEP 60000\nMATCH *\nSPAWN grandchild\nSIGNALPARENT 15\nSLEEP 60000\n",
       0, SIGTERM},
      {"before the start", "OUT started\n", SIGHUP, SIGHUP},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const std::string Program = FDir.AddChild("bench_std.exe", Case.FScript);
    if (Case.FRaiseBefore != 0) ::raise(Case.FRaiseBefore);
    int Caught = 0;
    try {
      Run(Program, {}, Quick());
    } catch (const TInterrupted& Interrupt) {
      Caught = Interrupt.FSignal;
    }
    EXPECT_EQ(Caught, Case.FExpected);
    EXPECT_EQ(FOutput.Lines(), Stale);
    EXPECT_EQ(FDir.LiveProcesses(), std::vector<int>{});
    EXPECT_FALSE(HasChildren());
    ClearInterrupt();
  }
}

}  // namespace
