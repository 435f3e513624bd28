// Formats the detected processor record for the console runner.
#include "cpu_report.h"

#include <cstdio>
#include <mutex>

#include "bitmap.h"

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

TCPUFacts CPUFactsOf(const TQVXCPUInfo& Info) {
  TCPUFacts Facts;
  Facts.FInfo = Info.FInfo;
  Facts.FSignature = Info.FSignature;
  Facts.FFamily = Info.FFamily;
  Facts.FModel = Info.FModel;
  Facts.FL1CodeKB = Info.FL1CodeKB;
  Facts.FL1DataKB = Info.FL1DataKB;
  Facts.FL2KB = Info.FL2KB;
  Facts.FL3KB = Info.FL3KB;
  Facts.FVendor = Info.FVendor;
  return Facts;
}

TCPUFacts SharedCPUFacts() {
  if (SharedCPUInfo == nullptr || CPUInfoLock == nullptr) return {};
  const std::lock_guard<std::mutex> Lock(*CPUInfoLock);
  return CPUFactsOf(*SharedCPUInfo);
}

std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName) {
  return CPUReportLines(CPUFactsOf(Info), ProcessorName);
}

std::vector<std::string> CPUReportLines(const TCPUFacts& Info, const std::string& ProcessorName) {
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
