// The processor probe: reads the CPUID leaves in a fixed order, turns them into the
// flag word, the vendor index, family, model and cache sizes, and derives the
// published record with its two name lists.
#include "cpu_info.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const TCPUVendorID CPUVendorIDs[CPUVendorCount] = {
    {0, {}},
    {12, {'A', 'u', 't', 'h', 'e', 'n', 't', 'i', 'c', 'A', 'M', 'D'}},
    {12, {'C', 'e', 'n', 't', 'a', 'u', 'r', 'H', 'a', 'u', 'l', 's'}},
    {12, {'C', 'y', 'r', 'i', 'x', 'I', 'n', 's', 't', 'e', 'a', 'd'}},
    {12, {'G', 'e', 'n', 'u', 'i', 'n', 'e', 'I', 'n', 't', 'e', 'l'}},
    {12, {'G', 'e', 'n', 'u', 'i', 'n', 'e', 'T', 'M', 'x', '8', '6'}},
    {12, {'N', 'e', 'x', 'G', 'e', 'n', 'D', 'r', 'i', 'v', 'e', 'n'}},
    {12, {'R', 'i', 's', 'e', 'R', 'i', 's', 'e', 'R', 'i', 's', 'e'}},
    {4, {'U', 'M', 'C', ' '}},
    {12, {'G', 'e', 'o', 'd', 'e', ' ', 'b', 'y', ' ', 'N', 'S', 'C'}},
    {3, {'S', 'i', 'S'}},
};

