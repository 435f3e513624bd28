// The detection rules, driven by scripted CPUID tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_fake_cpuid.h"

namespace {

// Runs TQVXCPUInfo::Detect against TFakeCPUID and checks the record it fills: vendor, signature,
// features, name lists and cache sizes. A case scripts registers per leaf in the order EAX, EBX,
// ECX, EDX, runs DetectOn and compares the public fields. Leaves that a case does not script
// answer with zeros, so a test sets just the bits it is about. The fake also logs each leaf
// execution, which lets tests check what was asked, and how often, as well as the result.
// Scripting must come before DetectOn, because detection runs once inside it.
constexpr uint32_t Ext0 = 0x80000000u;
constexpr uint32_t Ext1 = 0x80000001u;
constexpr uint32_t Ext5 = 0x80000005u;
constexpr uint32_t Ext6 = 0x80000006u;

// Index must be 0 to 31. The unsigned 1u keeps Bit(31) equal to 0x80000000, matching the uint32_t
// registers and the flag word.
constexpr uint32_t Bit(int Index) { return 1u << Index; }

// Without CPUID the x87 probe is the one source of information: it sets HasFPU, the name "FPU" and
// flag bit 0, and the rest of the record keeps its defaults.
TEST(CPUDetectNoCPUID, X87ProbeDecidesTheWholeRecord) {
  for (const bool HasFPU : {true, false}) {
    SCOPED_TRACE(HasFPU ? "x87 present" : "no x87");
    TFakeCPUID Processor(HasFPU);
    const auto Info = DetectOn(Processor);

    // Starting from a default record and changing two fields makes the comparison cover the whole
    // structure, so any other field that detection touched would fail the test.
    QVX_CPU_INFO Expected;
    Expected.HasFPU = HasFPU;
    Expected.FeatureList = HasFPU ? "FPU" : "";
    EXPECT_EQ(Info->FInfo, Expected);
    EXPECT_EQ(Info->FFlags, HasFPU ? 1u : 0u);
    EXPECT_EQ(Info->FVendor, 0);
    EXPECT_EQ(Info->FSignature, 0u);
    EXPECT_EQ(Info->FFamily, 0);
    EXPECT_EQ(Info->FModel, 0);
    EXPECT_EQ(Info->FL1CodeKB + Info->FL1DataKB + Info->FL2KB + Info->FL3KB, 0);
    // The log must be empty because executing CPUID on a processor that lacks it would fault.
    EXPECT_TRUE(Processor.FCalls.empty());
  }
}

TEST(CPUDetectLeafLimits, StandardLeafZeroStillReadsTheExtendedLeaves) {
  TFakeCPUID Processor("GenuineIntel", 0, Ext1);
  // Leaves 1 and 2 hold data that would show up if they were read: a signature, all feature bits,
  // and descriptor 0x43, which means 512 KB of level 2. The zeros expected below therefore prove
  // that the limit from leaf 0 was obeyed.
  Processor.Set(1, {0x633, 0, 0xFFFFFFFF, 0xFFFFFFFF}).Set(2, {0x00004301, 0, 0, 0});
  Processor.Set(Ext1, {0, 0, 0, Bit(29)});
  const auto Info = DetectOn(Processor);

  // Leaf 0 is executed twice, once for the highest leaf and once for the vendor text. The extended
  // range has its own limit, so it is still asked after the standard range ends at 0.
  EXPECT_EQ(Processor.FCalls, (std::vector<uint32_t>{0, 0, Ext0, Ext1}));
  EXPECT_EQ(Info->FVendor, 4);
  EXPECT_EQ(Info->FSignature, 0u);
  EXPECT_EQ(Info->FL2KB, 0);
  EXPECT_EQ(Info->FInfo.ExtensionList, "EM64T");
  EXPECT_EQ(Info->FInfo.FeatureList, "");
}

// Two thresholds apply. Features need a maximum of at least 0x80000001, while both cache leaves
// need 0x80000006, so a maximum of 0x80000005 still leaves leaf 0x80000005 unread.
TEST(CPUDetectLeafLimits, ExtendedLeavesFollowTheHighestExtendedLeaf) {
  struct TCase {
    uint32_t FMaxExtended;
    bool FReadsFeatures;
    bool FReadsCacheSizes;
  };
  // The values sit on both sides of each threshold. 0x7FFFFFFF lies just below the extended range
  // and counts as having none, and 0xFFFFFFFF must compare as unsigned, since as a signed value it
  // would be -1 and fail every limit.
  const TCase Cases[] = {
      {0, false, false},         {0x7FFFFFFF, false, false}, {Ext0, false, false},
      {Ext1, true, false},       {0x80000004, true, false},  {Ext5, true, false},
      {Ext6, true, true},        {0x80000008, true, true},   {0xFFFFFFFF, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << Case.FMaxExtended);
    TFakeCPUID Processor("AuthenticAMD", 1, Case.FMaxExtended);
    // The level 1 code size is the top byte of EDX, 0x40 = 64 KB, and the level 2 size is the
    // upper half of ECX, 0x0200 = 512 KB.
    Processor.Set(Ext1, {0, 0, 0, Bit(31)}).Set(Ext5, {0, 0, 0x40000000, 0x40000000}).Set(Ext6, {0, 0, 0x02000000, 0});
    const auto Info = DetectOn(Processor);

    EXPECT_EQ(Processor.Executions(Ext0), 1);
    EXPECT_EQ(Processor.Executions(Ext1), Case.FReadsFeatures ? 1 : 0);
    EXPECT_EQ(Info->FInfo.Has3DNow, Case.FReadsFeatures);
    EXPECT_EQ(Processor.Executions(Ext5), Case.FReadsCacheSizes ? 1 : 0);
    EXPECT_EQ(Processor.Executions(Ext6), Case.FReadsCacheSizes ? 1 : 0);
    EXPECT_EQ(Info->FL1CodeKB, Case.FReadsCacheSizes ? 64 : 0);
    EXPECT_EQ(Info->FL2KB, Case.FReadsCacheSizes ? 512 : 0);
  }
}

// The match is exact and case-sensitive over all 12 bytes; a text outside the table gives vendor
// 0. The numbers returned here are what the vendor rules in the later tests depend on, and 8 does
// not occur among them.
TEST(CPUDetectVendor, OnlyTheFullLengthEntriesMatch) {
  struct TCase {
    std::string FText;
    int FVendor;
  };
  // The texts with embedded zeros pass an explicit length, because a std::string built from a
  // plain literal would stop at the first zero byte.
  const TCase Cases[] = {
      {"AuthenticAMD", 1},
      {"CentaurHauls", 2},
      {"CyrixInstead", 3},
      {"GenuineIntel", 4},
      {"GenuineTMx86", 5},
      {"NexGenDriven", 6},
      {"RiseRiseRise", 7},
      {"Geode by NSC", 9},
      {"genuineintel", 0},
      {"UMC UMC UMC ", 0},
      {std::string("UMC \0\0\0\0\0\0\0\0", 12), 0},
      {"SiS SiS SiS ", 0},
      {std::string("SiS\0\0\0\0\0\0\0\0\0", 12), 0},
      {std::string(12, '\0'), 0},
      {"VIA VIA VIA ", 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FText);
    TFakeCPUID Processor(Case.FText, 0, 0);
    EXPECT_EQ(DetectOn(Processor)->FVendor, Case.FVendor);
  }
}

// Family comes from bits 8 to 11 and model from bits 4 to 7. For base family 15, bits 20 to 27 are
// added to the family and bits 16 to 19 become the high digit of the model. For example,
// 0x00030F70 gives model 3 * 16 + 7 = 55.
TEST(CPUDetectStandardLeaf, FamilyAndModel) {
  struct TCase {
    uint32_t FEAX;
    int FFamily;
    int FModel;
  };
  const TCase Cases[] = {
      {0x00000F40, 15, 4},   // extended fields zero
      {0x00100F20, 16, 2},   // extended family added
      {0x0F100F00, 0, 0},    // 15 + 241 carries out of eight bits
      {0x00030F70, 15, 55},  // extended model counts for family 15
      {0x000106A0, 6, 10},   // ... and not for family 6
      {0x00F30FF5, 0x0F + 0x0F, 0x3F},
      {0x00000543, 5, 4},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << Case.FEAX);
    TFakeCPUID Processor("GenuineIntel", 1, 0);
    Processor.Set(1, {Case.FEAX, 0, 0, 0});
    const auto Info = DetectOn(Processor);
    EXPECT_EQ(Info->FSignature, Case.FEAX);
    EXPECT_EQ(Info->FFamily, Case.FFamily);
    EXPECT_EQ(Info->FModel, Case.FModel);
  }
}

