// Formats the detected processor record for the console runner.
#include "cpu_report.h"

#include <cstdio>

std::string CPUVendorText(uint8_t Vendor) {
  if (Vendor == 0 || Vendor >= CPUVendorCount) return "unknown";
  const TCPUVendorID& Entry = CPUVendorIDs[Vendor];
  return std::string(Entry.FText, Entry.FLength);
}

std::string VectorSetList(const QVX_CPU_INFO& Info) {
  std::string List;
  if (Info.HasSSE && Info.HasSSE2) AppendListItem(List, "SSE2");
  if (Info.HasAVX && Info.HasYMMState) AppendListItem(List, "AVX");
  if (Info.HasAVX2) AppendListItem(List, "AVX2");
  return List.empty() ? "none" : List;
}

std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName) {
  char Signature[9];
  std::snprintf(Signature, sizeof Signature, "%08X", static_cast<unsigned int>(Info.FSignature));
  return {
      "Processor: " + ProcessorName,
      "Vendor: " + CPUVendorText(Info.FVendor) + " (" + std::to_string(Info.FVendor) + ")",
      "Family: " + std::to_string(Info.FFamily) + ", Model: " + std::to_string(Info.FModel) +
          ", Signature: 0x" + Signature,
      "Caches: L1 code " + std::to_string(Info.FL1CodeKB) + " KB, L1 data " + std::to_string(Info.FL1DataKB) +
          " KB, L2 " + std::to_string(Info.FL2KB) + " KB, L3 " + std::to_string(Info.FL3KB) + " KB",
      "Extensions: " + Info.FInfo.ExtensionList,
      "Features: " + Info.FInfo.FeatureList,
      "Vector sets: " + VectorSetList(Info.FInfo),
  };
}
