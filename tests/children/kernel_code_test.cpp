// A kernel's fingerprint follows its code, not its place: three builds of a small
// program (tests/fixtures/code_fixture.cpp), as it is, moved by unused code linked
// ahead of the kernel, and with the kernel changed; and the real children report the
// kernel of the mode they ran.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bench_protocol.h"
#include "child_run.h"

namespace {

TKernelCode CodeOf(const char* Program) {
  const TChildRun Run = RunChild(Program, {});
  EXPECT_EQ(Run.FExitCode, 0) << Program << ": " << Run.FStderr;
  const std::optional<TKernelCode> Code = ParseCodeLine(Run.FStdout.substr(0, Run.FStdout.find('\n')));
  EXPECT_TRUE(Code) << Program << " printed " << Run.FStdout;
  return Code.value_or(TKernelCode{});
}

TEST(KernelCode, TheFingerprintFollowsTheCodeNotItsPlace) {
  const TKernelCode Plain = CodeOf(QVX_TEST_CODE_PLAIN);
  const TKernelCode Moved = CodeOf(QVX_TEST_CODE_MOVED);
  const TKernelCode Changed = CodeOf(QVX_TEST_CODE_CHANGED);
  // The move is real: the kernel starts elsewhere, so every address filled into it
  // (the library call, the table) differs too.
  EXPECT_NE(Plain.FStart, Moved.FStart);
  EXPECT_EQ(Plain.FFingerprint, Moved.FFingerprint);
  EXPECT_EQ(Plain.FBytes, Moved.FBytes);
  EXPECT_NE(Plain.FFingerprint, Changed.FFingerprint);
}

// Each mode's start reports its own kernel; the modes of one family differ.
TEST(KernelCode, TheChildrenReportTheKernelOfTheirMode) {
  std::optional<TKernelCode> Fill, Blend;
  for (const char* Mode : {"fillmmx", "alpha"}) {
    const TChildRun Run = RunChild(QVX_TEST_BENCH_STD, {std::string("/mode=") + Mode, "/size=8x8@2"});
    ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
    std::optional<TKernelCode> Code;
    std::size_t Begin = 0;
    for (int Line = 0; Line < 5; ++Line) {
      const std::size_t End = Run.FStdout.find('\n', Begin);
      if (Line == 4) Code = ParseCodeLine(Run.FStdout.substr(Begin, End - Begin));
      Begin = End + 1;
    }
    ASSERT_TRUE(Code) << Run.FStdout;
    (std::string(Mode) == "fillmmx" ? Fill : Blend) = Code;
  }
  EXPECT_NE(Fill->FStart, Blend->FStart);
  EXPECT_NE(Fill->FFingerprint, Blend->FFingerprint);
}

}  // namespace