// Every source bit lands in exactly one flag-word bit and, where it has one, one name.
TEST(CPUDetectFlags, EachSourceBitSetsItsFlagAndName) {
  // FBit is the position in the CPUID register, FFlag the position in FFlags; the two numberings
  // are unrelated. FExtensions and FFeatures hold the complete expected lists, so an empty string
  // means that the bit adds no name there.
  struct TCase {
    uint32_t FLeaf;
    char FRegister;
    int FBit;
    int FFlag;  // -1: ignored
    const char* FExtensions;
    const char* FFeatures;
  };
  // Some extended ECX bits, such as bit 7, set a flag but have neither a name nor a boolean. The
  // rows with -1 sample bits that must leave no trace at all.
  const TCase Cases[] = {
      {1, 'D', 0, 0, "", "FPU"},          {1, 'D', 4, 1, "", "TSC"},
      {1, 'D', 8, 2, "", "CX8"},          {1, 'D', 11, 3, "", "SEP"},
      {1, 'D', 15, 4, "", "CMOV"},        {1, 'D', 5, 5, "", "MSR"},
      {1, 'D', 23, 6, "MMX", ""},         {1, 'D', 24, 7, "", "FXSR"},
      {1, 'D', 25, 8, "SSE", ""},         {1, 'D', 26, 9, "SSE2", ""},
      {1, 'C', 0, 10, "SSE3", ""},        {1, 'C', 9, 11, "SSSE3", ""},
      {1, 'C', 19, 12, "SSE4.1", ""},     {1, 'C', 20, 13, "SSE4.2", ""},
      {1, 'C', 3, 16, "", "MONITOR"},     {1, 'C', 13, 17, "", "CX16"},
      {1, 'C', 23, 26, "", "POPCNT"},     {1, 'C', 28, 27, "AVE", ""},
      {Ext1, 'C', 6, 14, "SSE4A", ""},    {Ext1, 'C', 7, 15, "", ""},
      {Ext1, 'D', 29, 18, "EM64T", ""},   {Ext1, 'D', 22, 19, "MMX Ext", ""},
      {Ext1, 'D', 30, 20, "3DNow Ext", ""}, {Ext1, 'D', 31, 21, "3DNow", ""},
      {Ext1, 'C', 5, 22, "", ""},         {Ext1, 'C', 4, 23, "", ""},
      {Ext1, 'C', 8, 24, "", ""},         {Ext1, 'C', 12, 25, "", ""},
      {1, 'D', 1, -1, "", ""},            {1, 'D', 28, -1, "", ""},
      {1, 'C', 1, -1, "", ""},            {1, 'C', 31, -1, "", ""},
      {Ext1, 'D', 0, -1, "", ""},         {Ext1, 'C', 0, -1, "", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << Case.FLeaf << " " << Case.FRegister << std::dec << Case.FBit);
    TFakeCPUID Processor("GenuineIntel", 1, Ext1);
    // Signature 0x633 is the lowest one at which this vendor keeps SEP. With a lower one the row
    // for EDX bit 11 would lose its flag and name.
    TCPUIDRegs Regs{Case.FLeaf == 1 ? 0x633u : 0u, 0, 0, 0};
    (Case.FRegister == 'C' ? Regs.ECX : Regs.EDX) = Bit(Case.FBit);
    Processor.Set(Case.FLeaf, Regs);
    const auto Info = DetectOn(Processor);

    // Comparing the whole word, rather than testing one bit, also catches a source bit that sets a
    // second flag.
    EXPECT_EQ(Info->FFlags, Case.FFlag < 0 ? 0u : Bit(Case.FFlag));
    EXPECT_EQ(Info->FInfo.ExtensionList, Case.FExtensions);
    EXPECT_EQ(Info->FInfo.FeatureList, Case.FFeatures);
    const std::string Pattern = BooleanPattern(Info->FInfo);
    const bool Named = *Case.FExtensions != '\0' || *Case.FFeatures != '\0';
    // The pattern covers the booleans that go with list names. A named bit must turn on exactly
    // one of them and an unnamed bit none, so a name without its boolean, or the reverse, fails.
    EXPECT_EQ(std::count(Pattern.begin(), Pattern.end(), '1'), Named ? 1 : 0);
  }
}