namespace {

constexpr uint8_t VendorAMD = 1;
constexpr uint8_t VendorCentaur = 2;
constexpr uint8_t VendorCyrix = 3;
constexpr uint8_t VendorIntel = 4;
constexpr uint8_t VendorNSC = 9;

constexpr uint32_t LeafStandardMax = 0;
constexpr uint32_t LeafFeatures = 1;
constexpr uint32_t LeafCacheDescriptors = 2;
constexpr uint32_t LeafStructuredFeatures = 7;
constexpr uint32_t LeafExtendedMax = 0x80000000u;
constexpr uint32_t LeafExtendedFeatures = 0x80000001u;
constexpr uint32_t LeafL1Cache = 0x80000005u;
constexpr uint32_t LeafL2Cache = 0x80000006u;

constexpr uint32_t FlagFPU = 0;
constexpr uint32_t FlagSEP = 3;
constexpr uint32_t FlagMONITOR = 16;

constexpr uint32_t OSXSAVEBit = 27;        // leaf 1 ECX
constexpr uint32_t AVX2Bit = 5;            // leaf 7 EBX
constexpr uint64_t XCR0XMMAndYMM = 0x6;    // SSE and AVX state saved by the OS

constexpr uint32_t Bit(uint32_t Index) { return 1u << Index; }

// Register bit -> flag-word bit.
struct TBitMove {
  uint32_t FFrom;
  uint32_t FTo;
};

constexpr TBitMove StandardEDXBits[] = {
    {0, 0}, {4, 1}, {8, 2}, {11, FlagSEP}, {15, 4}, {5, 5}, {23, 6}, {24, 7}, {25, 8}, {26, 9},
};
// ECX bit 3 (MONITOR) is missing on purpose: only one vendor's answer is trusted.
constexpr TBitMove StandardECXBits[] = {
    {0, 10}, {9, 11}, {19, 12}, {20, 13}, {13, 17}, {23, 26}, {28, 27},
};
constexpr TBitMove ExtendedEDXBits[] = {{29, 18}, {22, 19}, {30, 20}, {31, 21}};
constexpr TBitMove ExtendedECXBits[] = {{6, 14}, {7, 15}, {5, 22}, {4, 23}, {8, 24}, {12, 25}};

template <std::size_t N>
uint32_t MoveBits(uint32_t Register, const TBitMove (&Moves)[N]) {
  uint32_t Flags = 0;
  for (const TBitMove& Move : Moves)
    if (Register & Bit(Move.FFrom)) Flags |= Bit(Move.FTo);
  return Flags;
}

struct TFlagField {
  uint32_t FBit;
  bool QVX_CPU_INFO::*FField;
};

constexpr TFlagField FlagFields[] = {
    {6, &QVX_CPU_INFO::HasMMX},       {19, &QVX_CPU_INFO::HasMMXExt},  {8, &QVX_CPU_INFO::HasSSE},
    {9, &QVX_CPU_INFO::HasSSE2},      {10, &QVX_CPU_INFO::HasSSE3},    {11, &QVX_CPU_INFO::HasSSSE3},
    {12, &QVX_CPU_INFO::HasSSE41},    {13, &QVX_CPU_INFO::HasSSE42},   {14, &QVX_CPU_INFO::HasSSE4A},
    {27, &QVX_CPU_INFO::HasAVX},      {26, &QVX_CPU_INFO::HasPOPCNT},  {18, &QVX_CPU_INFO::Has64Bit},
    {0, &QVX_CPU_INFO::HasFPU},       {1, &QVX_CPU_INFO::HasTSC},      {5, &QVX_CPU_INFO::HasMSR},
    {2, &QVX_CPU_INFO::HasCX8},       {17, &QVX_CPU_INFO::HasCX16},    {3, &QVX_CPU_INFO::HasSEP},
    {4, &QVX_CPU_INFO::HasCMOV},      {7, &QVX_CPU_INFO::HasFXSR},     {16, &QVX_CPU_INFO::HasMONITOR},
    {21, &QVX_CPU_INFO::Has3DNow},    {20, &QVX_CPU_INFO::Has3DNowExt},
};
static_assert(std::size(FlagFields) == 23);

struct TListItem {
  bool QVX_CPU_INFO::*FField;
  const char* FText;
};

// The 64-bit item follows these; its text depends on the vendor.
constexpr TListItem ExtensionItems[] = {
    {&QVX_CPU_INFO::HasMMX, "MMX"},       {&QVX_CPU_INFO::HasMMXExt, "MMX Ext"},
    {&QVX_CPU_INFO::Has3DNow, "3DNow"},   {&QVX_CPU_INFO::Has3DNowExt, "3DNow Ext"},
    {&QVX_CPU_INFO::HasSSE, "SSE"},       {&QVX_CPU_INFO::HasSSE2, "SSE2"},
    {&QVX_CPU_INFO::HasSSE3, "SSE3"},     {&QVX_CPU_INFO::HasSSSE3, "SSSE3"},
    {&QVX_CPU_INFO::HasSSE41, "SSE4.1"},  {&QVX_CPU_INFO::HasSSE42, "SSE4.2"},
    // "AVE", not "AVX": the record's fixed text, which listings and their readers
    // compare against; it is no typo to correct.
    {&QVX_CPU_INFO::HasSSE4A, "SSE4A"},   {&QVX_CPU_INFO::HasAVX, "AVE"},
};

constexpr TListItem FeatureItems[] = {
    {&QVX_CPU_INFO::HasFPU, "FPU"},   {&QVX_CPU_INFO::HasPOPCNT, "POPCNT"},
    {&QVX_CPU_INFO::HasTSC, "TSC"},   {&QVX_CPU_INFO::HasMSR, "MSR"},
    {&QVX_CPU_INFO::HasCX8, "CX8"},   {&QVX_CPU_INFO::HasCX16, "CX16"},
    {&QVX_CPU_INFO::HasSEP, "SEP"},   {&QVX_CPU_INFO::HasCMOV, "CMOV"},
    {&QVX_CPU_INFO::HasFXSR, "FXSR"}, {&QVX_CPU_INFO::HasMONITOR, "MONITOR"},
};

enum class TCacheLevel : uint8_t { L1Code, L1Data, L1Both, L2, L3 };

// When a descriptor byte counts.
enum class TDescriptorRule : uint8_t {
  Always,
  // "No level 3" means something only once a level-2 cache has been seen.
  AfterLevelTwo,
  // Cyrix and NSC use 0x70 for a TLB, not for a trace cache.
  NotCyrixOrNSC,
  // A unified level-1 cache on Cyrix and NSC; another level-2 size elsewhere.
  OnlyCyrixOrNSC,
};

// One byte of leaf 2 and the cache size it gives.
struct TCacheDescriptor {
  uint8_t FByte;
  TCacheLevel FLevel;
  uint16_t FKB;
  TDescriptorRule FRule;
};

constexpr TCacheDescriptor CacheDescriptors[] = {
    {0x06, TCacheLevel::L1Code, 8,    TDescriptorRule::Always},
    {0x08, TCacheLevel::L1Code, 16,   TDescriptorRule::Always},
    {0x0A, TCacheLevel::L1Data, 8,    TDescriptorRule::Always},
    {0x0C, TCacheLevel::L1Data, 16,   TDescriptorRule::Always},
    {0x22, TCacheLevel::L3,     512,  TDescriptorRule::Always},
    {0x23, TCacheLevel::L3,     1024, TDescriptorRule::Always},
    {0x25, TCacheLevel::L3,     2048, TDescriptorRule::Always},
    {0x29, TCacheLevel::L3,     4096, TDescriptorRule::Always},
    {0x2C, TCacheLevel::L1Data, 32,   TDescriptorRule::Always},
    {0x30, TCacheLevel::L1Code, 32,   TDescriptorRule::Always},
    {0x39, TCacheLevel::L2,     128,  TDescriptorRule::Always},
    {0x3B, TCacheLevel::L2,     128,  TDescriptorRule::Always},
    {0x3C, TCacheLevel::L2,     256,  TDescriptorRule::Always},
    {0x40, TCacheLevel::L3,     0,    TDescriptorRule::AfterLevelTwo},
    {0x41, TCacheLevel::L2,     128,  TDescriptorRule::Always},
    {0x42, TCacheLevel::L2,     256,  TDescriptorRule::Always},
    {0x43, TCacheLevel::L2,     512,  TDescriptorRule::Always},
    {0x44, TCacheLevel::L2,     1024, TDescriptorRule::Always},
    {0x45, TCacheLevel::L2,     2048, TDescriptorRule::Always},
    {0x60, TCacheLevel::L1Data, 16,   TDescriptorRule::Always},
    {0x66, TCacheLevel::L1Data, 8,    TDescriptorRule::Always},
    {0x67, TCacheLevel::L1Data, 16,   TDescriptorRule::Always},
    {0x68, TCacheLevel::L1Data, 32,   TDescriptorRule::Always},
    {0x70, TCacheLevel::L1Code, 12,   TDescriptorRule::NotCyrixOrNSC},
    {0x71, TCacheLevel::L1Code, 16,   TDescriptorRule::Always},
    {0x72, TCacheLevel::L1Code, 32,   TDescriptorRule::Always},
    {0x78, TCacheLevel::L2,     1024, TDescriptorRule::Always},
    {0x79, TCacheLevel::L2,     128,  TDescriptorRule::Always},
    {0x7A, TCacheLevel::L2,     256,  TDescriptorRule::Always},
    {0x7B, TCacheLevel::L2,     512,  TDescriptorRule::Always},
    {0x7C, TCacheLevel::L2,     1024, TDescriptorRule::Always},
    {0x7D, TCacheLevel::L2,     2048, TDescriptorRule::Always},
    {0x7F, TCacheLevel::L2,     512,  TDescriptorRule::Always},
    {0x80, TCacheLevel::L1Both, 8,    TDescriptorRule::OnlyCyrixOrNSC},
    {0x82, TCacheLevel::L2,     256,  TDescriptorRule::Always},
    {0x83, TCacheLevel::L2,     512,  TDescriptorRule::Always},
    {0x84, TCacheLevel::L2,     1024, TDescriptorRule::Always},
    {0x85, TCacheLevel::L2,     2048, TDescriptorRule::Always},
    {0x86, TCacheLevel::L2,     512,  TDescriptorRule::Always},
    {0x87, TCacheLevel::L2,     1024, TDescriptorRule::Always},
};

const char* SixtyFourBitName(uint8_t Vendor) {
  if (Vendor == VendorIntel) return "EM64T";
  if (Vendor == VendorAMD) return "AMD64";
  return "64-bit";
}

class THardwareCPUIDSource final : public TCPUIDSource {
public:
  void ExecuteCPUID(uint32_t Leaf, TCPUIDRegs& Regs) override { ::ExecuteCPUID(Leaf, Regs); }
  void ExecuteCPUIDSubLeaf(uint32_t Leaf, uint32_t SubLeaf, TCPUIDRegs& Regs) override {
    ::ExecuteCPUIDSubLeaf(Leaf, SubLeaf, Regs);
  }
  bool CPUIDSupported() override { return ::CPUIDSupported(); }
  bool FPUPresent() override { return ::FPUPresent(); }
  uint64_t ReadXCR0() override { return ::ReadXCR0(); }
};

}  // namespace

