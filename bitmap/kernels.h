// The row kernels behind QVX's drawing operations: their signatures, the dispatch
// table that holds one entry per operation and instruction-set family, and the
// check that a processor record offers the family a kernel needs.
#pragma once

#include <cstddef>
#include <cstdint>

// Declared only: the instruction-set files include this header under their own
// target flags and must not compile any of the library's inline code with them.
struct QVX_CPU_INFO;

// Count premultiplied ARGB pixels of Src blended over Dst (OVER); Dst and Src do not overlap.
using TBlendRowKernel = void (*)(uint32_t* Dst, const uint32_t* Src, size_t Count);
// Count pixels of Src copied to Dst; Dst and Src do not overlap.
using TCopyRowKernel = void (*)(uint32_t* Dst, const uint32_t* Src, size_t Count);
// Count pixels of Dst set to Color.
using TFillKernel = void (*)(uint32_t* Dst, size_t Count, uint32_t Color);

// The instruction-set family a kernel is written for.
enum class TKernelFamily { Plain, MMX, SSE2, AVX2 };

// One kernel of the table with the family it needs. Kernel is null when this build
// carries no kernel of that family (processors other than x86).
template <typename TKernel>
struct TKernelEntry {
  TKernel FKernel;
  TKernelFamily FFamily;
};

// The one dispatch table: the kernel each drawing operation runs.
struct TKernelTable {
  TKernelEntry<TCopyRowKernel> FDraw;
  TKernelEntry<TBlendRowKernel> FDrawAlpha;
  TKernelEntry<TBlendRowKernel> FDrawAlphaMMX;
  TKernelEntry<TBlendRowKernel> FDrawAlphaSSE2;
  TKernelEntry<TBlendRowKernel> FDrawAlphaAVX2;
  TKernelEntry<TFillKernel> FFill;
  TKernelEntry<TFillKernel> FFillMMX;
  TKernelEntry<TFillKernel> FFillSSE;
  TKernelEntry<TFillKernel> FFillAVX2;
};

extern const TKernelTable KernelTable;

// True when Info offers Family and this build carries kernels of it.
bool OffersFamily(const QVX_CPU_INFO& Info, TKernelFamily Family);
// The family's name as the error messages print it ("MMX", "SSE2", "AVX2").
const char* FamilyName(TKernelFamily Family);

// Plain C++ kernels, for every processor.
void CopyRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count);
void BlendRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillPlain(uint32_t* Dst, size_t Count, uint32_t Color);

// The x86 kernels, one file per family; the build compiles them only for x86, where
// it defines QVX_X86_KERNELS to 1.
// 64-bit MMX kernels; they leave the FPU state empty.
void BlendRowMMX(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillMMX(uint32_t* Dst, size_t Count, uint32_t Color);
// 128-bit SSE2 kernels.
void BlendRowSSE2(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillSSE2(uint32_t* Dst, size_t Count, uint32_t Color);
// 256-bit AVX2 kernels.
void BlendRowAVX2(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillAVX2(uint32_t* Dst, size_t Count, uint32_t Color);
