// bench_std.exe and bench_fmm.exe as the launcher sees them: started with an empty
// environment, judged by their outputs and exit status.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

// Starts the two built benchmark programs through RunChild and judges their outputs and exit
// status. The first tests cover arguments, version and help; the result test parses the output
// with ParseResultOutput, checks the figures against each other and compares the checksums of both
// programs. The last tests, on the allocator in use and on running out of memory, are built only
// without sanitizers.
const std::string StdPath = QVX_TEST_BENCH_STD;
const std::string FmmPath = QVX_TEST_BENCH_FMM;

struct TResultOutput {
  double FSeconds = 0;
  double FBps = 0;
  double FFillRate = 0;
  std::string FChecksum;
};

// Reads Text up to Stop: digits, ".", exactly Decimals digits; Pos moves past Stop.
bool ReadFixed(const std::string& Text, size_t& Pos, int Decimals, char Stop, double& Value) {
  // For "1.2500x" with 4 decimals and stop "x", the first loop ends at the point, the second reads
  // 2500, and the text from Start to the "x" becomes 1.25.
  const size_t Start = Pos;
  while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') ++Pos;
  // At least one digit must precede the point. The bounds check comes before the increment, so Pos
  // is never used past the end.
  if (Pos == Start || Pos >= Text.size() || Text[Pos++] != '.') return false;
  for (int I = 0; I < Decimals; ++I, ++Pos)
    if (Pos >= Text.size() || Text[Pos] < '0' || Text[Pos] > '9') return false;
  // The stop has to follow at once, so a fifth decimal fails here. On failure Pos may have moved
  // but Value is untouched.
  if (Pos >= Text.size() || Text[Pos] != Stop) return false;
  Value = std::stod(Text.substr(Start, Pos - Start));
  ++Pos;
  return true;
}

