// The processor probe's backend for processor families without CPUID: the probe then
// finds nothing, and the record stays empty.
#if !(defined(__x86_64__) || defined(__i386__))

#include "cpu_info.h"

void ExecuteCPUID(uint32_t /*Leaf*/, TCPUIDRegs& Regs) { Regs = TCPUIDRegs{}; }

bool CPUIDSupported() { return false; }

bool FPUPresent() { return false; }

#endif