TCPUIDSource& HardwareCPUIDSource() {
  // Constant-initialised, so it is usable from library start-up code that runs before
  // ordinary static initialisers.
  static constinit THardwareCPUIDSource Source;
  return Source;
}

void AppendListItem(std::string& List, const std::string& Item) {
  if (!List.empty()) List += ", ";
  List += Item;
}

TQVXCPUInfo::TQVXCPUInfo(TCPUIDSource& Source) : FSource(Source) {}

void TQVXCPUInfo::GetInfo(QVX_CPU_INFO& Info) const { Info = FInfo; }

void TQVXCPUInfo::Detect() {
  try {
    Probe();
    for (const TFlagField& Field : FlagFields)
      if (FFlags & Bit(Field.FBit)) FInfo.*Field.FField = true;
    if ((FXCR0 & XCR0XMMAndYMM) == XCR0XMMAndYMM) FInfo.HasYMMState = true;
    if ((FStructuredEBX & Bit(AVX2Bit)) && FInfo.HasAVX && FInfo.HasYMMState) FInfo.HasAVX2 = true;

    // Each list is built aside and moved in whole, so a failure never leaves half a list.
    std::string Extensions;
    for (const TListItem& Item : ExtensionItems)
      if (FInfo.*Item.FField) AppendListItem(Extensions, Item.FText);
    if (FInfo.Has64Bit) AppendListItem(Extensions, SixtyFourBitName(FVendor));
    FInfo.ExtensionList = std::move(Extensions);

    std::string Features;
    for (const TListItem& Item : FeatureItems)
      if (FInfo.*Item.FField) AppendListItem(Features, Item.FText);
    FInfo.FeatureList = std::move(Features);
  } catch (...) {
    // A record that holds less is the only outcome of a failed detection.
  }
}

