// The processor record as a copyable value and as text lines, for the run's record and
// the console runner's processor listing; after the record's own lines, what the
// record's fixed rules cannot tell on current processors: the model with its extended
// bits, and the caches as the system reports them (or, without the system's tree, as
// the processor describes them).
#pragma once

#include <string>
#include <vector>

#include "cpu_info.h"

// The vendor's text from the vendor table, or "unknown" when none was recognised.
std::string CPUVendorText(uint8_t Vendor);

// The vector instruction sets the drawing kernels may use on this processor, the
// operating system's register saving included: "SSE2, AVX, AVX2", or "none".
std::string VectorSetList(const QVX_CPU_INFO& Info);

// One cache as the system describes it: level 1 to 3, "Data", "Instruction" or
// "Unified", and its size.
struct TCacheLevel {
  int FLevel = 0;
  std::string FType;
  uint32_t FSizeKB = 0;

  bool operator==(const TCacheLevel&) const = default;
};

// Where the system describes the first processor's caches.
inline constexpr const char* SystemCacheRoot = "/sys/devices/system/cpu/cpu0/cache";

// The caches under Root (its index*/level, type and size files, sizes such as "48K"
// or "2M"), by level, data before code; empty when Root has none.
std::vector<TCacheLevel> ReadSysfsCaches(const std::string& Root = SystemCacheRoot);

// The caches as the processor describes them, one per sub-leaf: leaf 0x8000001D where
// leaf 0x80000001 reports the topology extensions, else leaf 4; by level, data before
// code. Empty when neither describes any, when a list does not end within a bounded
// number of sub-leaves, or when the source fails.
std::vector<TCacheLevel> ReadCPUIDCaches(TCPUIDSource& Source);

// The system's tree when it has one, else what the processor describes.
std::vector<TCacheLevel> ReadSystemCaches(const std::string& Root = SystemCacheRoot,
                                          TCPUIDSource& Source = HardwareCPUIDSource());

// The family, model and stepping of a signature as the processor makers count them:
// the extended family added for family 15, the extended model for families 6 and 15.
struct TDisplayModel {
  unsigned FFamily = 0;
  unsigned FModel = 0;
  unsigned FStepping = 0;
};
TDisplayModel DisplayModelOf(uint32_t Signature);

// What the detection found, copied out of the shared record (which cannot be copied):
// the published record and the fields the listing shows.
struct TCPUFacts {
  QVX_CPU_INFO FInfo;
  uint32_t FSignature = 0;
  uint8_t FFamily = 0;
  uint8_t FModel = 0;
  uint16_t FL1CodeKB = 0;
  uint16_t FL1DataKB = 0;
  uint16_t FL2KB = 0;
  uint16_t FL3KB = 0;
  uint8_t FVendor = 0;
  // Not part of the record: the caches the system reports (ReadSystemCaches).
  std::vector<TCacheLevel> FSystemCaches;

  bool operator==(const TCPUFacts&) const = default;
};

TCPUFacts CPUFactsOf(const TQVXCPUInfo& Info);
// The shared record's facts, copied under its lock, with the system's caches; empty
// facts before start-up.
TCPUFacts SharedCPUFacts();

// The processor's name, then the record's lines under a heading that says they are
// CPUID's answers read by the record's fixed rules, then the model and caches under
// one that says they are the system's.
std::vector<std::string> CPUReportLines(const TCPUFacts& Facts, const std::string& ProcessorName);
std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName);