// For GenuineIntel, SEP is dropped when the masked signature is below 0x633, even though the
// processor reports the bit. Other vendors keep it at any signature tried here, including 0.
TEST(CPUDetectFlags, SEPIsWithdrawnOnlyForEarlyProcessorsOfOneVendor) {
  struct TCase {
    const char* FVendor;
    uint32_t FSignature;
    bool FHasSEP;
  };
  // The mask decides the odd rows. 0x0000C632 loses bits 14 and 15 and becomes 0x632, which is
  // below the limit. 0x00001632 keeps bit 12, stays above 0x633 and so retains SEP.
  const TCase Cases[] = {
      {"GenuineIntel", 0x00000632, false},
      {"GenuineIntel", 0x00000633, true},
      {"GenuineIntel", 0x00001632, true},   // processor-type bit kept by the mask
      {"GenuineIntel", 0x0000C632, false},  // bits 14 and 15 dropped by the mask
      {"GenuineIntel", 0xF0000632, false},  // bits 28 to 31 dropped by the mask
      {"GenuineIntel", 0x00000500, false},
      {"AuthenticAMD", 0x00000632, true},
      {"AuthenticAMD", 0x00000000, true},
      {"Unknown!Cpu!", 0x00000632, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.FVendor << " " << std::hex << Case.FSignature);
    TFakeCPUID Processor(Case.FVendor, 1, 0);
    // Bit 0 adds FPU next to SEP, which shows that withdrawing SEP removes that one name and
    // leaves no stray separator behind.
    Processor.Set(1, {Case.FSignature, 0, 0, Bit(11) | Bit(0)});
    const auto Info = DetectOn(Processor);
    EXPECT_EQ(Info->FInfo.HasSEP, Case.FHasSEP);
    EXPECT_EQ(Info->FInfo.FeatureList, Case.FHasSEP ? "FPU, SEP" : "FPU");
  }
}

// MONITOR is reported in leaf 1 ECX bit 3 but accepted just for GenuineIntel among these vendors.
// The boolean, flag bit 16 and the list name must all agree, while TSC from the same leaf stays.
TEST(CPUDetectFlags, MONITOROnlyForOneVendor) {
  struct TCase {
    const char* FVendor;
    bool FHasMONITOR;
  };
  const TCase Cases[] = {
      {"GenuineIntel", true}, {"AuthenticAMD", false}, {"CentaurHauls", false}, {"Unknown!Cpu!", false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FVendor);
    TFakeCPUID Processor(Case.FVendor, 1, 0);
    Processor.Set(1, {0x633, 0, Bit(3), Bit(4)});
    const auto Info = DetectOn(Processor);
    EXPECT_EQ(Info->FInfo.HasMONITOR, Case.FHasMONITOR);
    EXPECT_EQ(Info->FFlags & Bit(16), Case.FHasMONITOR ? Bit(16) : 0u);
    EXPECT_EQ(Info->FInfo.FeatureList, Case.FHasMONITOR ? "TSC, MONITOR" : "TSC");
  }
}

