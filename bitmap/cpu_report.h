// The processor record as text lines, for the console runner's processor listing.
#pragma once

#include <string>
#include <vector>

#include "cpu_info.h"

// The vendor's text from the vendor table, or "unknown" when none was recognised.
std::string CPUVendorText(uint8_t Vendor);

// The vector instruction sets the drawing kernels may use on this processor, the
// operating system's register saving included: "SSE2, AVX, AVX2", or "none".
std::string VectorSetList(const QVX_CPU_INFO& Info);

std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName);
