// Processor identification for the bitmap library: the CPUID-based probe of vendor,
// family, model, feature flags and cache sizes, published as the plain record
// QVX_CPU_INFO. The processor itself sits behind TCPUIDSource so the probe can be
// driven by register tables.
#pragma once

#include <cstdint>
#include <string>

// One CPUID result, registers in the order the instruction's documentation lists them.
struct TCPUIDRegs {
  uint32_t EAX = 0;
  uint32_t EBX = 0;
  uint32_t ECX = 0;
  uint32_t EDX = 0;
};

// A length-prefixed vendor text. The length byte takes part in the comparison, so the
// short entries can never equal the 12-character text a processor reports.
struct TCPUVendorID {
  uint8_t FLength;
  char FText[12];
};
static_assert(sizeof(TCPUVendorID) == 13, "vendor entries are compared as 13 raw bytes");

inline constexpr int CPUVendorCount = 11;
extern const TCPUVendorID CPUVendorIDs[CPUVendorCount];

// The published outcome of the detection; copied by value into every bitmap object.
struct QVX_CPU_INFO {
  bool HasMMX = false;
  bool HasMMXExt = false;
  bool HasSSE = false;
  bool HasSSE2 = false;
  bool HasSSE3 = false;
  bool HasSSSE3 = false;
  bool HasSSE41 = false;
  bool HasSSE42 = false;
  bool HasSSE4A = false;
  bool HasAVX = false;
  bool HasPOPCNT = false;
  bool Has64Bit = false;
  bool HasFPU = false;
  bool HasTSC = false;
  bool HasMSR = false;
  bool HasCX8 = false;
  bool HasCX16 = false;
  bool HasSEP = false;
  bool HasCMOV = false;
  bool HasFXSR = false;
  bool HasMONITOR = false;
  bool Has3DNow = false;
  bool Has3DNowExt = false;
  std::string ExtensionList;
  std::string FeatureList;
  // Beyond the 23 flags above: the operating system saves the XMM and YMM registers
  // (OSXSAVE and both state bits of XCR0), without which no 256-bit instruction may run.
  bool HasYMMState = false;
  // AVX2 usable: leaf 7 reports it, AVX is reported and the YMM state is saved.
  bool HasAVX2 = false;

  bool operator==(const QVX_CPU_INFO&) const = default;
};

// The processor's own answers. The platform backend (one file per processor family)
// provides these five. ExecuteCPUID asks sub-leaf 0, as the record's rules expect;
// ExecuteCPUIDSubLeaf serves the leaves that describe one item per sub-leaf (ECX).
// ReadXCR0 executes XGETBV(0), which faults unless leaf 1 reports OSXSAVE, so it is
// asked only after that.
void ExecuteCPUID(uint32_t Leaf, TCPUIDRegs& Regs);
void ExecuteCPUIDSubLeaf(uint32_t Leaf, uint32_t SubLeaf, TCPUIDRegs& Regs);
bool CPUIDSupported();
bool FPUPresent();
uint64_t ReadXCR0();

// Where the probe gets its answers from. Any call may throw; the probe then keeps what
// it had read so far.
class TCPUIDSource {
public:
  virtual ~TCPUIDSource() = default;
  virtual void ExecuteCPUID(uint32_t Leaf, TCPUIDRegs& Regs) = 0;
  virtual void ExecuteCPUIDSubLeaf(uint32_t Leaf, uint32_t SubLeaf, TCPUIDRegs& Regs) = 0;
  virtual bool CPUIDSupported() = 0;
  virtual bool FPUPresent() = 0;
  virtual uint64_t ReadXCR0() = 0;
};

// The source that asks this processor.
TCPUIDSource& HardwareCPUIDSource();

// Appends Item to a list separated by ", ".
void AppendListItem(std::string& List, const std::string& Item);

class TQVXCPUInfo {
public:
  explicit TQVXCPUInfo(TCPUIDSource& Source = HardwareCPUIDSource());
  virtual ~TQVXCPUInfo() = default;
  TQVXCPUInfo(const TQVXCPUInfo&) = delete;
  TQVXCPUInfo& operator=(const TQVXCPUInfo&) = delete;

  // Probes once and fills FInfo. Never lets an error out; a failure leaves a record
  // that simply holds less.
  void Detect();
  void GetInfo(QVX_CPU_INFO& Info) const;

  QVX_CPU_INFO FInfo;
  uint32_t FSignature = 0;
  uint8_t FFamily = 0;
  uint8_t FModel = 0;
  uint16_t FL1CodeKB = 0;
  uint16_t FL1DataKB = 0;
  uint16_t FL2KB = 0;
  uint16_t FL3KB = 0;
  uint32_t FFlags = 0;
  uint8_t FVendor = 0;
  // EBX of leaf 7 (sub-leaf 0), 0 when the processor has no such leaf.
  uint32_t FStructuredEBX = 0;
  // The operating system's XCR0, 0 when leaf 1 does not report OSXSAVE.
  uint64_t FXCR0 = 0;

private:
  void Probe();
  void ClearProbeFields();
  void ReadVendor();
  void ReadStandardLeaf();
  void ReadCacheDescriptors();
  void ApplyCacheDescriptor(uint8_t Descriptor);
  void ReadStructuredLeaf();
  void ReadExtendedLeaf();
  void ReadExtendedCacheSizes();

  TCPUIDSource& FSource;
};
