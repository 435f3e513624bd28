// The processor listing's exact text, from a scripted processor.
#include <gtest/gtest.h>

#include "cpu_fake_cpuid.h"
#include "cpu_report.h"

namespace {

TEST(CPUReport, LinesOfADetectedProcessor) {
  TFakeCPUID Processor("GenuineIntel", 2, 0x80000006u);
  Processor.Set(1, {0x000306C3, 0, (1u << 0) | (1u << 23), (1u << 0) | (1u << 23) | (1u << 25)});
  Processor.Set(2, {0x29302C01, 0, 0, 0});
  Processor.Set(0x80000001u, {0, 0, 0, 1u << 29}).Set(0x80000006u, {0, 0, 0x01006040, 0});
  const auto Info = DetectOn(Processor);

  const std::vector<std::string> Expected = {
      "Processor: Some CPU @ 3.00GHz",
      "Vendor: GenuineIntel (4)",
      "Family: 6, Model: 12, Signature: 0x000306C3",
      "Caches: L1 code 32 KB, L1 data 32 KB, L2 256 KB, L3 4096 KB",
      "Extensions: MMX, SSE, SSE3, EM64T",
      "Features: FPU, POPCNT",
      "Vector sets: none",
  };
  EXPECT_EQ(CPUReportLines(*Info, "Some CPU @ 3.00GHz"), Expected);
}

TEST(CPUReport, LinesOfAnUnrecognisedProcessorWithoutCPUID) {
  TFakeCPUID Processor(false);
  const auto Info = DetectOn(Processor);
  const std::vector<std::string> Expected = {
      "Processor: unknow",
      "Vendor: unknown (0)",
      "Family: 0, Model: 0, Signature: 0x00000000",
      "Caches: L1 code 0 KB, L1 data 0 KB, L2 0 KB, L3 0 KB",
      "Extensions: ",
      "Features: ",
      "Vector sets: none",
  };
  EXPECT_EQ(CPUReportLines(*Info, "unknow"), Expected);
}

// Each set is listed only when the kernels of that width can run: SSE2 needs SSE as
// well, AVX the saved YMM state, AVX2 the flag that already includes it.
TEST(CPUReport, VectorSetsListWhatTheKernelsCanUse) {
  const struct {
    bool FSSE, FSSE2, FAVX, FYMMState, FAVX2;
    const char* FList;
  } Cases[] = {
      {false, false, false, false, false, "none"},
      {true, false, false, false, false, "none"},
      {false, true, false, false, false, "none"},
      {true, true, false, false, false, "SSE2"},
      {true, true, true, false, false, "SSE2"},
      {true, true, false, true, false, "SSE2"},
      {true, true, true, true, false, "SSE2, AVX"},
      {true, true, true, true, true, "SSE2, AVX, AVX2"},
  };
  for (const auto& Case : Cases) {
    QVX_CPU_INFO Info;
    Info.HasSSE = Case.FSSE;
    Info.HasSSE2 = Case.FSSE2;
    Info.HasAVX = Case.FAVX;
    Info.HasYMMState = Case.FYMMState;
    Info.HasAVX2 = Case.FAVX2;
    EXPECT_EQ(VectorSetList(Info), Case.FList);
  }
}

TEST(CPUReport, VendorTextsComeFromTheTableWithTheirStoredLength) {
  const std::pair<int, std::string> Cases[] = {
      {0, "unknown"}, {1, "AuthenticAMD"}, {8, "UMC "}, {9, "Geode by NSC"}, {10, "SiS"}, {11, "unknown"}};
  for (const auto& [Vendor, Text] : Cases) EXPECT_EQ(CPUVendorText(static_cast<uint8_t>(Vendor)), Text) << Vendor;
}

}  // namespace
