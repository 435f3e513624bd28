// The processor probe's backend for processor families without CPUID: the probe then
// finds nothing, and the record stays empty.
#include "cpu_info.h"

void ExecuteCPUID(uint32_t /*Leaf*/, TCPUIDRegs& Regs) { Regs = TCPUIDRegs{}; }

void ExecuteCPUIDSubLeaf(uint32_t /*Leaf*/, uint32_t /*SubLeaf*/, TCPUIDRegs& Regs) { Regs = TCPUIDRegs{}; }

bool CPUIDSupported() { return false; }

bool FPUPresent() { return false; }

uint64_t ReadXCR0() { return 0; }
