// The processor listing's exact text, from a scripted processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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
      "As CPUID reports it, by the bitmap library's fixed rules:",
      "Vendor: GenuineIntel (4)",
      "Family: 6, Model: 12, Signature: 0x000306C3",
      "Caches: L1 code 32 KB, L1 data 32 KB, L2 256 KB, L3 4096 KB",
      "Extensions: MMX, SSE, SSE3, EM64T",
      "Features: FPU, POPCNT",
      "Vector sets: none",
      "As the system reports it:",
      "Display model: family 6, model 60, stepping 3 (extended family and model included)",
      "System caches: not reported",
  };
  EXPECT_EQ(CPUReportLines(*Info, "Some CPU @ 3.00GHz"), Expected);
}

TEST(CPUReport, LinesOfAnUnrecognisedProcessorWithoutCPUID) {
  TFakeCPUID Processor(false);
  const auto Info = DetectOn(Processor);
  const std::vector<std::string> Expected = {
      "Processor: unknow",
      "As CPUID reports it, by the bitmap library's fixed rules:",
      "Vendor: unknown (0)",
      "Family: 0, Model: 0, Signature: 0x00000000",
      "Caches: L1 code 0 KB, L1 data 0 KB, L2 0 KB, L3 0 KB",
      "Extensions: ",
      "Features: ",
      "Vector sets: none",
      "As the system reports it:",
      "Display model: family 0, model 0, stepping 0 (extended family and model included)",
      "System caches: not reported",
  };
  EXPECT_EQ(CPUReportLines(*Info, "unknow"), Expected);
}

// The record's rules read the 4-bit model alone; the makers' display model adds the
// extended model for families 6 and 15 and the extended family for 15.
TEST(CPUReport, DisplayModelsOfCurrentProcessors) {
  const struct {
    uint32_t FSignature;
    unsigned FFamily, FModel, FStepping;
  } Cases[] = {
      {0x000A0671, 6, 167, 1},   // a current Intel processor: the record says model 7
      {0x00B00F21, 26, 2, 1},    // a current AMD processor: family 15 + 11
      {0x00A20F12, 25, 33, 2},   // extended model with family 15
      {0x00000F4A, 15, 4, 10},
      {0x00050654, 6, 85, 4},
      {0x00010571, 5, 7, 1},     // family 5 leaves the extended model out
  };
  for (const auto& Case : Cases) {
    const TDisplayModel Model = DisplayModelOf(Case.FSignature);
    EXPECT_EQ(Model.FFamily, Case.FFamily) << std::hex << Case.FSignature;
    EXPECT_EQ(Model.FModel, Case.FModel) << std::hex << Case.FSignature;
    EXPECT_EQ(Model.FStepping, Case.FStepping) << std::hex << Case.FSignature;
  }
}

// The caches come from a tree laid out as the system lays out its own; entries that
// are not caches or cannot be read are left out.
TEST(CPUReport, SystemCachesFromAFakeTree) {
  char Template[] = "/tmp/qvx-caches-XXXXXX";
  ASSERT_NE(::mkdtemp(Template), nullptr);
  const std::filesystem::path Root = Template;
  const struct {
    const char* FIndex;
    const char* FLevel;
    const char* FType;
    const char* FSize;
  } Entries[] = {{"index0", "1", "Data", "48K"},     {"index1", "1", "Instruction", "64K"},
                 {"index2", "2", "Unified", "2048K"}, {"index3", "3", "Unified", "480M"},
                 {"index4", "x", "Unified", "1K"},    {"power", "9", "Unified", "1K"}};
  for (const auto& Entry : Entries) {
    std::filesystem::create_directories(Root / Entry.FIndex);
    std::ofstream(Root / Entry.FIndex / "level") << Entry.FLevel << "\n";
    std::ofstream(Root / Entry.FIndex / "type") << Entry.FType << "\n";
    std::ofstream(Root / Entry.FIndex / "size") << Entry.FSize << "\n";
  }
  TCPUFacts Facts;
  Facts.FSystemCaches = ReadSystemCaches(Root.string());
  EXPECT_EQ(Facts.FSystemCaches, (std::vector<TCacheLevel>{
                                     {1, "Data", 48}, {1, "Instruction", 64}, {2, "Unified", 2048}, {3, "Unified", 491520}}));
  EXPECT_EQ(CPUReportLines(Facts, "X").back(),
            "System caches: L1 data 48 KB, L1 code 64 KB, L2 2048 KB, L3 491520 KB (per core or shared, as the "
            "system reports them)");
  // The record's own line stays as its rules give it.
  EXPECT_EQ(CPUReportLines(Facts, "X")[4], "Caches: L1 code 0 KB, L1 data 0 KB, L2 0 KB, L3 0 KB");
  std::filesystem::remove_all(Root);
  EXPECT_TRUE(ReadSysfsCaches(Root.string()).empty());
}

// One sub-leaf of leaf 4 or 0x8000001D: type and level, the geometry stored less one,
// and in EAX's upper bits the sharing counts a decoder must not take for the level.
TCPUIDRegs CacheSubLeaf(uint32_t Type, uint32_t Level, uint32_t Ways, uint32_t Sets, uint32_t Partitions = 1) {
  constexpr uint32_t SharingBits = 0x1C004100;
  constexpr uint32_t LineBytes = 64;
  return {Type | (Level << 5) | SharingBits, ((Ways - 1) << 22) | ((Partitions - 1) << 12) | (LineBytes - 1),
          Sets - 1, 0};
}

