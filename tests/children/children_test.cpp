// bench_std.exe and bench_fmm.exe as the launcher sees them: started with an empty
// environment, judged by their outputs and exit status.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <mimalloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>

#include "bench_protocol.h"
#include "child_run.h"

namespace {

const std::string StdPath = QVX_TEST_BENCH_STD;
const std::string FmmPath = QVX_TEST_BENCH_FMM;

struct TResultOutput {
  double FSeconds = 0;
  double FBps = 0;
  double FFillRate = 0;
  std::string FChecksum;
  std::vector<double> FSamples;
  std::vector<double> FCpuSamples;
};

// Reads Text up to Stop: digits, ".", exactly Decimals digits; Pos moves past Stop.
bool ReadFixed(const std::string& Text, size_t& Pos, int Decimals, char Stop, double& Value) {
  const size_t Start = Pos;
  while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') ++Pos;
  if (Pos == Start || Pos >= Text.size() || Text[Pos++] != '.') return false;
  for (int I = 0; I < Decimals; ++I, ++Pos)
    if (Pos >= Text.size() || Text[Pos] < '0' || Text[Pos] > '9') return false;
  if (Pos >= Text.size() || Text[Pos] != Stop) return false;
  Value = std::stod(Text.substr(Start, Pos - Start));
  ++Pos;
  return true;
}

// The whole standard output: "S x B @ F" without spaces, S with 4 decimals, B and F
// with 1, then "checksum " and 8 lower-case hexadecimal digits, then the samples line
// and the processor-time samples line, then the code line of the mode's kernel; nothing else.
bool ParseResultOutput(const std::string& Text, TResultOutput& Result) {
  size_t Pos = 0;
  if (!ReadFixed(Text, Pos, 4, 'x', Result.FSeconds) || !ReadFixed(Text, Pos, 1, '@', Result.FBps) ||
      !ReadFixed(Text, Pos, 1, '\n', Result.FFillRate))
    return false;
  const std::string Rest = Text.substr(Pos);
  if (Rest.size() < 19 || Rest.rfind("checksum ", 0) != 0 || Rest[17] != '\n' || Rest.back() != '\n')
    return false;
  Result.FChecksum = Rest.substr(9, 8);
  const std::string Lines = Rest.substr(18, Rest.size() - 19);
  const std::size_t Break = Lines.find('\n');
  const std::size_t Last = Break == std::string::npos ? Break : Lines.find('\n', Break + 1);
  if (Break == std::string::npos || Last == std::string::npos || Lines.find('\n', Last + 1) != std::string::npos)
    return false;
  const std::optional<std::vector<double>> Samples = ParseSamplesLine(Lines.substr(0, Break));
  const std::optional<std::vector<double>> CpuSamples =
      ParseSamplesLine(Lines.substr(Break + 1, Last - Break - 1), CpuSamplesLinePrefix);
  // The last line: the mode's kernel code.
  if (!Samples || !CpuSamples || !ParseCodeLine(Lines.substr(Last + 1))) return false;
  Result.FSamples = *Samples;
  Result.FCpuSamples = *CpuSamples;
  return Result.FChecksum.find_first_not_of("0123456789abcdef") == std::string::npos;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t Middle = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

TEST(ChildArguments, ErrorsNameTheProblem) {
  const struct {
    std::vector<std::string> FArgs;
    const char* FError;
  } Cases[] = {
      {{"/size=8x8@1"}, "missing /mode="},
      {{"/mode=draw"}, "missing /size="},
      {{"/mode=blit", "/size=8x8@1"},
       "unknown mode \"blit\" (expected draw, alpha, alphammx, fillmmx, fillsse, alphasse2, alphaavx2 or fillavx2)"},
      {{"/mode=Draw", "/size=8x8@1"},
       "unknown mode \"Draw\" (expected draw, alpha, alphammx, fillmmx, fillsse, alphasse2, alphaavx2 or fillavx2)"},
      {{"/mode=", "/size=8x8@1"},
       "unknown mode \"\" (expected draw, alpha, alphammx, fillmmx, fillsse, alphasse2, alphaavx2 or fillavx2)"},
      {{"/mode=draw", "/size=8x8@1", "/mode=draw"}, "/mode= given more than once"},
      {{"/size=8x8@1", "/mode=draw", "/size=8x8@1"}, "/size= given more than once"},
      {{"/mode=draw", "/size=8x8@1", "extra"}, "unknown argument \"extra\" (try --help)"},
      {{"/MODE=draw", "/size=8x8@1"}, "unknown argument \"/MODE=draw\" (try --help)"},
      {{"/mode=draw", "/size=8x8@1", ""}, "unknown argument \"\" (try --help)"},
      {{"--help", "/mode=draw"}, "--help takes no other argument"},
      {{"/mode=draw", "--version"}, "--version takes no other argument"},
      {{"-h", "/mode=draw", "/size=8x8@1"}, "-h takes no other argument"},
      {{"/mode=draw", "/size=8x8@1", "-H"}, "unknown argument \"-H\" (try --help)"},
      {{"/mode=draw", "/size=256x256"}, "malformed size \"256x256\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=256*256@2"}, "malformed size \"256*256@2\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=x1@1"}, "malformed size \"x1@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1x@1"}, "malformed size \"1x@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1x1@"}, "malformed size \"1x1@\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1@1x1"}, "malformed size \"1@1x1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=+1x1@1"}, "malformed size \"+1x1@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size= 1x1@1"}, "malformed size \" 1x1@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1x1@1 "}, "malformed size \"1x1@1 \" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1x2x3@4"}, "malformed size \"1x2x3@4\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1x1@1@1"}, "malformed size \"1x1@1@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=1e3x1@1"}, "malformed size \"1e3x1@1\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=0x1@1"}, "width 0 out of range 1..16384"},
      {{"/mode=draw", "/size=16385x1@1"}, "width 16385 out of range 1..16384"},
      {{"/mode=draw", "/size=99999999999999999999x1@1"},
       "width 99999999999999999999 out of range 1..16384"},
      {{"/mode=draw", "/size=1x0@1"}, "height 0 out of range 1..16384"},
      {{"/mode=draw", "/size=1x16385@1"}, "height 16385 out of range 1..16384"},
      {{"/mode=draw", "/size=1x1@0"}, "count 0 out of range 1..1000000000"},
      {{"/mode=draw", "/size=1x1@1000000001"}, "count 1000000001 out of range 1..1000000000"},
      // Control characters are shown escaped: the error stays one line.
      {{"/mode=dr\naw", "/size=8x8@1"},
       "unknown mode \"dr\\naw\" (expected draw, alpha, alphammx, fillmmx, fillsse, alphasse2, alphaavx2 or fillavx2)"},
      {{"/mode=draw", "/size=8x8@1\r\x01"},
       "malformed size \"8x8@1\\r\\x01\" (expected WxH@N, e.g. 256x256@2000)"},
      {{"/mode=draw", "/size=8x8@1", "a\tb\x7f\xc3\xa9"}, "unknown argument \"a\\tb\\x7f\xc3\xa9\" (try --help)"},
  };
  for (const auto& Case : Cases) {
    const TChildRun Run = RunChild(StdPath, Case.FArgs);
    std::string Joined;
    for (const std::string& Arg : Case.FArgs) Joined += " [" + Arg + "]";
    EXPECT_EQ(Run.FStderr, std::string("bench_std.exe: ") + Case.FError + "\n") << Joined;
    EXPECT_EQ(Run.FStdout, "") << Joined;
    EXPECT_EQ(Run.FExitCode, 2) << Joined;
  }
  // The other program names itself.
  EXPECT_EQ(RunChild(FmmPath, {"/mode=draw"}).FStderr, "bench_fmm.exe: missing /size=\n");
}

