// The detection on the processor this runs on, checked against the kernel's view.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cpu_info.h"

namespace {

// The first "flags" line of /proc/cpuinfo as a set of words; empty when there is none.
std::set<std::string> KernelCPUFlags() {
  std::ifstream File("/proc/cpuinfo");
  std::string Line;
  while (std::getline(File, Line)) {
    if (Line.rfind("flags", 0) != 0) continue;
    const auto Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    std::istringstream Words(Line.substr(Colon + 1));
    std::set<std::string> Flags;
    for (std::string Word; Words >> Word;) Flags.insert(Word);
    return Flags;
  }
  return {};
}

TEST(CPUHardware, RecordAgreesWithTheKernelOnPassedThroughFlags) {
  const std::set<std::string> Flags = KernelCPUFlags();
  if (Flags.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";

  TQVXCPUInfo Info;
  Info.Detect();
  const QVX_CPU_INFO& R = Info.FInfo;
  // Only flags the kernel reports unfiltered; it hides some that CPUID shows.
  const std::pair<const char*, bool> Checks[] = {
      {"fpu", R.HasFPU},       {"tsc", R.HasTSC},         {"msr", R.HasMSR},       {"cx8", R.HasCX8},
      {"cmov", R.HasCMOV},     {"fxsr", R.HasFXSR},       {"mmx", R.HasMMX},       {"sse", R.HasSSE},
      {"sse2", R.HasSSE2},     {"pni", R.HasSSE3},        {"ssse3", R.HasSSSE3},   {"sse4_1", R.HasSSE41},
      {"sse4_2", R.HasSSE42},  {"popcnt", R.HasPOPCNT},   {"cx16", R.HasCX16},     {"lm", R.Has64Bit},
      // The kernel lists AVX2 only when it also saves the YMM registers.
      {"avx2", R.HasAVX2},
  };
  for (const auto& [Name, Detected] : Checks) EXPECT_EQ(Detected, Flags.count(Name) == 1) << Name;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(CPUHardware, ProbesAnswerOnX86) {
  EXPECT_TRUE(CPUIDSupported());
  EXPECT_TRUE(FPUPresent());
  // Asking twice flips the ID bit back and forth; both times it must be seen to move.
  EXPECT_TRUE(CPUIDSupported());

  TCPUIDRegs Regs;
  ExecuteCPUID(0, Regs);
  EXPECT_GE(Regs.EAX, 1u);
  TQVXCPUInfo Info;
  Info.Detect();
  EXPECT_NE(Info.FVendor, 0) << "a vendor from the table";
  EXPECT_NE(Info.FSignature, 0u);
  EXPECT_TRUE(Info.FInfo.HasFPU);
}
#endif

}  // namespace
