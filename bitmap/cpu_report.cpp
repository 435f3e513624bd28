// Formats the detected processor record for the console runner, and reads the caches
// the system reports, or the processor's own description of them.
#include "cpu_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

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
  TCPUFacts Facts;
  {
    const std::lock_guard<std::mutex> Lock(*CPUInfoLock);
    Facts = CPUFactsOf(*SharedCPUInfo);
  }
  Facts.FSystemCaches = ReadSystemCaches();
  return Facts;
}

namespace {

std::string FirstLine(const std::filesystem::path& Path) {
  std::ifstream Stream(Path);
  std::string Line;
  std::getline(Stream, Line);
  return Line;
}

// "48K", "2M" or a plain number of bytes, in KB; 0 when unreadable.
uint32_t SizeKB(const std::string& Text) {
  std::size_t End = 0;
  unsigned long Value = 0;
  try {
    Value = std::stoul(Text, &End);
  } catch (const std::exception&) {
    return 0;
  }
  const std::string Unit = Text.substr(End);
  if (Unit == "K") return static_cast<uint32_t>(Value);
  if (Unit == "M") return static_cast<uint32_t>(Value * 1024);
  if (Unit.empty()) return static_cast<uint32_t>(Value / 1024);
  return 0;
}

std::string CacheName(const TCacheLevel& Cache) {
  std::string Name(1, 'L');
  Name += std::to_string(Cache.FLevel);
  if (Cache.FType == "Data") Name += " data";
  if (Cache.FType == "Instruction") Name += " code";
  return Name;
}

// Data before code within a level, as the record lists them the other way round.
std::vector<TCacheLevel> SortedCaches(std::vector<TCacheLevel> Caches) {
  const auto Rank = [](const TCacheLevel& Cache) {
    return Cache.FType == "Data" ? 0 : Cache.FType == "Instruction" ? 1 : 2;
  };
  std::stable_sort(Caches.begin(), Caches.end(), [&](const TCacheLevel& A, const TCacheLevel& B) {
    return A.FLevel != B.FLevel ? A.FLevel < B.FLevel : Rank(A) < Rank(B);
  });
  return Caches;
}

constexpr uint32_t LeafStandardMax = 0;
constexpr uint32_t LeafCacheParameters = 4;
constexpr uint32_t LeafExtendedMax = 0x80000000u;
constexpr uint32_t LeafExtendedFeatures = 0x80000001u;
constexpr uint32_t LeafCacheTopology = 0x8000001Du;
constexpr uint32_t TopologyExtensionsBit = 1u << 22;
// More sub-leaves than any processor describes caches in: a list that has not ended
// by then is garbage, and the processor's answers are never trusted to end a loop.
constexpr uint32_t MaxCacheSubLeaves = 32;

// One cache per sub-leaf until one of type 0 (EAX bits 0-4 type, 5-7 level; EBX line
// size, partitions and ways, ECX sets, each stored less one). Sub-leaves of a reserved
// type or without a level are skipped; a list without its end gives nothing.
std::vector<TCacheLevel> ReadCacheSubLeaves(TCPUIDSource& Source, uint32_t Leaf) {
  static const char* const TypeNames[] = {"", "Data", "Instruction", "Unified"};
  std::vector<TCacheLevel> Caches;
  for (uint32_t SubLeaf = 0; SubLeaf < MaxCacheSubLeaves; ++SubLeaf) {
    TCPUIDRegs Regs;
    Source.ExecuteCPUIDSubLeaf(Leaf, SubLeaf, Regs);
    const uint32_t Type = Regs.EAX & 0x1F;
    if (Type == 0) return SortedCaches(std::move(Caches));
    const int Level = static_cast<int>((Regs.EAX >> 5) & 0x7);
    if (Type > 3 || Level == 0) continue;
    const uint64_t Ways = (Regs.EBX >> 22) + 1ull;
    const uint64_t Partitions = ((Regs.EBX >> 12) & 0x3FF) + 1ull;
    const uint64_t LineBytes = (Regs.EBX & 0xFFF) + 1ull;
    const uint64_t Sets = Regs.ECX + 1ull;
    // Only every field at its largest overflows the product; a size beyond the KB
    // field is no cache's either.
    const uint64_t SetBytes = Ways * Partitions * LineBytes;
    if (SetBytes > UINT64_MAX / Sets) continue;
    const uint64_t SizeKB = SetBytes * Sets / 1024;
    if (SizeKB > UINT32_MAX) continue;
    Caches.push_back({Level, TypeNames[Type], static_cast<uint32_t>(SizeKB)});
  }
  return {};
}

}  // namespace