TEST(ChildArguments, VersionNamesTheAllocator) {
  const TChildRun Std = RunChild(StdPath, {"--version"});
  EXPECT_EQ(Std.FStdout, std::string("bench_std.exe " QVX_TEST_VERSION " (allocator: glibc malloc ") +
                             gnu_get_libc_version() + ")\n");
  EXPECT_EQ(Std.FExitCode, 0);
  const TChildRun Fmm = RunChild(FmmPath, {"--version"});
  const int V = MI_MALLOC_VERSION;
  EXPECT_EQ(Fmm.FStdout, "bench_fmm.exe " QVX_TEST_VERSION " (allocator: mimalloc " + std::to_string(V / 100) +
                             "." + std::to_string(V / 10 % 10) + "." + std::to_string(V % 10) +
                             ")\n");
  EXPECT_EQ(Fmm.FStderr, "");
  EXPECT_EQ(Fmm.FExitCode, 0);
}

TEST(ChildArguments, HelpGoesToStandardOutput) {
  const struct {
    const std::string& FPath;
    const char* FSwitch;
    const char* FUsage;
  } Cases[] = {
      {FmmPath, "--help", "Usage: bench_fmm.exe /mode=MODE /size=WxH@N\n"},
      {FmmPath, "-h", "Usage: bench_fmm.exe /mode=MODE /size=WxH@N\n"},
      {StdPath, "-h", "Usage: bench_std.exe /mode=MODE /size=WxH@N\n"},
  };
  const std::string LongHelp = RunChild(FmmPath, {"--help"}).FStdout;
  for (const auto& Case : Cases) {
    const TChildRun Run = RunChild(Case.FPath, {Case.FSwitch});
    EXPECT_EQ(Run.FStdout.rfind(Case.FUsage, 0), 0u) << Case.FSwitch << ": " << Run.FStdout;
    EXPECT_EQ(Run.FStderr, "") << Case.FSwitch;
    EXPECT_EQ(Run.FExitCode, 0) << Case.FSwitch;
  }
  // The short switch is the same request, not a text of its own.
  EXPECT_EQ(RunChild(FmmPath, {"-h"}).FStdout, LongHelp);
}

