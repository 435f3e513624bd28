// 128-bit SSE2 kernels: the fill with aligned 16-byte stores.
#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "kernels.h"

void FillSSE2(uint32_t* Dst, size_t Count, uint32_t Color) {
  size_t I = 0;
  // Single pixels up to the first 16-byte boundary, so every vector store is aligned.
  while (I < Count && (reinterpret_cast<uintptr_t>(Dst + I) & 15) != 0) Dst[I++] = Color;
  const __m128i V = _mm_set1_epi32(static_cast<int>(Color));
  for (; I + 16 <= Count; I += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(Dst + I), V);
    _mm_store_si128(reinterpret_cast<__m128i*>(Dst + I + 4), V);
    _mm_store_si128(reinterpret_cast<__m128i*>(Dst + I + 8), V);
    _mm_store_si128(reinterpret_cast<__m128i*>(Dst + I + 12), V);
  }
  for (; I + 4 <= Count; I += 4) _mm_store_si128(reinterpret_cast<__m128i*>(Dst + I), V);
  for (; I < Count; ++I) Dst[I] = Color;
}

#endif