// Where the system has no cache tree (some virtual machines and sandboxes), the line
// comes from the processor's own cache description.
TEST(CPUReport, SystemCachesFromCPUIDWithoutTheSystemTree) {
  const TCPUIDRegs End{};
  // An Intel machine of the kind these run on, whose system tree says 48K, 64K, 2048K
  // and 491520K.
  const std::vector<TCPUIDRegs> IntelLike = {CacheSubLeaf(1, 1, 12, 64), CacheSubLeaf(2, 1, 16, 64),
                                             CacheSubLeaf(3, 2, 16, 2048), CacheSubLeaf(3, 3, 15, 524288), End};
  const std::vector<TCPUIDRegs> AMDLike = {CacheSubLeaf(1, 1, 8, 64), CacheSubLeaf(2, 1, 8, 64),
                                           CacheSubLeaf(3, 2, 8, 2048), CacheSubLeaf(3, 3, 16, 32768), End};
  const uint32_t TopologyExtensions = 1u << 22;
  const std::string IntelLine =
      "System caches: L1 data 48 KB, L1 code 64 KB, L2 2048 KB, L3 491520 KB (per core or shared, as the system "
      "reports them)";
  const std::string AMDLine =
      "System caches: L1 data 32 KB, L1 code 32 KB, L2 1024 KB, L3 32768 KB (per core or shared, as the system "
      "reports them)";
  const std::string None = "System caches: not reported";
  const struct {
    const char* FName;
    const char* FVendor;
    uint32_t FMaxStandard, FMaxExtended, FExtendedECX;
    std::vector<TCPUIDRegs> FLeaf4, FLeaf8000001D;
    int FFailingLeaf4Execution;  // 0: none fails
    std::string FLine;
  } Cases[] = {
      {"Intel-like leaf 4", "GenuineIntel", 0x20, 0x80000008u, 0, IntelLike, {}, 0, IntelLine},
      {"AMD-like 0x8000001D", "AuthenticAMD", 0x10, 0x80000028u, TopologyExtensions, {}, AMDLike, 0, AMDLine},
      {"0x8000001D without the topology extensions", "AuthenticAMD", 0x10, 0x80000028u, 0, {}, AMDLike, 0, None},
      {"0x8000001D beyond the highest extended leaf", "AuthenticAMD", 0x10, 0x80000008u, TopologyExtensions, {},
       AMDLike, 0, None},
      {"an empty 0x8000001D leaves leaf 4 to answer", "AuthenticAMD", 0x10, 0x80000028u, TopologyExtensions,
       IntelLike, {End}, 0, IntelLine},
      {"highest standard leaf below 4", "GenuineIntel", 3, 0x80000008u, 0, IntelLike, {}, 0, None},
      {"a list that never reaches type 0", "GenuineIntel", 0x20, 0x80000008u, 0, {CacheSubLeaf(1, 1, 12, 64)}, {}, 0,
       None},
      {"a sub-leaf that faults", "GenuineIntel", 0x20, 0x80000008u, 0, IntelLike, {}, 3, None},
      {"reserved types and level 0 are skipped", "GenuineIntel", 0x20, 0x80000008u, 0,
       {CacheSubLeaf(1, 1, 12, 64), CacheSubLeaf(4, 1, 8, 64), CacheSubLeaf(1, 0, 8, 64), CacheSubLeaf(3, 2, 16, 2048),
        End},
       {}, 0,
       "System caches: L1 data 48 KB, L2 2048 KB (per core or shared, as the system reports them)"},
      {"a size beyond the field", "GenuineIntel", 0x20, 0x80000008u, 0,
       {CacheSubLeaf(1, 1, 12, 64), CacheSubLeaf(3, 3, 1024, 0xFFFFFFFFu, 1024), End}, {}, 0,
       "System caches: L1 data 48 KB (per core or shared, as the system reports them)"},
  };
  char Template[] = "/tmp/qvx-no-caches-XXXXXX";
  ASSERT_NE(::mkdtemp(Template), nullptr);
  for (const auto& Case : Cases) {
    TFakeCPUID Processor(Case.FVendor, Case.FMaxStandard, Case.FMaxExtended);
    Processor.Set(0x80000001u, {0, 0, Case.FExtendedECX, 0});
    if (!Case.FLeaf4.empty()) Processor.SetSubLeaves(4, Case.FLeaf4);
    if (!Case.FLeaf8000001D.empty()) Processor.SetSubLeaves(0x8000001Du, Case.FLeaf8000001D);
    if (Case.FFailingLeaf4Execution > 0) Processor.FailLeaf(4, Case.FFailingLeaf4Execution);
    TCPUFacts Facts;
    Facts.FSystemCaches = ReadSystemCaches(Template, Processor);
    EXPECT_EQ(CPUReportLines(Facts, "X").back(), Case.FLine) << Case.FName;
  }
  TFakeCPUID WithoutCPUID(true);
  EXPECT_TRUE(ReadSystemCaches(Template, WithoutCPUID).empty());
  std::filesystem::remove(Template);
}

// The system's tree, where it exists, wins over the processor's description.
TEST(CPUReport, SystemTreeIsPreferredToCPUID) {
  char Template[] = "/tmp/qvx-caches-XXXXXX";
  ASSERT_NE(::mkdtemp(Template), nullptr);
  const std::filesystem::path Index = std::filesystem::path(Template) / "index0";
  std::filesystem::create_directories(Index);
  std::ofstream(Index / "level") << "2\n";
  std::ofstream(Index / "type") << "Unified\n";
  std::ofstream(Index / "size") << "512K\n";
  TFakeCPUID Processor("GenuineIntel", 0x20, 0x80000008u);
  Processor.SetSubLeaves(4, {CacheSubLeaf(3, 2, 16, 2048), TCPUIDRegs{}});
  EXPECT_EQ(ReadSystemCaches(Template, Processor), (std::vector<TCacheLevel>{{2, "Unified", 512}}));
  EXPECT_EQ(Processor.Executions(4), 0);
  std::filesystem::remove_all(Template);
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
