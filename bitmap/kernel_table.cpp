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

using enum TKernelFamily;
using Id = TKernelId;
using Op = TKernelOperation;

}  // namespace

const std::array<TKernel, KernelCount> KernelTable = {{
    {Id::Draw, "Draw", Op::Copy, Plain, CopyRowPlain, nullptr},
    {Id::DrawAlpha, "DrawAlpha", Op::Blend, Plain, BlendRowPlain, nullptr},
    {Id::DrawAlphaMMX, "DrawAlphaMMX", Op::Blend, MMX, QVX_X86_KERNEL(BlendRowMMX), nullptr},
    {Id::DrawAlphaSSE2, "DrawAlphaSSE2", Op::Blend, SSE2, QVX_X86_KERNEL(BlendRowSSE2), nullptr},
    {Id::DrawAlphaAVX2, "DrawAlphaAVX2", Op::Blend, AVX2, QVX_X86_KERNEL(BlendRowAVX2), nullptr},
    {Id::Fill, "Fill", Op::Fill, Plain, nullptr, FillPlain},
    {Id::FillMMX, "FillMMX", Op::Fill, MMX, nullptr, QVX_X86_KERNEL(FillMMX)},
    {Id::FillSSE, "FillSSE", Op::Fill, SSE2, nullptr, QVX_X86_KERNEL(FillSSE2)},
    {Id::FillAVX2, "FillAVX2", Op::Fill, AVX2, nullptr, QVX_X86_KERNEL(FillAVX2)},
}};


bool BuildCarriesFamily(TKernelFamily Family) { return Family == Plain || X86Kernels; }

bool OffersFamily(const QVX_CPU_INFO& Info, TKernelFamily Family) {
  if (!BuildCarriesFamily(Family)) return false;
  switch (Family) {
    case Plain: return true;
    case MMX: return Info.HasMMX;
    // The SSE2 kernels use integer vectors, which arrived with SSE2, not SSE.
    case SSE2: return Info.HasSSE && Info.HasSSE2;
    // HasAVX2 already includes the operating system's saving of the YMM registers.
    case AVX2: return Info.HasAVX2;
  }
  return false;
}

const char* FamilyName(TKernelFamily Family) {
  switch (Family) {
    case Plain: return "plain";
    case MMX: return "MMX";
    case SSE2: return "SSE2";
    case AVX2: return "AVX2";
  }
  return "?";
}