// Started with no argument at all, a child says how it is called and where to read
// more, on its error output, and fails as for any other usage error.
TEST(ChildArguments, BareCallShowsUsage) {
  for (const auto& [Path, Name] : {std::pair{StdPath, "bench_std.exe"}, std::pair{FmmPath, "bench_fmm.exe"}}) {
    const TChildRun Run = RunChild(Path, {});
    EXPECT_EQ(Run.FStderr, std::string("Usage: ") + Name + " /mode=MODE /size=WxH@N\nRun \"" + Name +
                               " --help\" for the modes and sizes.\n");
    EXPECT_EQ(Run.FStdout, "") << Name;
    EXPECT_EQ(Run.FExitCode, 2) << Name;
  }
}

// The result line in the form the launcher splits, its figures consistent with each
// other within their rounding, and the same checksum from both allocators.
TEST(ChildResult, LineFormAndChecksumAgree) {
  const struct {
    int FWidth, FHeight, FCount;
  } Sizes[] = {{67, 5, 300}, {1, 1, 1}, {16384, 1, 2}};
  for (const char* Mode : {"draw", "alpha", "alphammx", "fillmmx", "fillsse", "alphasse2"}) {
    for (const auto& Size : Sizes) {
      const std::vector<std::string> Args = {
          std::string("/mode=") + Mode, "/size=" + std::to_string(Size.FWidth) + "x" +
                                            std::to_string(Size.FHeight) + "@" +
                                            std::to_string(Size.FCount)};
      std::string Checksums[2];
      int Index = 0;
      for (const std::string& Path : {StdPath, FmmPath}) {
        const TChildRun Run = RunChild(Path, Args);
        const std::string Where = Path + " " + Args[0] + " " + Args[1];
        EXPECT_EQ(Run.FStderr, "") << Where;
        EXPECT_EQ(Run.FExitCode, 0) << Where;
        TResultOutput Out;
        ASSERT_TRUE(ParseResultOutput(Run.FStdout, Out)) << Where << ": " << Run.FStdout;
        const double Seconds = Out.FSeconds;
        const double Bps = Out.FBps;
        const double Fill = Out.FFillRate;
        const double Pixels = double(Size.FWidth) * Size.FHeight;
        // F = W*H*B/1e6, allowing for B's and F's own half-unit rounding.
        EXPECT_NEAR(Fill, Pixels * Bps / 1e6, Pixels * 0.05 / 1e6 + 0.05) << Where;
        // S = N/B, allowing for S's rounding to 4 decimals.
        EXPECT_NEAR(Seconds, Size.FCount / Bps, 0.00005 + 1e-9 * Size.FCount) << Where;
        // S is the median of the samples, one per batch of at most 20.
        EXPECT_EQ(Out.FSamples.size(), static_cast<size_t>(std::min(Size.FCount, 20))) << Where;
        EXPECT_NEAR(Seconds, Median(Out.FSamples), 0.00005 + 1e-12) << Where;
        // The same batches by the thread's processor time: as many, and in all no
        // longer than their wall time. (A single batch of a few microseconds may be: the
        // two clocks are read from different sources, some tens of microseconds apart.)
        ASSERT_EQ(Out.FCpuSamples.size(), Out.FSamples.size()) << Where;
        double Wall = 0.0, Cpu = 0.0;
        for (std::size_t I = 0; I < Out.FSamples.size(); ++I) {
          Wall += Out.FSamples[I];
          Cpu += Out.FCpuSamples[I];
        }
        EXPECT_LE(Cpu, Wall * 1.05 + 1e-3) << Where;
        Checksums[Index++] = Out.FChecksum;
      }
      EXPECT_EQ(Checksums[0], Checksums[1]) << Mode << " " << Args[1];
    }
  }
}

#ifndef QVX_TEST_SANITIZED
// The sanitizer's allocator takes the place of every other one and needs a large
// address space, so the checks below only make sense in ordinary builds.

TEST(ChildAllocator, FastProgramAllocatesThroughMimalloc) {
  EXPECT_EQ(RunChild(FmmPath, {"--allocator"}).FStdout, "mimalloc\n");
  EXPECT_EQ(RunChild(StdPath, {"--allocator"}).FStdout, "platform\n");
}