void TQVXCPUInfo::Probe() {
  ClearProbeFields();
  try {
    if (!FSource.CPUIDSupported()) {
      if (FSource.FPUPresent()) FFlags |= Bit(FlagFPU);
      return;
    }
    TCPUIDRegs Regs;
    FSource.ExecuteCPUID(LeafStandardMax, Regs);
    const uint32_t MaxStandard = Regs.EAX;
    ReadVendor();
    if (MaxStandard >= LeafFeatures) ReadStandardLeaf();
    if (MaxStandard >= LeafCacheDescriptors) ReadCacheDescriptors();
    if (MaxStandard >= LeafStructuredFeatures) ReadStructuredLeaf();
    // Some processors offer extended leaves even with no standard leaf beyond 0.
    FSource.ExecuteCPUID(LeafExtendedMax, Regs);
    const uint32_t MaxExtended = Regs.EAX;
    if (MaxExtended >= LeafExtendedFeatures) ReadExtendedLeaf();
    if (MaxExtended >= LeafL2Cache) ReadExtendedCacheSizes();
  } catch (...) {
    // What was read before the failure stays.
  }
}

void TQVXCPUInfo::ClearProbeFields() {
  FSignature = 0;
  FFamily = 0;
  FModel = 0;
  FL1CodeKB = 0;
  FL1DataKB = 0;
  FL2KB = 0;
  FL3KB = 0;
  FFlags = 0;
  FStructuredEBX = 0;
  FXCR0 = 0;
}

void TQVXCPUInfo::ReadVendor() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafStandardMax, Regs);
  TCPUVendorID Found{12, {}};
  const uint32_t Parts[3] = {Regs.EBX, Regs.EDX, Regs.ECX};
  for (int Part = 0; Part < 3; ++Part)
    for (int Byte = 0; Byte < 4; ++Byte)
      Found.FText[Part * 4 + Byte] = static_cast<char>((Parts[Part] >> (8 * Byte)) & 0xFF);

  FVendor = 0;
  for (int Index = CPUVendorCount - 1; Index >= 0; --Index) {
    if (std::memcmp(&Found, &CPUVendorIDs[Index], sizeof(TCPUVendorID)) == 0) {
      FVendor = static_cast<uint8_t>(Index);
      break;
    }
  }
}

