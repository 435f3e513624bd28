// A scripted processor for the detection tests: register tables per leaf, leaves that
// fail on request, and a log of every leaf asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_info.h"

class TFakeCPUID : public TCPUIDSource {
public:
  // A processor with CPUID whose leaf 0 reports Vendor (12 bytes, zeros allowed) and
  // MaxStandard, and whose leaf 0x80000000 reports MaxExtended.
  TFakeCPUID(const std::string& Vendor, uint32_t MaxStandard, uint32_t MaxExtended) {
    TCPUIDRegs Leaf0{MaxStandard, 0, 0, 0};
    char Text[12] = {};
    std::memcpy(Text, Vendor.data(), std::min<std::size_t>(Vendor.size(), 12));
    std::memcpy(&Leaf0.EBX, Text, 4);
    std::memcpy(&Leaf0.EDX, Text + 4, 4);
    std::memcpy(&Leaf0.ECX, Text + 8, 4);
    Set(0, Leaf0);
    Set(0x80000000u, TCPUIDRegs{MaxExtended, 0, 0, 0});
  }
  // A processor without CPUID.
  explicit TFakeCPUID(bool HasFPU) : FSupported(false), FFPU(HasFPU) {}

  TFakeCPUID& Set(uint32_t Leaf, TCPUIDRegs Regs) {
    FLeaves[Leaf] = {Regs};
    return *this;
  }
  // Successive answers of one leaf; the last one repeats.
  TFakeCPUID& SetSequence(uint32_t Leaf, std::vector<TCPUIDRegs> Answers) {
    FLeaves[Leaf] = std::move(Answers);
    return *this;
  }
  // The answers of a leaf's sub-leaves 0, 1, 2, ...; the last one repeats, so a list
  // without an entry of type 0 never ends.
  TFakeCPUID& SetSubLeaves(uint32_t Leaf, std::vector<TCPUIDRegs> Answers) {
    FSubLeaves[Leaf] = std::move(Answers);
    return *this;
  }
  // The leaf's Nth execution (1-based) and every later one throw; sub-leaf executions
  // count too.
  TFakeCPUID& FailLeaf(uint32_t Leaf, int FromExecution = 1) {
    FFailing[Leaf] = FromExecution;
    return *this;
  }

  void ExecuteCPUID(uint32_t Leaf, TCPUIDRegs& Regs) override {
    const int Execution = Count(Leaf);
    const auto Found = FLeaves.find(Leaf);
    if (Found == FLeaves.end()) {
      Regs = TCPUIDRegs{};
      return;
    }
    const std::size_t Index = std::min<std::size_t>(static_cast<std::size_t>(Execution - 1), Found->second.size() - 1);
    Regs = Found->second[Index];
  }
  void ExecuteCPUIDSubLeaf(uint32_t Leaf, uint32_t SubLeaf, TCPUIDRegs& Regs) override {
    Count(Leaf);
    const auto Found = FSubLeaves.find(Leaf);
    Regs = Found == FSubLeaves.end() ? TCPUIDRegs{}
                                     : Found->second[std::min<std::size_t>(SubLeaf, Found->second.size() - 1)];
  }
  bool CPUIDSupported() override {
    if (FFailSupported) throw std::runtime_error("probe fault");
    return FSupported;
  }
  bool FPUPresent() override { return FFPU; }
  uint64_t ReadXCR0() override {
    ++FXCR0Reads;
    if (FFailXCR0) throw std::runtime_error("XGETBV fault");
    return FXCR0;
  }

  int Executions(uint32_t Leaf) const {
    const auto Found = FExecutions.find(Leaf);
    return Found == FExecutions.end() ? 0 : Found->second;
  }

  bool FSupported = true;
  bool FFPU = true;
  bool FFailSupported = false;
  // XGETBV(0): the operating system's saved-state bits, and how often it was read.
  uint64_t FXCR0 = 0;
  bool FFailXCR0 = false;
  int FXCR0Reads = 0;
  std::vector<uint32_t> FCalls;

private:
  // Logs one execution of Leaf and returns its number, or throws when it is to fail.
  int Count(uint32_t Leaf) {
    FCalls.push_back(Leaf);
    const int Execution = ++FExecutions[Leaf];
    const auto Failing = FFailing.find(Leaf);
    if (Failing != FFailing.end() && Execution >= Failing->second) throw std::runtime_error("CPUID fault");
    return Execution;
  }

  std::map<uint32_t, std::vector<TCPUIDRegs>> FLeaves;
  std::map<uint32_t, std::vector<TCPUIDRegs>> FSubLeaves;
  std::map<uint32_t, int> FFailing;
  std::map<uint32_t, int> FExecutions;
};

inline std::unique_ptr<TQVXCPUInfo> DetectOn(TFakeCPUID& Processor) {
  auto Info = std::make_unique<TQVXCPUInfo>(Processor);
  Info->Detect();
  return Info;
}

// The 23 booleans as a bit string in the record's field order, for compact comparisons.
inline std::string BooleanPattern(const QVX_CPU_INFO& R) {
  const bool Values[] = {R.HasMMX,  R.HasMMXExt, R.HasSSE,     R.HasSSE2,   R.HasSSE3, R.HasSSSE3,
                         R.HasSSE41, R.HasSSE42, R.HasSSE4A,   R.HasAVX,    R.HasPOPCNT, R.Has64Bit,
                         R.HasFPU,  R.HasTSC,    R.HasMSR,     R.HasCX8,    R.HasCX16, R.HasSEP,
                         R.HasCMOV, R.HasFXSR,   R.HasMONITOR, R.Has3DNow,  R.Has3DNowExt};
  std::string Pattern;
  for (bool Value : Values) Pattern += Value ? '1' : '0';
  return Pattern;
}

// Readable failure output for record comparisons.
inline void PrintTo(const QVX_CPU_INFO& Info, std::ostream* Out) {
  *Out << "{" << BooleanPattern(Info) << ", \"" << Info.ExtensionList << "\", \"" << Info.FeatureList << "\"}";
}