TEST(ChildFailures, OutOfMemoryIsReportedWithoutResult) {
  // A 1 GiB frame under a 400 MB address-space limit.
  for (const std::string& Path : {StdPath, FmmPath}) {
    const TChildRun Run = RunChild("/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", Path,
                                               "/mode=fillsse", "/size=16384x16384@1"});
    EXPECT_EQ(Run.FStderr, "out of memory\n") << Path;
    EXPECT_EQ(Run.FStdout, "") << Path;
    EXPECT_EQ(Run.FExitCode, 1) << Path;
  }
}
#endif

// The children end when their launcher is killed without a word. This process plays
// the launcher's parent: it reaps what the dead launcher leaves behind.
class ChildOfADeadLauncher : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Waits up to Seconds for Pid to end; kills it when it does not. True when it ended
  // by itself; Status then holds how.
  static bool EndsWithin(pid_t Pid, double Seconds, int& Status) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (std::chrono::steady_clock::now() < Until) {
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
    return false;
  }

  // User plus system clock ticks the process has used, or -1 once it is gone.
  static long CpuTicks(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text;
    if (!std::getline(Stat, Text)) return -1;
    std::istringstream Fields(Text.substr(Text.rfind(')') + 2));
    std::string Field;
    long Ticks = 0;
    for (int I = 3; I <= 15 && Fields >> Field; ++I)
      if (I >= 14) Ticks += std::stol(Field);
    return Ticks;
  }
};

// A launcher like the real one (the child in a session of its own, both outputs on
// pipes the launcher keeps) that tells the child's pid on Report and then waits to be
// killed.
pid_t ForkLauncher(const std::vector<std::string>& Arguments, int Report) {
  const pid_t Launcher = ::fork();
  if (Launcher != 0) return Launcher;
  int Out[2], Err[2];
  if (::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0) ::_exit(1);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> Argv = {const_cast<char*>(StdPath.c_str())};
  for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  char* NoEnvironment[] = {nullptr};
  pid_t Child = 0;
  if (::posix_spawn(&Child, StdPath.c_str(), &Actions, &Attributes, Argv.data(), NoEnvironment) != 0) ::_exit(1);
  if (::write(Report, &Child, sizeof Child) != static_cast<ssize_t>(sizeof Child)) ::_exit(1);
  for (;;) ::pause();
}

TEST_F(ChildOfADeadLauncher, EndsWithinASecondOrTwo) {
  const std::vector<std::string> Endless = {"/mode=alpha", "/size=1024x1024@1000000000"};
  // Killed once the child is well into its run, or at once, before the child may have
  // asked for the signal: both must end it.
  for (const bool WaitForTheRun : {true, false}) {
    SCOPED_TRACE(WaitForTheRun ? "killed during the run" : "killed at the start");
    int Report[2];
    ASSERT_EQ(::pipe2(Report, O_CLOEXEC), 0);
    const pid_t Launcher = ForkLauncher(Endless, Report[1]);
    ::close(Report[1]);
    pid_t Child = 0;
    const bool Told = ::read(Report[0], &Child, sizeof Child) == static_cast<ssize_t>(sizeof Child);
    ::close(Report[0]);
    if (Told && WaitForTheRun) {
      // Some CPU time used: the child is past its start and drawing.
      for (int Tries = 0; Tries < 1000 && CpuTicks(Child) >= 0 && CpuTicks(Child) < 3; ++Tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(Launcher, SIGKILL);
    ::waitpid(Launcher, nullptr, 0);
    ASSERT_TRUE(Told);
    int Status = 0;
    EXPECT_TRUE(EndsWithin(Child, 2.0, Status)) << "the child outlived its launcher";
    EXPECT_FALSE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
}

// Started with nobody left to read its output, a child does not run at all.
TEST_F(ChildOfADeadLauncher, NoReaderNoRun) {
  int Out[2];
  ASSERT_EQ(::pipe2(Out, O_CLOEXEC), 0);
  ::close(Out[0]);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  std::string Mode = "/mode=alpha", Size = "/size=1024x1024@1000000000";
  char* Argv[] = {const_cast<char*>(StdPath.c_str()), Mode.data(), Size.data(), nullptr};
  char* NoEnvironment[] = {nullptr};
  pid_t Child = 0;
  ASSERT_EQ(::posix_spawn(&Child, StdPath.c_str(), &Actions, nullptr, Argv, NoEnvironment), 0);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Out[1]);
  int Status = 0;
  EXPECT_TRUE(EndsWithin(Child, 2.0, Status));
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1) << Status;
}

}  // namespace