// One source bit, leaf 0x80000001 EDX bit 29, gets a vendor-specific name: EM64T for vendor 4,
// AMD64 for vendor 1 and the neutral 64-bit for the others tested, including an unknown vendor.
TEST(CPUDetectLists, SixtyFourBitNameDependsOnVendor) {
  struct TCase {
    const char* FVendor;
    const char* FExtensions;
  };
  const TCase Cases[] = {
      {"GenuineIntel", "MMX, EM64T"}, {"AuthenticAMD", "MMX, AMD64"}, {"CentaurHauls", "MMX, 64-bit"},
      {"CyrixInstead", "MMX, 64-bit"}, {"Geode by NSC", "MMX, 64-bit"}, {"Unknown!Cpu!", "MMX, 64-bit"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FVendor);
    TFakeCPUID Processor(Case.FVendor, 1, Ext1);
    Processor.Set(1, {0, 0, 0, Bit(23)}).Set(Ext1, {0, 0, 0, Bit(29)});
    EXPECT_EQ(DetectOn(Processor)->FInfo.ExtensionList, Case.FExtensions);
  }
}

// List order is fixed and follows neither register nor bit order. POPCNT, from ECX bit 23, comes
// directly after FPU, and MMX Ext from the extended leaf comes before SSE from leaf 1.
TEST(CPUDetectLists, OrderAndSeparators) {
  struct TCase {
    uint32_t FEDX1;
    uint32_t FECX1;
    uint32_t FEDXExt;
    uint32_t FECXExt;
    const char* FExtensions;
    const char* FFeatures;
  };
  // The last row sets every bit to pin down the complete order of both lists. It relies on
  // GenuineIntel with signature 0x633, since MONITOR, SEP and the name EM64T would otherwise
  // differ.
  const TCase Cases[] = {
      {Bit(23) | Bit(25) | Bit(26), 0, 0, 0, "MMX, SSE, SSE2", ""},
      {Bit(23), 0, Bit(31), 0, "MMX, 3DNow", ""},
      {0, Bit(28), 0, 0, "AVE", ""},
      {Bit(0) | Bit(4) | Bit(8) | Bit(15), 0, 0, 0, "", "FPU, TSC, CX8, CMOV"},
      {Bit(0), Bit(23), 0, 0, "", "FPU, POPCNT"},
      {Bit(26), Bit(28), Bit(29), Bit(6), "SSE2, SSE4A, AVE, EM64T", ""},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
       "MMX, MMX Ext, 3DNow, 3DNow Ext, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, SSE4A, AVE, EM64T",
       "FPU, POPCNT, TSC, MSR, CX8, CX16, SEP, CMOV, FXSR, MONITOR"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FExtensions + std::string(" / ") + Case.FFeatures);
    TFakeCPUID Processor("GenuineIntel", 1, Ext1);
    Processor.Set(1, {0x633, 0, Case.FECX1, Case.FEDX1}).Set(Ext1, {0, 0, Case.FECXExt, Case.FEDXExt});
    const auto Info = DetectOn(Processor);
    EXPECT_EQ(Info->FInfo.ExtensionList, Case.FExtensions);
    EXPECT_EQ(Info->FInfo.FeatureList, Case.FFeatures);
  }
}

// The separator depends on whether the list already has text, not on the item. Appending an empty
// item to "A, B C" therefore still adds a comma and a space, so callers must not pass names they
// want skipped.
TEST(CPUDetectLists, AppendListItemSeparatesWithCommaAndSpace) {
  std::string List;
  AppendListItem(List, "A");
  EXPECT_EQ(List, "A");
  AppendListItem(List, "B C");
  AppendListItem(List, "");
  EXPECT_EQ(List, "A, B C, ");
}