std::vector<TCacheLevel> ReadSysfsCaches(const std::string& Root) {
  std::vector<TCacheLevel> Caches;
  std::error_code Error;
  for (std::filesystem::directory_iterator Entry(Root, Error), End; !Error && Entry != End; Entry.increment(Error)) {
    if (Entry->path().filename().string().rfind("index", 0) != 0) continue;
    TCacheLevel Cache;
    try {
      Cache.FLevel = std::stoi(FirstLine(Entry->path() / "level"));
    } catch (const std::exception&) {
      continue;
    }
    Cache.FType = FirstLine(Entry->path() / "type");
    Cache.FSizeKB = SizeKB(FirstLine(Entry->path() / "size"));
    Caches.push_back(Cache);
  }
  return SortedCaches(std::move(Caches));
}

std::vector<TCacheLevel> ReadCPUIDCaches(TCPUIDSource& Source) {
  try {
    if (!Source.CPUIDSupported()) return {};
    TCPUIDRegs Regs;
    Source.ExecuteCPUID(LeafStandardMax, Regs);
    const uint32_t MaxStandard = Regs.EAX;
    Source.ExecuteCPUID(LeafExtendedMax, Regs);
    const uint32_t MaxExtended = Regs.EAX;
    // Processors with the topology extensions leave leaf 4 reserved and describe their
    // caches in leaf 0x8000001D, in the same layout.
    if (MaxExtended >= LeafCacheTopology) {
      Source.ExecuteCPUID(LeafExtendedFeatures, Regs);
      if (Regs.ECX & TopologyExtensionsBit) {
        std::vector<TCacheLevel> Caches = ReadCacheSubLeaves(Source, LeafCacheTopology);
        if (!Caches.empty()) return Caches;
      }
    }
    if (MaxStandard >= LeafCacheParameters) return ReadCacheSubLeaves(Source, LeafCacheParameters);
  } catch (...) {
    // Half a list would read as the whole: nothing is said instead.
  }
  return {};
}

std::vector<TCacheLevel> ReadSystemCaches(const std::string& Root, TCPUIDSource& Source) {
  std::vector<TCacheLevel> Caches = ReadSysfsCaches(Root);
  return Caches.empty() ? ReadCPUIDCaches(Source) : Caches;
}

TDisplayModel DisplayModelOf(uint32_t Signature) {
  TDisplayModel Model;
  const unsigned Family = (Signature >> 8) & 0xF;
  const unsigned BaseModel = (Signature >> 4) & 0xF;
  Model.FStepping = Signature & 0xF;
  Model.FFamily = Family == 0xF ? Family + ((Signature >> 20) & 0xFF) : Family;
  Model.FModel = Family == 0x6 || Family == 0xF ? BaseModel + (((Signature >> 16) & 0xF) << 4) : BaseModel;
  return Model;
}

namespace {

constexpr const char* RecordHeading = "As CPUID reports it, by the bitmap library's fixed rules:";
constexpr const char* SystemHeading = "As the system reports it:";

std::string DisplayModelLine(uint32_t Signature) {
  const TDisplayModel Model = DisplayModelOf(Signature);
  return "Display model: family " + std::to_string(Model.FFamily) + ", model " + std::to_string(Model.FModel) +
         ", stepping " + std::to_string(Model.FStepping) + " (extended family and model included)";
}

std::string SystemCachesLine(const std::vector<TCacheLevel>& Caches) {
  if (Caches.empty()) return "System caches: not reported";
  std::string Line = "System caches:";
  for (std::size_t I = 0; I < Caches.size(); ++I)
    Line += (I == 0 ? " " : ", ") + CacheName(Caches[I]) + " " + std::to_string(Caches[I].FSizeKB) + " KB";
  return Line + " (per core or shared, as the system reports them)";
}

}  // namespace

std::vector<std::string> CPUReportLines(const TQVXCPUInfo& Info, const std::string& ProcessorName) {
  return CPUReportLines(CPUFactsOf(Info), ProcessorName);
}

std::vector<std::string> CPUReportLines(const TCPUFacts& Info, const std::string& ProcessorName) {
  char Signature[9];
  std::snprintf(Signature, sizeof Signature, "%08X", static_cast<unsigned int>(Info.FSignature));
  // The record's Model and caches differ from the system's on current processors (model
  // 5 beside 85, L2 256 KB beside 1024 KB): each group says whose figures it gives.
  return {
      "Processor: " + ProcessorName,
      RecordHeading,
      "Vendor: " + CPUVendorText(Info.FVendor) + " (" + std::to_string(Info.FVendor) + ")",
      "Family: " + std::to_string(Info.FFamily) + ", Model: " + std::to_string(Info.FModel) +
          ", Signature: 0x" + Signature,
      "Caches: L1 code " + std::to_string(Info.FL1CodeKB) + " KB, L1 data " + std::to_string(Info.FL1DataKB) +
          " KB, L2 " + std::to_string(Info.FL2KB) + " KB, L3 " + std::to_string(Info.FL3KB) + " KB",
      "Extensions: " + Info.FInfo.ExtensionList,
      "Features: " + Info.FInfo.FeatureList,
      "Vector sets: " + VectorSetList(Info.FInfo),
      SystemHeading,
      DisplayModelLine(Info.FSignature),
      SystemCachesLine(Info.FSystemCaches),
  };
}
