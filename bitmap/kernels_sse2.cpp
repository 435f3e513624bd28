// 128-bit SSE2 kernels: premultiplied OVER four pixels at a time and the fill with
// aligned 16-byte stores.
#include <emmintrin.h>

#include "kernels.h"

namespace {

// Four pixels of Src over four of Dst: each channel of Dst times 255 - source alpha,
// divided by 255 with exact rounding, plus the source channel, saturated. The exact
// division (t + (t >> 8)) >> 8 with t = d * (255 - a) + 128 equals (t * 257) >> 16,
// which the unsigned high multiply gives in one step.
inline __m128i Over4(__m128i S, __m128i D) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Half = _mm_set1_epi16(0x80);
  const __m128i Full = _mm_set1_epi16(0xff);
  const __m128i Scale = _mm_set1_epi16(0x0101);
  const __m128i SLo = _mm_unpacklo_epi8(S, Zero);
  const __m128i SHi = _mm_unpackhi_epi8(S, Zero);
  // The alpha word (lane 3 of each pixel) spread over its pixel's four lanes.
  const __m128i ALo = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(SLo, 0xff), 0xff), Full);
  const __m128i AHi = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(SHi, 0xff), 0xff), Full);
  __m128i DLo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(D, Zero), ALo), Half);
  __m128i DHi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(D, Zero), AHi), Half);
  DLo = _mm_mulhi_epu16(DLo, Scale);
  DHi = _mm_mulhi_epu16(DHi, Scale);
  return _mm_adds_epu8(_mm_packus_epi16(DLo, DHi), S);
}

}  // namespace

void BlendRowSSE2(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  const __m128i AlphaMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
  const __m128i Zero = _mm_setzero_si128();
  size_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
    // Four opaque pixels are a plain copy and four empty ones change nothing; both
    // give exactly what the blend would.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(S, AlphaMask), AlphaMask)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), S);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(S, Zero)) == 0xffff) continue;
    const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Dst + I));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), Over4(S, D));
  }
  if (I < Count) BlendRowPlain(Dst + I, Src + I, Count - I);
}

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
