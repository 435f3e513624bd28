// The one dispatch table of the drawing operations, and the check of a processor
// record against the instruction-set family a kernel needs.
#include "kernels.h"

#include "cpu_info.h"

namespace {

// Builds for other processors carry no x86 kernel: their entries stay empty and the
// operations report the missing family.
#if QVX_X86_KERNELS
constexpr bool X86Kernels = true;
#define QVX_X86_KERNEL(Kernel) Kernel
#else
constexpr bool X86Kernels = false;
#define QVX_X86_KERNEL(Kernel) nullptr
#endif

}  // namespace

const TKernelTable KernelTable = {
    .FDraw = {CopyRowPlain, TKernelFamily::Plain},
    .FDrawAlpha = {BlendRowPlain, TKernelFamily::Plain},
    .FDrawAlphaMMX = {QVX_X86_KERNEL(BlendRowMMX), TKernelFamily::MMX},
    .FDrawAlphaSSE2 = {QVX_X86_KERNEL(BlendRowSSE2), TKernelFamily::SSE2},
    .FDrawAlphaAVX2 = {QVX_X86_KERNEL(BlendRowAVX2), TKernelFamily::AVX2},
    .FFill = {FillPlain, TKernelFamily::Plain},
    .FFillMMX = {QVX_X86_KERNEL(FillMMX), TKernelFamily::MMX},
    .FFillSSE = {QVX_X86_KERNEL(FillSSE2), TKernelFamily::SSE2},
    .FFillAVX2 = {QVX_X86_KERNEL(FillAVX2), TKernelFamily::AVX2},
};

bool OffersFamily(const QVX_CPU_INFO& Info, TKernelFamily Family) {
  switch (Family) {
    case TKernelFamily::Plain: return true;
    case TKernelFamily::MMX: return X86Kernels && Info.HasMMX;
    // The SSE2 kernels use integer vectors, which arrived with SSE2, not SSE.
    case TKernelFamily::SSE2: return X86Kernels && Info.HasSSE && Info.HasSSE2;
    // HasAVX2 already includes the operating system's saving of the YMM registers.
    case TKernelFamily::AVX2: return X86Kernels && Info.HasAVX2;
  }
  return false;
}

const char* FamilyName(TKernelFamily Family) {
  switch (Family) {
    case TKernelFamily::Plain: return "plain";
    case TKernelFamily::MMX: return "MMX";
    case TKernelFamily::SSE2: return "SSE2";
    case TKernelFamily::AVX2: return "AVX2";
  }
  return "?";
}