void TQVXCPUInfo::ReadStandardLeaf() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafFeatures, Regs);
  FSignature = Regs.EAX;
  FFamily = static_cast<uint8_t>((Regs.EAX >> 8) & 0xF);
  FModel = static_cast<uint8_t>((Regs.EAX >> 4) & 0xF);
  if (FFamily == 15) {
    FFamily = static_cast<uint8_t>(FFamily + ((Regs.EAX >> 20) & 0xFF));
    FModel = static_cast<uint8_t>(FModel + ((Regs.EAX >> 16) & 0xF) * 16);
  }

  FFlags |= MoveBits(Regs.EDX, StandardEDXBits);
  // Early processors of this vendor report SEP without supporting it; the mask keeps
  // the processor-type bits, so only plain early signatures are below the limit.
  if ((FFlags & Bit(FlagSEP)) && FVendor == VendorIntel && (FSignature & 0x0FFF3FFFu) < 0x633u)
    FFlags &= ~Bit(FlagSEP);

  FFlags |= MoveBits(Regs.ECX, StandardECXBits);
  if (FVendor == VendorIntel && (Regs.ECX & Bit(3))) FFlags |= Bit(FlagMONITOR);
  if (Regs.ECX & Bit(OSXSAVEBit)) FXCR0 = FSource.ReadXCR0();
}

void TQVXCPUInfo::ReadStructuredLeaf() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafStructuredFeatures, Regs);
  FStructuredEBX = Regs.EBX;
}

void TQVXCPUInfo::ReadCacheDescriptors() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafCacheDescriptors, Regs);
  const uint32_t Passes = Regs.EAX & 0xFF;
  for (uint32_t Pass = 1; Pass <= Passes; ++Pass) {
    // The low byte of EAX is the pass count, not a descriptor.
    for (int Byte = 1; Byte < 4; ++Byte) ApplyCacheDescriptor(static_cast<uint8_t>(Regs.EAX >> (8 * Byte)));
    for (uint32_t Register : {Regs.EBX, Regs.ECX, Regs.EDX})
      for (int Byte = 0; Byte < 4; ++Byte) ApplyCacheDescriptor(static_cast<uint8_t>(Register >> (8 * Byte)));
    if (Pass < Passes) FSource.ExecuteCPUID(LeafCacheDescriptors, Regs);
  }
}

void TQVXCPUInfo::ApplyCacheDescriptor(uint8_t Descriptor) {
  const TCacheDescriptor* Found = std::find_if(
      std::begin(CacheDescriptors), std::end(CacheDescriptors),
      [Descriptor](const TCacheDescriptor& Entry) { return Entry.FByte == Descriptor; });
  if (Found == std::end(CacheDescriptors)) return;
  const bool CyrixOrNSC = FVendor == VendorCyrix || FVendor == VendorNSC;
  switch (Found->FRule) {
    case TDescriptorRule::Always: break;
    case TDescriptorRule::AfterLevelTwo:
      if (FL2KB == 0) return;
      break;
    case TDescriptorRule::NotCyrixOrNSC:
      if (CyrixOrNSC) return;
      break;
    case TDescriptorRule::OnlyCyrixOrNSC:
      if (!CyrixOrNSC) return;
      break;
  }
  switch (Found->FLevel) {
    case TCacheLevel::L1Code: FL1CodeKB = Found->FKB; break;
    case TCacheLevel::L1Data: FL1DataKB = Found->FKB; break;
    case TCacheLevel::L1Both: FL1CodeKB = FL1DataKB = Found->FKB; break;
    case TCacheLevel::L2: FL2KB = Found->FKB; break;
    case TCacheLevel::L3: FL3KB = Found->FKB; break;
  }
}

void TQVXCPUInfo::ReadExtendedLeaf() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafExtendedFeatures, Regs);
  FFlags |= MoveBits(Regs.EDX, ExtendedEDXBits);
  FFlags |= MoveBits(Regs.ECX, ExtendedECXBits);
}

void TQVXCPUInfo::ReadExtendedCacheSizes() {
  TCPUIDRegs Regs;
  FSource.ExecuteCPUID(LeafL1Cache, Regs);
  // These vendors' leaf 0x80000005 carries no trustworthy level-1 sizes.
  if (FVendor != VendorCyrix && FVendor != VendorIntel) {
    FL1CodeKB = static_cast<uint16_t>(Regs.EDX >> 24);
    FL1DataKB = static_cast<uint16_t>(Regs.ECX >> 24);
  }

  FSource.ExecuteCPUID(LeafL2Cache, Regs);
  if (FVendor == VendorAMD && (FSignature & 0xFFF) == 0x630) {
    // An early model whose leaf reports the wrong level-2 size.
    FL2KB = 64;
  } else if (FVendor == VendorCentaur && FFamily == 6 && (FModel == 7 || FModel == 8)) {
    // These models put the size in the top byte only.
    FL2KB = static_cast<uint16_t>(Regs.ECX >> 24);
  } else {
    FL2KB = static_cast<uint16_t>(Regs.ECX >> 16);
  }
}