// The whole standard output: "S x B @ F" without spaces, S with 4 decimals, B and F
// with 1, then "checksum " and 8 lower-case hexadecimal digits; nothing else.
bool ParseResultOutput(const std::string& Text, TResultOutput& Result) {
  size_t Pos = 0;
  // The three calls share Pos and the conditions run from left to right, so each field starts just
  // behind the stop of the one before.
  if (!ReadFixed(Text, Pos, 4, 'x', Result.FSeconds) || !ReadFixed(Text, Pos, 1, '@', Result.FBps) ||
      !ReadFixed(Text, Pos, 1, '\n', Result.FFillRate))
    return false;
  const std::string Rest = Text.substr(Pos);
  // 18 is 9 characters for "checksum ", 8 digits and the line break. Checking the length first
  // rules out any text after the checksum.
  if (Rest.size() != 18 || Rest.rfind("checksum ", 0) != 0 || Rest.back() != '\n') return false;
  Result.FChecksum = Rest.substr(9, 8);
  return Result.FChecksum.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(ChildArguments, ErrorsNameTheProblem) {
  const struct {
    std::vector<std::string> FArgs;
    const char* FError;
  } Cases[] = {
      {{}, "missing /mode="},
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
  };
  // The table also fixes which problem is reported first: with no arguments it is the missing
  // mode, not the missing size. Numbers too large for any integer type must still be quoted as
  // typed.
  for (const auto& Case : Cases) {
    const TChildRun Run = RunChild(StdPath, Case.FArgs);
    std::string Joined;
    // The brackets keep an empty argument or one with blanks visible in the message.
    for (const std::string& Arg : Case.FArgs) Joined += " [" + Arg + "]";
    EXPECT_EQ(Run.FStderr, std::string("bench_std.exe: ") + Case.FError + "\n") << Joined;
    EXPECT_EQ(Run.FStdout, "") << Joined;
    // Wrong arguments end with status 2, apart from the 1 of a run that fails for lack of memory.
    EXPECT_EQ(Run.FExitCode, 2) << Joined;
  }
  // The other program names itself.
  EXPECT_EQ(RunChild(FmmPath, {"/mode=draw"}).FStderr, "bench_fmm.exe: missing /size=\n");
}

TEST(ChildArguments, VersionNamesTheAllocator) {
  const TChildRun Std = RunChild(StdPath, {"--version"});
  // The expected version is asked of the C library this test runs on, so the child has to use the
  // same one.
  EXPECT_EQ(Std.FStdout, std::string("bench_std.exe 1.0.0 (allocator: glibc malloc ") +
                             gnu_get_libc_version() + ")\n");
  EXPECT_EQ(Std.FExitCode, 0);
  const TChildRun Fmm = RunChild(FmmPath, {"--version"});
  // The number holds one decimal digit each for minor and patch: 212 would give "2.1.2".
  const int V = MI_MALLOC_VERSION;
  EXPECT_EQ(Fmm.FStdout, "bench_fmm.exe 1.0.0 (allocator: mimalloc " + std::to_string(V / 100) +
                             "." + std::to_string(V / 10 % 10) + "." + std::to_string(V % 10) +
                             ")\n");
  EXPECT_EQ(Fmm.FStderr, "");
  EXPECT_EQ(Fmm.FExitCode, 0);
}

TEST(ChildArguments, HelpGoesToStandardOutput) {
  const TChildRun Run = RunChild(FmmPath, {"--help"});
  EXPECT_EQ(Run.FStdout.rfind("Usage: bench_fmm.exe /mode=MODE /size=WxH@N\n", 0), 0u) << Run.FStdout;
  EXPECT_EQ(Run.FStderr, "");
  EXPECT_EQ(Run.FExitCode, 0);
}

// The result line in the form the launcher splits, its figures consistent with each
// other within their rounding, and the same checksum from both allocators.
TEST(ChildResult, LineFormAndChecksumAgree) {
  const struct {
    int FWidth, FHeight, FCount;
  } Sizes[] = {{67, 5, 300}, {1, 1, 1}, {16384, 1, 2}};
  // The AVX2 modes are left out, since a processor without that instruction set could not run
  // them.
  for (const char* Mode : {"draw", "alpha", "alphammx", "fillmmx", "fillsse", "alphasse2"}) {
    for (const auto& Size : Sizes) {
      const std::vector<std::string> Args = {
          std::string("/mode=") + Mode, "/size=" + std::to_string(Size.FWidth) + "x" +
                                            std::to_string(Size.FHeight) + "@" +
                                            std::to_string(Size.FCount)};
      std::string Checksums[2];
      int Index = 0;
      // The standard program comes first, so index 0 is its checksum and index 1 the fast
      // program's. A failed ASSERT leaves the test, so both are filled when they are compared.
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
        // For 67x5 this is 335 pixels: the rounding of B then adds only 335 * 0.05 / 1e6, about
        // 0.00002, to the 0.05 allowed for F itself.
        const double Pixels = double(Size.FWidth) * Size.FHeight;
        // F = W*H*B/1e6, allowing for B's and F's own half-unit rounding.
        EXPECT_NEAR(Fill, Pixels * Bps / 1e6, Pixels * 0.05 / 1e6 + 0.05) << Where;
        // S = N/B, allowing for S's rounding to 4 decimals.
        EXPECT_NEAR(Seconds, Size.FCount / Bps, 0.00005 + 1e-9 * Size.FCount) << Where;
        Checksums[Index++] = Out.FChecksum;
      }
      // Drawing must not depend on where the memory came from, so the two programs have to agree
      // for the same mode and size.
      EXPECT_EQ(Checksums[0], Checksums[1]) << Mode << " " << Args[1];
    }
  }
}

#ifndef QVX_TEST_SANITIZED
// The sanitizer's allocator takes the place of every other one and needs a large
// address space, so the checks below only make sense in ordinary builds.

TEST(ChildAllocator, FastProgramAllocatesThroughMimalloc) {
  // Both programs are asked, so an answer that is the same everywhere would fail one of the two
  // checks.
  EXPECT_EQ(RunChild(FmmPath, {"--allocator"}).FStdout, "mimalloc\n");
  EXPECT_EQ(RunChild(StdPath, {"--allocator"}).FStdout, "platform\n");
}

TEST(ChildFailures, OutOfMemoryIsReportedWithoutResult) {
  // A 1 GiB frame under a 400 MB address-space limit.
  for (const std::string& Path : {StdPath, FmmPath}) {
    // The shell sets the limit and then replaces itself with the program, so outputs and status
    // are the program's own. Path arrives as $0 and the remaining arguments as "$@", quoted so
    // that blanks in them survive.
    const TChildRun Run = RunChild("/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", Path,
                                               "/mode=fillsse", "/size=16384x16384@1"});
    EXPECT_EQ(Run.FStderr, "out of memory\n") << Path;
    // No partial result line may appear, or a launcher could take it for a measurement.
    EXPECT_EQ(Run.FStdout, "") << Path;
    EXPECT_EQ(Run.FExitCode, 1) << Path;
  }
}
#endif

}  // namespace
