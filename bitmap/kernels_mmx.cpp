// 64-bit MMX kernels: premultiplied OVER two pixels at a time and the fill. Every
// kernel ends with EMMS so the x87 unit is usable again after it.
#include <mmintrin.h>

#include <cstring>

#include "kernels.h"

namespace {

inline __m64 Load64(const uint32_t* P) {
  __m64 V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

inline void Store64(uint32_t* P, __m64 V) { std::memcpy(P, &V, sizeof V); }

// Each 16-bit lane of Pixels times the matching lane of Factors, divided by 255 and
// rounded exactly: (t + (t >> 8)) >> 8 with t = a * b + 128.
inline __m64 MulUn8(__m64 Pixels, __m64 Factors, __m64 Half) {
  __m64 T = _mm_add_pi16(_mm_mullo_pi16(Pixels, Factors), Half);
  return _mm_srli_pi16(_mm_add_pi16(T, _mm_srli_pi16(T, 8)), 8);
}

// 255 - alpha in all four lanes of one unpacked pixel; plain MMX has no word
// shuffle, so the alpha lane is spread by two unpacks.
inline __m64 InverseAlpha(__m64 Unpacked, __m64 Full) {
  __m64 A = _mm_unpackhi_pi16(Unpacked, Unpacked);
  A = _mm_unpackhi_pi32(A, A);
  return _mm_xor_si64(A, Full);
}

}  // namespace

void BlendRowMMX(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  const __m64 Zero = _mm_setzero_si64();
  const __m64 Half = _mm_set1_pi16(0x80);
  const __m64 Full = _mm_set1_pi16(0xff);
  size_t I = 0;
  for (; I + 2 <= Count; I += 2) {
    const uint32_t S0 = Src[I];
    const uint32_t S1 = Src[I + 1];
    // Both pixels opaque: a plain copy; both empty: nothing to do.
    if ((S0 & S1) >= 0xff000000u) {
      Dst[I] = S0;
      Dst[I + 1] = S1;
      continue;
    }
    if ((S0 | S1) == 0) continue;
    const __m64 S = Load64(Src + I);
    const __m64 D = Load64(Dst + I);
    const __m64 SLo = _mm_unpacklo_pi8(S, Zero);
    const __m64 SHi = _mm_unpackhi_pi8(S, Zero);
    const __m64 DLo = MulUn8(_mm_unpacklo_pi8(D, Zero), InverseAlpha(SLo, Full), Half);
    const __m64 DHi = MulUn8(_mm_unpackhi_pi8(D, Zero), InverseAlpha(SHi, Full), Half);
    Store64(Dst + I, _mm_adds_pu8(_mm_packs_pu16(DLo, DHi), S));
  }
  if (I < Count) {
    const uint32_t S0 = Src[I];
    if (S0 >= 0xff000000u) {
      Dst[I] = S0;
    } else if (S0 != 0) {
      const __m64 S = _mm_cvtsi32_si64(static_cast<int>(S0));
      const __m64 D = _mm_cvtsi32_si64(static_cast<int>(Dst[I]));
      const __m64 DLo = MulUn8(_mm_unpacklo_pi8(D, Zero),
                               InverseAlpha(_mm_unpacklo_pi8(S, Zero), Full), Half);
      Dst[I] = static_cast<uint32_t>(
          _mm_cvtsi64_si32(_mm_adds_pu8(_mm_packs_pu16(DLo, Zero), S)));
    }
  }
  _mm_empty();
}

void FillMMX(uint32_t* Dst, size_t Count, uint32_t Color) {
  const __m64 V = _mm_set1_pi32(static_cast<int>(Color));
  size_t I = 0;
  // One leading pixel brings the stores to an 8-byte boundary.
  if ((reinterpret_cast<uintptr_t>(Dst) & 7) != 0 && Count != 0) Dst[I++] = Color;
  for (; I + 8 <= Count; I += 8) {
    Store64(Dst + I, V);
    Store64(Dst + I + 2, V);
    Store64(Dst + I + 4, V);
    Store64(Dst + I + 6, V);
  }
  for (; I + 2 <= Count; I += 2) Store64(Dst + I, V);
  if (I < Count) Dst[I] = Color;
  _mm_empty();
}
