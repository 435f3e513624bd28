// 128-bit SSE2 kernels: premultiplied OVER sixteen pixels a step and the fill with
// aligned 16-byte stores.
#include <emmintrin.h>

#include "kernels.h"

namespace {

// Four pixels of Src over four of Dst: each channel of Dst times 255 - source alpha,
// divided by 255 with exact rounding, plus the source channel, saturated. The exact
// division (t + (t >> 8)) >> 8 with t = d * (255 - a) + 128 equals (t * 257) >> 16,
// which the unsigned high multiply gives in one step. Blue and red are worked on in
// the low bytes of their 16-bit lanes, green and alpha in the high bytes shifted
// down, so no unpacking or packing is needed.
inline __m128i Over4(__m128i S, __m128i D) {
  const __m128i LowBytes = _mm_set1_epi16(0x00ff);
  const __m128i Half = _mm_set1_epi16(0x80);
  const __m128i Scale = _mm_set1_epi16(0x0101);
  const __m128i Ones = _mm_set1_epi32(-1);
  // 255 - alpha in both 16-bit lanes of its pixel.
  __m128i Inverse = _mm_srli_epi32(_mm_xor_si128(S, Ones), 24);
  Inverse = _mm_or_si128(Inverse, _mm_slli_epi32(Inverse, 16));
  __m128i BlueRed = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(D, LowBytes), Inverse), Half);
  __m128i GreenAlpha = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(D, 8), Inverse), Half);
  BlueRed = _mm_mulhi_epu16(BlueRed, Scale);
  GreenAlpha = _mm_mulhi_epu16(GreenAlpha, Scale);
  return _mm_adds_epu8(_mm_or_si128(BlueRed, _mm_slli_epi16(GreenAlpha, 8)), S);
}

inline __m128i Load(const uint32_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
inline void Store(uint32_t* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }

}  // namespace

void BlendRowSSE2(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  const __m128i Ones = _mm_set1_epi32(-1);
  const __m128i Zero = _mm_setzero_si128();
  size_t I = 0;
  // Sixteen pixels a step, tested together: sixteen opaque pixels are a plain copy and
  // sixteen empty ones change nothing, both exactly what the blend would give.
  for (; I + 16 <= Count; I += 16) {
    const __m128i S0 = Load(Src + I);
    const __m128i S1 = Load(Src + I + 4);
    const __m128i S2 = Load(Src + I + 8);
    const __m128i S3 = Load(Src + I + 12);
    // The alpha bytes (every fourth) of all four ANDed together all 0xff.
    const __m128i All = _mm_and_si128(_mm_and_si128(S0, S1), _mm_and_si128(S2, S3));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(All, Ones)) & 0x8888) == 0x8888) {
      Store(Dst + I, S0);
      Store(Dst + I + 4, S1);
      Store(Dst + I + 8, S2);
      Store(Dst + I + 12, S3);
      continue;
    }
    const __m128i Any = _mm_or_si128(_mm_or_si128(S0, S1), _mm_or_si128(S2, S3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(Any, Zero)) == 0xffff) continue;
    Store(Dst + I, Over4(S0, Load(Dst + I)));
    Store(Dst + I + 4, Over4(S1, Load(Dst + I + 4)));
    Store(Dst + I + 8, Over4(S2, Load(Dst + I + 8)));
    Store(Dst + I + 12, Over4(S3, Load(Dst + I + 12)));
  }
  for (; I + 4 <= Count; I += 4) Store(Dst + I, Over4(Load(Src + I), Load(Dst + I)));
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
