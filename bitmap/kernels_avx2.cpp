// 256-bit AVX2 kernels: premultiplied OVER eight pixels at a time and the fill with
// aligned 32-byte stores (string stores for large blocks). Built with AVX2 code generation; entered only when the
// processor record says AVX2 and the YMM register state are there.
#include <immintrin.h>

#include "kernels.h"

namespace {

// Eight pixels of Src over eight of Dst, the same exact rule as the other kernels:
// d * (255 - a) + 128, times 257, high half, plus the source channel, saturated.
// The byte shuffle takes 255 - alpha straight from the inverted source into every
// 16-bit lane of its pixel; unpack, shuffle and pack all stay within 128-bit halves,
// so the pixels come back in their order.
inline __m256i Over8(__m256i S, __m256i D) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Half = _mm256_set1_epi16(0x80);
  const __m256i Scale = _mm256_set1_epi16(0x0101);
  const __m256i Ones = _mm256_set1_epi32(-1);
  // Byte 3 (pixel 0) and byte 7 (pixel 1) of each half into the low bytes of four
  // words each; 0x80 (-128) clears the high bytes. The high pair uses bytes 11 and 15.
  const __m256i SpreadLo = _mm256_setr_epi8(3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7,
                                            -128, 7, -128, 3, -128, 3, -128, 3, -128, 3, -128, 7,
                                            -128, 7, -128, 7, -128, 7, -128);
  const __m256i SpreadHi = _mm256_setr_epi8(11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15,
                                            -128, 15, -128, 15, -128, 11, -128, 11, -128, 11, -128,
                                            11, -128, 15, -128, 15, -128, 15, -128, 15, -128);
  const __m256i Inverse = _mm256_xor_si256(S, Ones);
  const __m256i ALo = _mm256_shuffle_epi8(Inverse, SpreadLo);
  const __m256i AHi = _mm256_shuffle_epi8(Inverse, SpreadHi);
  __m256i DLo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(D, Zero), ALo), Half);
  __m256i DHi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(D, Zero), AHi), Half);
  DLo = _mm256_mulhi_epu16(DLo, Scale);
  DHi = _mm256_mulhi_epu16(DHi, Scale);
  return _mm256_adds_epu8(_mm256_packus_epi16(DLo, DHi), S);
}

}  // namespace

void BlendRowAVX2(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  const __m256i AlphaMask = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + I));
    // Eight opaque pixels (every alpha bit set) are a plain copy; eight empty ones
    // change nothing. Both give exactly what the blend would.
    if (_mm256_testc_si256(S, AlphaMask)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + I), S);
      continue;
    }
    if (_mm256_testz_si256(S, S)) continue;
    const __m256i D = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Dst + I));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + I), Over8(S, D));
  }
  // Fewer than eight left: the SSE2 kernel takes groups of four, then single pixels.
  if (I < Count) BlendRowSSE2(Dst + I, Src + I, Count - I);
}

// Measured here: from about 1 MiB on, beyond the level-2 cache, the string-store
// instruction fills faster than vector stores (as the C library's memset knows);
// below that the aligned vector stores are the faster by up to half.
constexpr size_t StringStoreFrom = (size_t{1} << 20) / sizeof(uint32_t);

void FillAVX2(uint32_t* Dst, size_t Count, uint32_t Color) {
  if (Count >= StringStoreFrom) {
    asm volatile("rep stosl" : "+D"(Dst), "+c"(Count) : "a"(Color) : "memory");
    return;
  }
  size_t I = 0;
  // Single pixels up to the first 32-byte boundary, so every vector store is aligned.
  while (I < Count && (reinterpret_cast<uintptr_t>(Dst + I) & 31) != 0) Dst[I++] = Color;
  const __m256i V = _mm256_set1_epi32(static_cast<int>(Color));
  for (; I + 32 <= Count; I += 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dst + I), V);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dst + I + 8), V);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dst + I + 16), V);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Dst + I + 24), V);
  }
  for (; I + 8 <= Count; I += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(Dst + I), V);
  for (; I < Count; ++I) Dst[I] = Color;
}
