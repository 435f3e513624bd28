// The x86 backend of the processor probe: the CPUID instruction, the EFLAGS ID-bit
// test for its presence, the x87 probe for processors without it, and XGETBV for the
// register state the operating system saves.
#include <cpuid.h>
#include <x86intrin.h>

#include "cpu_info.h"

void ExecuteCPUIDSubLeaf(uint32_t Leaf, uint32_t SubLeaf, TCPUIDRegs& Regs) {
  unsigned int A = 0, B = 0, C = 0, D = 0;
  __cpuid_count(Leaf, SubLeaf, A, B, C, D);
  Regs.EAX = A;
  Regs.EBX = B;
  Regs.ECX = C;
  Regs.EDX = D;
}

// Sub-leaf 0 always, so leaves with sub-leaves answer the same on every call.
void ExecuteCPUID(uint32_t Leaf, TCPUIDRegs& Regs) { ExecuteCPUIDSubLeaf(Leaf, 0u, Regs); }

bool CPUIDSupported() {
  // The ID bit can be toggled only where CPUID exists. The intrinsics keep the
  // compiler aware of the stack use, unlike hand-written push/pop of the flags.
  constexpr unsigned int IDBit = 0x200000u;
  const auto First = __readeflags();
  __writeeflags(First ^ IDBit);
  const auto Second = __readeflags();
  return First != Second;
}

bool FPUPresent() {
  uint16_t Status = 0x5A5A;
  asm volatile("fninit\n\tfnstsw %0"
               : "+m"(Status)
               :
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
  if (Status != 0) return false;
  uint16_t Control = 0;
  asm volatile("fnstcw %0" : "=m"(Control));
  return (Control & 0x103F) == 0x3F;
}

uint64_t ReadXCR0() {
  // Written out rather than _xgetbv, which would need the whole file built for XSAVE.
  uint32_t Low = 0, High = 0;
  asm volatile("xgetbv" : "=a"(Low), "=d"(High) : "c"(0u));
  return (static_cast<uint64_t>(High) << 32) | Low;
}
