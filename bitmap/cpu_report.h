// The processor record as a copyable value and as text lines, for the run's record and
// the console runner's processor listing.
#pragma once

#include <string>
#include <vector>

#include "cpu_info.h"

// The vendor's text from the vendor table, or "unknown" when none was recognised.
std::string CPUVendorText(uint8_t Vendor);

// The vector instruction sets the drawing kernels may use on this processor, the
// operating system's register saving included: "SSE2, AVX, AVX2", or "none".
std::string VectorSetList(const QVX_CPU_INFO& Info);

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

  bool operator==(const TCPUFacts&) const = default;
};

TCPUFacts CPUFactsOf(const TQVXCPUInfo& Info);
// The shared record's facts, copied under its lock; empty facts before start-up.
TCPUFacts SharedCPUFacts();

std::vector<std::string> CPUReportLines(const TCPUFacts& Facts, const std::string& ProcessorName);
std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName);
