// The row kernels behind QVX's drawing operations: their signatures, the one dispatch
// table with an entry per operation and instruction-set family, and the check that a
// processor record offers the family a kernel needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Declared only: the instruction-set files include this header under their own
// target flags and must not compile any of the library's inline code with them.
struct QVX_CPU_INFO;

// Count pixels of Src to Dst: copied, or premultiplied ARGB blended over Dst (OVER).
// Dst and Src do not overlap.
using TRowKernel = void (*)(uint32_t* Dst, const uint32_t* Src, size_t Count);
// Count pixels of Dst set to Color.
using TFillKernel = void (*)(uint32_t* Dst, size_t Count, uint32_t Color);

// The instruction-set family a kernel is written for.
enum class TKernelFamily { Plain, MMX, SSE2, AVX2 };

// What a kernel does to its destination.
enum class TKernelOperation { Copy, Blend, Fill };

// The entries of the dispatch table, one per drawing operation of QVX.
enum class TKernelId { Draw, DrawAlpha, DrawAlphaMMX, DrawAlphaSSE2, DrawAlphaAVX2, Fill, FillMMX, FillSSE, FillAVX2 };
inline constexpr std::size_t KernelCount = 9;

// One entry: the operation's name (as QVX's method and its error messages call it),
// what it does, the family it needs, and the kernel. The kernel is null when this
// build carries no kernel of that family (processors other than x86).
struct TKernel {
  TKernelId FId;
  const char* FName;
  TKernelOperation FOperation;
  TKernelFamily FFamily;
  // Copy and Blend.
  TRowKernel FRow;
  // Fill.
  TFillKernel FFill;
};

// The one dispatch table, in TKernelId order.
extern const std::array<TKernel, KernelCount> KernelTable;

inline const TKernel& KernelOf(TKernelId Id) { return KernelTable[static_cast<std::size_t>(Id)]; }

// True when Info offers Family and this build carries kernels of it.
bool OffersFamily(const QVX_CPU_INFO& Info, TKernelFamily Family);
// True when this build carries the kernels of Family, whatever the processor.
bool BuildCarriesFamily(TKernelFamily Family);
// The family's name as the error messages print it ("MMX", "SSE2", "AVX2").
const char* FamilyName(TKernelFamily Family);

// Plain C++ kernels, for every processor.
void CopyRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count);
void BlendRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillPlain(uint32_t* Dst, size_t Count, uint32_t Color);

// The x86 kernels, one file per family, compiled only for x86.
// 64-bit MMX kernels; they leave the FPU state empty.
void BlendRowMMX(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillMMX(uint32_t* Dst, size_t Count, uint32_t Color);
// 128-bit SSE2 kernels.
void BlendRowSSE2(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillSSE2(uint32_t* Dst, size_t Count, uint32_t Color);
// 256-bit AVX2 kernels.
void BlendRowAVX2(uint32_t* Dst, const uint32_t* Src, size_t Count);
void FillAVX2(uint32_t* Dst, size_t Count, uint32_t Color);