// Holds the four sizes in KB so that one comparison covers them all. Initialisation is positional:
// code, data, level 2, level 3, and SizesOf must keep that order.
struct TCacheSizes {
  int FL1Code;
  int FL1Data;
  int FL2;
  int FL3;
  bool operator==(const TCacheSizes&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print readable
// sizes when a comparison fails.
std::ostream& operator<<(std::ostream& Out, const TCacheSizes& Sizes) {
  return Out << "{" << Sizes.FL1Code << ", " << Sizes.FL1Data << ", " << Sizes.FL2 << ", " << Sizes.FL3 << "}";
}

TCacheSizes SizesOf(const TQVXCPUInfo& Info) { return {Info.FL1CodeKB, Info.FL1DataKB, Info.FL2KB, Info.FL3KB}; }

// Each byte is scanned alone, so its effect starts from zero sizes. Bytes without a size, such as
// 0x00, 0xFF and 0x49, must change nothing; 0x40 and 0x80 also give zeros here, but have further
// rules in the next test.
TEST(CPUDetectCacheDescriptors, EachDescriptorByteAlone) {
  struct TCase {
    uint8_t FByte;
    TCacheSizes FSizes;
  };
  const TCase Cases[] = {
      {0x06, {8, 0, 0, 0}},    {0x08, {16, 0, 0, 0}},   {0x0A, {0, 8, 0, 0}},    {0x0C, {0, 16, 0, 0}},
      {0x22, {0, 0, 0, 512}},  {0x23, {0, 0, 0, 1024}}, {0x25, {0, 0, 0, 2048}}, {0x29, {0, 0, 0, 4096}},
      {0x2C, {0, 32, 0, 0}},   {0x30, {32, 0, 0, 0}},   {0x39, {0, 0, 128, 0}},  {0x3B, {0, 0, 128, 0}},
      {0x3C, {0, 0, 256, 0}},  {0x40, {0, 0, 0, 0}},    {0x41, {0, 0, 128, 0}},  {0x42, {0, 0, 256, 0}},
      {0x43, {0, 0, 512, 0}},  {0x44, {0, 0, 1024, 0}}, {0x45, {0, 0, 2048, 0}}, {0x60, {0, 16, 0, 0}},
      {0x66, {0, 8, 0, 0}},    {0x67, {0, 16, 0, 0}},   {0x68, {0, 32, 0, 0}},   {0x70, {12, 0, 0, 0}},
      {0x71, {16, 0, 0, 0}},   {0x72, {32, 0, 0, 0}},   {0x78, {0, 0, 1024, 0}}, {0x79, {0, 0, 128, 0}},
      {0x7A, {0, 0, 256, 0}},  {0x7B, {0, 0, 512, 0}},  {0x7C, {0, 0, 1024, 0}}, {0x7D, {0, 0, 2048, 0}},
      {0x7F, {0, 0, 512, 0}},  {0x80, {0, 0, 0, 0}},    {0x82, {0, 0, 256, 0}},  {0x83, {0, 0, 512, 0}},
      {0x84, {0, 0, 1024, 0}}, {0x85, {0, 0, 2048, 0}}, {0x86, {0, 0, 512, 0}},  {0x87, {0, 0, 1024, 0}},
      {0x00, {0, 0, 0, 0}},    {0xFF, {0, 0, 0, 0}},    {0x49, {0, 0, 0, 0}},    {0x2D, {0, 0, 0, 0}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{Case.FByte});
    TFakeCPUID Processor("GenuineIntel", 2, 0);
    // The low byte of EAX is the number of passes, not a descriptor, so it is 1 and the byte under
    // test goes into bits 8 to 15. Byte 0x06 gives EAX = 0x00000601.
    Processor.Set(2, {0x00000001u | (uint32_t{Case.FByte} << 8), 0, 0, 0});
    EXPECT_EQ(SizesOf(*DetectOn(Processor)), Case.FSizes);
  }
}

// Descriptors are applied from the low byte to the high byte of each register, pass after pass,
// and a later one overwrites an earlier one for the same cache level. Sizes carry over between
// passes.
TEST(CPUDetectCacheDescriptors, ScanOrderPassesAndVendorRules) {
  struct TCase {
    const char* FName;
    const char* FVendor;
    // One entry per execution of leaf 2; the last repeats. The row with pass count 10 thus needs a
    // single entry for its ten executions.
    std::vector<TCPUIDRegs> FAnswers;
    TCacheSizes FSizes;
    int FExecutions;
  };
  // Byte 0x40 clears level 3 only if a level 2 size is already known. 0x40432201 is read as 0x22,
  // 0x43, 0x40 and ends with level 3 at 0. 0x43402201 is read as 0x22, 0x40, 0x43, so level 3
  // stays 512. The later-pass row shows that this memory spans passes.
  const TCase Cases[] = {
      {"no passes", "GenuineIntel", {{0x2C304300, 0x06, 0, 0}}, {0, 0, 0, 0}, 1},
      {"one pass", "GenuineIntel", {{0x432C3001, 0, 0, 0}}, {32, 32, 512, 0}, 1},
      {"every register and byte", "GenuineIntel", {{0x00000001, 0x00003000, 0x2C000000, 0x00430000}}, {32, 32, 512, 0}, 1},
      {"pass count byte not scanned", "GenuineIntel", {{0x0000000A, 0, 0, 0}}, {0, 0, 0, 0}, 10},
      {"bit 31 does not stop the scan", "GenuineIntel", {{0x80000001, 0x80302C00, 0x80000043, 0x80000029}},
       {32, 32, 512, 4096}, 1},
      {"0x40 after a level-2 byte", "GenuineIntel", {{0x40432201, 0, 0, 0}}, {0, 0, 512, 0}, 1},
      {"0x40 before a level-2 byte", "GenuineIntel", {{0x43402201, 0, 0, 0}}, {0, 0, 512, 512}, 1},
      {"0x22 then 0x29", "GenuineIntel", {{0x00292201, 0, 0, 0}}, {0, 0, 0, 4096}, 1},
      {"0x29 then 0x22", "GenuineIntel", {{0x00222901, 0, 0, 0}}, {0, 0, 0, 512}, 1},
      {"three passes, later overwrites, nothing reset", "GenuineIntel",
       {{0x00004103, 0x06, 0, 0}, {0x00002503, 0, 0, 0}, {0x00000003, 0, 0, 0x7F000000}},
       {8, 0, 512, 2048}, 3},
      {"0x40 in a later pass", "GenuineIntel", {{0x00432302, 0, 0, 0}, {0x00004002, 0, 0, 0}}, {0, 0, 512, 0}, 2},
      {"0x70 vendor 4", "GenuineIntel", {{0x00007001, 0, 0, 0}}, {12, 0, 0, 0}, 1},
      {"0x70 vendor 3", "CyrixInstead", {{0x00007001, 0, 0, 0}}, {0, 0, 0, 0}, 1},
      {"0x70 vendor 9", "Geode by NSC", {{0x00007001, 0, 0, 0}}, {0, 0, 0, 0}, 1},
      {"0x70 unknown vendor", "Unknown!Cpu!", {{0x00007001, 0, 0, 0}}, {12, 0, 0, 0}, 1},
      {"0x80 vendor 3", "CyrixInstead", {{0x00008001, 0, 0, 0}}, {8, 8, 0, 0}, 1},
      {"0x80 vendor 9", "Geode by NSC", {{0x00008001, 0, 0, 0}}, {8, 8, 0, 0}, 1},
      {"0x80 vendor 4", "GenuineIntel", {{0x00008001, 0, 0, 0}}, {0, 0, 0, 0}, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeCPUID Processor(Case.FVendor, 2, 0);
    Processor.SetSequence(2, Case.FAnswers);
    EXPECT_EQ(SizesOf(*DetectOn(Processor)), Case.FSizes);
    // A count of zero passes still costs one execution, because the count itself is in the first
    // answer.
    EXPECT_EQ(Processor.Executions(2), Case.FExecutions);
  }
}

// GenuineIntel and CyrixInstead keep the level 1 sizes from leaf 2; the other vendors here, the
// unknown one included, take them from leaf 0x80000005. Level 3 stays as leaf 2 gave it for all of
// them.
TEST(CPUDetectExtendedCaches, LevelOneSizesByVendor) {
  struct TCase {
    const char* FVendor;
    TCacheSizes FSizes;
  };
  // Leaf 2 gives 32/32 KB level 1 and 4 MB level 3; leaf 0x80000005 offers 64/16 KB.
  const TCase Cases[] = {
      {"GenuineIntel", {32, 32, 512, 4096}}, {"CyrixInstead", {32, 32, 512, 4096}},
      {"AuthenticAMD", {64, 16, 512, 4096}}, {"CentaurHauls", {64, 16, 512, 4096}},
      {"Geode by NSC", {64, 16, 512, 4096}}, {"Unknown!Cpu!", {64, 16, 512, 4096}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FVendor);
    TFakeCPUID Processor(Case.FVendor, 2, Ext6);
    // Leaf 2 also gives 2048 KB of level 2 through byte 0x45. The expected 512 comes from leaf
    // 0x80000006 instead, so the table also shows that this replacement happens for each vendor
    // listed.
    Processor.Set(2, {0x45302C01, 0x29, 0, 0}).Set(Ext5, {0, 0, 0x10000000, 0x40000000});
    Processor.Set(Ext6, {0, 0, 0x02000000, 0});
    EXPECT_EQ(SizesOf(*DetectOn(Processor)), Case.FSizes);
  }
}

// Level 2 is normally the upper 16 bits of ECX, but some signatures override that. AuthenticAMD
// with 0x630 gives 64 KB whatever ECX holds. CentaurHauls with 0x670 or 0x680 uses just the top
// byte, so 0x02000140 gives 2 rather than 0x0200 = 512.
TEST(CPUDetectExtendedCaches, LevelTwoRules) {
  struct TCase {
    const char* FVendor;
    uint32_t FSignature;
    uint32_t FECX;
    int FL2;
  };
  const TCase Cases[] = {
      {"AuthenticAMD", 0x00000630, 0x02000140, 64},
      {"AuthenticAMD", 0x00000630, 0x00000000, 64},
      {"AuthenticAMD", 0x00100630, 0x02000140, 64},  // only the low 12 bits are compared
      {"AuthenticAMD", 0x00000631, 0x02000140, 512},
      {"GenuineIntel", 0x00000630, 0x02000140, 512},
      {"CentaurHauls", 0x00000670, 0x02000140, 2},
      {"CentaurHauls", 0x00000680, 0x02000140, 2},
      {"CentaurHauls", 0x00000690, 0x02000140, 512},
      {"CentaurHauls", 0x00000570, 0x02000140, 512},
      {"AuthenticAMD", 0x00000670, 0xFFFF0000, 0xFFFF},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.FVendor << " " << std::hex << Case.FSignature);
    TFakeCPUID Processor(Case.FVendor, 2, Ext6);
    // Leaf 2's level-2 size is always replaced.
    Processor.Set(1, {Case.FSignature, 0, 0, 0}).Set(2, {0x00004501, 0, 0, 0}).Set(Ext6, {0, 0, Case.FECX, 0});
    EXPECT_EQ(DetectOn(Processor)->FL2KB, Case.FL2);
  }
}

// AVX2 is usable only when leaf 7 reports it, leaf 1 reports AVX and OSXSAVE, and the
// operating system's XCR0 has both the XMM and the YMM state bits. XGETBV faults
// without OSXSAVE, so it must not even be asked then.
TEST(CPUDetectVectorSets, AVX2NeedsLeafSevenAndTheSavedRegisterState) {
  constexpr uint32_t AVX = Bit(28);
  constexpr uint32_t OSXSAVE = Bit(27);
  struct TCase {
    const char* FName;
    uint32_t FMaxStandard;
    uint32_t FLeaf1ECX;
    uint64_t FXCR0;
    uint32_t FLeaf7EBX;
    // The expected call counts separate the conditions: reading XCR0 depends on OSXSAVE, and
    // executing leaf 7 depends on the highest standard leaf. Neither waits for the other to
    // succeed.
    int FXCR0Reads;
    int FLeaf7Executions;
    bool FYMMState;
    bool FAVX2;
  };
  // In XCR0, bit 1 is the XMM state and bit 2 the YMM state. 0x3 lacks the second and 0x5 the
  // first, so both fail. HasYMMState describes the operating system alone, which is why it stays
  // true when AVX or leaf 7 is absent.
  const TCase Cases[] = {
      {"everything there", 7, AVX | OSXSAVE, 0x7, Bit(5), 1, 1, true, true},
      {"more state bits saved", 0x10, AVX | OSXSAVE, 0xE7, 0xFFFFFFFF, 1, 1, true, true},
      {"no OSXSAVE", 7, AVX, 0x7, Bit(5), 0, 1, false, false},
      {"XMM state only", 7, AVX | OSXSAVE, 0x3, Bit(5), 1, 1, false, false},
      {"YMM state without XMM", 7, AVX | OSXSAVE, 0x5, Bit(5), 1, 1, false, false},
      {"no leaf 7", 6, AVX | OSXSAVE, 0x7, Bit(5), 1, 0, true, false},
      {"AVX not reported", 7, OSXSAVE, 0x7, Bit(5), 1, 1, true, false},
      {"leaf 7 without AVX2", 7, AVX | OSXSAVE, 0x7, ~Bit(5), 1, 1, true, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeCPUID Processor("AuthenticAMD", Case.FMaxStandard, Ext0);
    Processor.Set(1, {0x00A00F11, 0, Case.FLeaf1ECX, Bit(25) | Bit(26)}).Set(7, {0, Case.FLeaf7EBX, 0, 0});
    // XCR0 is not a CPUID leaf, so it is set on the fake directly rather than through Set.
    Processor.FXCR0 = Case.FXCR0;
    const auto Info = DetectOn(Processor);

    EXPECT_EQ(Processor.FXCR0Reads, Case.FXCR0Reads);
    EXPECT_EQ(Processor.Executions(7), Case.FLeaf7Executions);
    EXPECT_EQ(Info->FInfo.HasYMMState, Case.FYMMState);
    EXPECT_EQ(Info->FInfo.HasAVX2, Case.FAVX2);
    // The published lists and flags stay what they always were.
    EXPECT_EQ(Info->FInfo.ExtensionList, (Case.FLeaf1ECX & AVX) ? "SSE, SSE2, AVE" : "SSE, SSE2");
    // Flag bits 28 to 31 stay clear: AVX2 and the YMM state are reported through their booleans
    // and have no place in the flag word.
    EXPECT_EQ(Info->FFlags >> 28, 0u);
  }
}

// A fault while probing the vector sets ends detection. What leaf 1 gave is kept, AVX2 stays off,
// and the extended leaves, which come later, are not reached.
TEST(CPUDetectVectorSets, FailuresLeaveTheSetsOut) {
  const struct {
    const char* FName;
    bool FFailXCR0;
    // 0xFFFFFFFF stands for no failing leaf, as detection does not execute that leaf here. In the
    // second row XCR0 has already been read when leaf 7 faults, so HasYMMState remains true.
    uint32_t FFailingLeaf;
    bool FYMMState;
    bool FReadsExtended;
  } Cases[] = {
      {"XGETBV faults", true, 0xFFFFFFFF, false, false},
      {"leaf 7 faults", false, 7, true, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeCPUID Processor("GenuineIntel", 7, Ext1);
    Processor.Set(1, {0x000906EA, 0, Bit(28) | Bit(27), Bit(0)}).Set(7, {0, Bit(5), 0, 0});
    Processor.Set(Ext1, {0, 0, 0, Bit(29)});
    Processor.FXCR0 = 0x7;
    Processor.FFailXCR0 = Case.FFailXCR0;
    Processor.FailLeaf(Case.FFailingLeaf);
    std::unique_ptr<TQVXCPUInfo> Info;
    // This has to be an ASSERT: if DetectOn threw, Info would still be null and the checks below
    // would dereference it.
    ASSERT_NO_THROW(Info = DetectOn(Processor));
    EXPECT_EQ(Info->FInfo.HasYMMState, Case.FYMMState);
    EXPECT_FALSE(Info->FInfo.HasAVX2);
    EXPECT_TRUE(Info->FInfo.HasAVX) << "leaf 1 was read before the failure";
    EXPECT_EQ(Processor.Executions(Ext1), Case.FReadsExtended ? 1 : 0);
  }
}

// The rows follow the order in which leaves are read, so each shows a little more of the record
// filled in. Detect absorbs the fault and does not roll back, which means a partial record is a
// normal result that callers can meet.
TEST(CPUDetectFailure, ALeafThatFailsKeepsWhatWasReadBefore) {
  struct TCase {
    const char* FName;
    uint32_t FLeaf;
    // Execution number from which the leaf throws. Leaf 0 is read twice, so 2 lets the maximum
    // through and fails the vendor read; for leaf 2 it fails the second pass.
    int FFromExecution;
    int FVendor;
    int FFamily;
    TCacheSizes FSizes;
    const char* FExtensions;
    const char* FFeatures;
  };
  const TCase Cases[] = {
      {"nothing fails", 0xFFFFFFFF, 1, 1, 16, {64, 64, 1024, 4096}, "MMX, SSE3, AMD64", "FPU"},
      {"leaf 0", 0, 1, 0, 0, {0, 0, 0, 0}, "", ""},
      {"vendor read", 0, 2, 0, 0, {0, 0, 0, 0}, "", ""},
      {"leaf 1", 1, 1, 1, 0, {0, 0, 0, 0}, "", ""},
      {"leaf 2", 2, 1, 1, 16, {0, 0, 0, 0}, "MMX, SSE3", "FPU"},
      {"second leaf 2 pass", 2, 2, 1, 16, {0, 0, 512, 0}, "MMX, SSE3", "FPU"},
      {"leaf 0x80000000", Ext0, 1, 1, 16, {0, 0, 512, 4096}, "MMX, SSE3", "FPU"},
      {"leaf 0x80000001", Ext1, 1, 1, 16, {0, 0, 512, 4096}, "MMX, SSE3", "FPU"},
      {"leaf 0x80000005", Ext5, 1, 1, 16, {0, 0, 512, 4096}, "MMX, SSE3, AMD64", "FPU"},
      {"leaf 0x80000006", Ext6, 1, 1, 16, {64, 64, 512, 4096}, "MMX, SSE3, AMD64", "FPU"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TFakeCPUID Processor("AuthenticAMD", 2, Ext6);
    Processor.Set(1, {0x00100F22, 0, Bit(0), Bit(0) | Bit(23)});
    // The first pass gives 512 KB of level 2 through 0x43, the second 4096 KB of level 3 through
    // 0x29. A fault in the second pass therefore leaves {0, 0, 512, 0}.
    Processor.SetSequence(2, {{0x00004302, 0, 0, 0}, {0x00000002, 0x29, 0, 0}});
    Processor.Set(Ext1, {0, 0, 0, Bit(29)});
    // Level 2 here is 0x0400 = 1024 KB, different from the 512 of leaf 2, so the result shows
    // which leaf supplied it.
    Processor.Set(Ext5, {0, 0, 0x40000000, 0x40000000}).Set(Ext6, {0, 0, 0x04000000, 0});
    Processor.FailLeaf(Case.FLeaf, Case.FFromExecution);

    std::unique_ptr<TQVXCPUInfo> Info;
    ASSERT_NO_THROW(Info = DetectOn(Processor));
    EXPECT_EQ(Info->FVendor, Case.FVendor);
    EXPECT_EQ(Info->FFamily, Case.FFamily);
    EXPECT_EQ(SizesOf(*Info), Case.FSizes);
    EXPECT_EQ(Info->FInfo.ExtensionList, Case.FExtensions);
    EXPECT_EQ(Info->FInfo.FeatureList, Case.FFeatures);
    if (Case.FLeaf != 0xFFFFFFFF) {
      // The fake logs a leaf before it throws, so the failing leaf itself must be the last entry.
      EXPECT_EQ(Processor.FCalls.back(), Case.FLeaf) << "nothing is asked after a failure";
    }
  }
}

// If the test for CPUID itself throws, the x87 probe is not used as a fallback. The fake reports
// an FPU, yet HasFPU and the feature list stay empty.
TEST(CPUDetectFailure, FailingPresenceTestLeavesAnEmptyRecord) {
  TFakeCPUID Processor(true);
  Processor.FFailSupported = true;
  std::unique_ptr<TQVXCPUInfo> Info;
  ASSERT_NO_THROW(Info = DetectOn(Processor));
  EXPECT_EQ(Info->FInfo, QVX_CPU_INFO{});
  EXPECT_EQ(Info->FFlags, 0u);
}

TEST(CPUInfoRecord, FreshObjectIsEmptyAndGetInfoCopiesEverything) {
  TFakeCPUID Processor("GenuineIntel", 1, 0);
  Processor.Set(1, {0x633, 0, Bit(28), Bit(0) | Bit(23)});
  // The object is built directly because DetectOn would already have run Detect, and the state
  // before it is what this part checks.
  TQVXCPUInfo Info(Processor);
  QVX_CPU_INFO Copy;
  Info.GetInfo(Copy);
  EXPECT_EQ(Copy, QVX_CPU_INFO{});
  EXPECT_EQ(Info.FSignature + Info.FFlags + Info.FVendor + Info.FFamily + Info.FModel, 0u);
  EXPECT_TRUE(Processor.FCalls.empty()) << "construction does not probe";

  Info.Detect();
  // Copy still holds the earlier empty record, and a second GetInfo must replace it in full,
  // strings included.
  Info.GetInfo(Copy);
  EXPECT_EQ(Copy, Info.FInfo);
  EXPECT_EQ(Copy.ExtensionList, "MMX, AVE");
  EXPECT_EQ(Copy.FeatureList, "FPU");
}

}  // namespace
