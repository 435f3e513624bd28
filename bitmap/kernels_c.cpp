// Plain C++ kernels: the opaque row copy, premultiplied OVER and the fill. They run
// on every processor and are the reference the instruction-set kernels must match.
#include <cstring>

#include "kernels.h"

namespace {

constexpr uint64_t LaneMask = 0x00ff00ff00ff00ffull;
constexpr uint64_t LaneHalf = 0x0080008000800080ull;
constexpr uint64_t LaneCarry = 0x0100010001000100ull;

// Spreads the four channels of a pixel over the four 16-bit lanes of a 64-bit word
// (B, R, G, A from the low end), so one multiplication scales all of them.
inline uint64_t Spread(uint32_t Pixel) {
  return (Pixel & 0x00ff00ffu) | (static_cast<uint64_t>(Pixel & 0xff00ff00u) << 24);
}

inline uint32_t Gather(uint64_t Lanes) {
  return static_cast<uint32_t>(Lanes & 0x00ff00ffu) |
         static_cast<uint32_t>((Lanes >> 24) & 0xff00ff00u);
}

// Src + Dst * (255 - Src alpha) / 255 per channel, the product rounded exactly and
// the sum saturated, so that even pixels whose colour exceeds their alpha come out
// as the usual compositing libraries give them.
inline uint32_t Over(uint32_t Src, uint32_t Dst) {
  uint64_t T = Spread(Dst) * (255u - (Src >> 24)) + LaneHalf;
  T = ((T + ((T >> 8) & LaneMask)) >> 8) & LaneMask;
  T += Spread(Src);
  T |= LaneCarry - ((T >> 8) & LaneMask);
  return Gather(T & LaneMask);
}

}  // namespace

void CopyRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  if (Count != 0) std::memcpy(Dst, Src, Count * sizeof(uint32_t));
}

void BlendRowPlain(uint32_t* Dst, const uint32_t* Src, size_t Count) {
  size_t I = 0;
  // Four pixels at a time: a whole opaque or whole empty group is copied or skipped,
  // others are blended without a branch per pixel, which noise would mispredict.
  for (; I + 4 <= Count; I += 4) {
    const uint32_t S0 = Src[I], S1 = Src[I + 1], S2 = Src[I + 2], S3 = Src[I + 3];
    if ((S0 & S1 & S2 & S3) >= 0xff000000u) {
      std::memcpy(Dst + I, Src + I, 4 * sizeof(uint32_t));
      continue;
    }
    if ((S0 | S1 | S2 | S3) == 0) continue;
    Dst[I] = Over(S0, Dst[I]);
    Dst[I + 1] = Over(S1, Dst[I + 1]);
    Dst[I + 2] = Over(S2, Dst[I + 2]);
    Dst[I + 3] = Over(S3, Dst[I + 3]);
  }
  for (; I < Count; ++I) Dst[I] = Over(Src[I], Dst[I]);
}

void FillPlain(uint32_t* Dst, size_t Count, uint32_t Color) {
  for (size_t I = 0; I < Count; ++I) Dst[I] = Color;
}
