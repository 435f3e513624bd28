// The one dispatch table of the drawing operations, and the check of a processor
// record against the instruction-set family a kernel needs.
#include "kernels.h"

#if defined(__x86_64__) || defined(__i386__)
const TKernelTable KernelTable = {
    {CopyRowPlain, TKernelFamily::Plain},  {BlendRowPlain, TKernelFamily::Plain},
    {BlendRowMMX, TKernelFamily::MMX},     {FillPlain, TKernelFamily::Plain},
    {FillMMX, TKernelFamily::MMX},         {FillSSE2, TKernelFamily::SSE2},
};
#else
const TKernelTable KernelTable = {
    {CopyRowPlain, TKernelFamily::Plain}, {BlendRowPlain, TKernelFamily::Plain},
    {nullptr, TKernelFamily::MMX},        {FillPlain, TKernelFamily::Plain},
    {nullptr, TKernelFamily::MMX},        {nullptr, TKernelFamily::SSE2},
};
#endif

bool OffersFamily(const QVX_CPU_INFO& Info, TKernelFamily Family) {
#if defined(__x86_64__) || defined(__i386__)
  switch (Family) {
    case TKernelFamily::Plain: return true;
    case TKernelFamily::MMX: return Info.HasMMX;
    // The SSE2 kernels use integer vectors, which arrived with SSE2, not SSE.
    case TKernelFamily::SSE2: return Info.HasSSE && Info.HasSSE2;
  }
  return false;
#else
  (void)Info;
  return Family == TKernelFamily::Plain;
#endif
}

const char* FamilyName(TKernelFamily Family) {
  switch (Family) {
    case TKernelFamily::Plain: return "plain";
    case TKernelFamily::MMX: return "MMX";
    case TKernelFamily::SSE2: return "SSE2";
  }
  return "?";
}
