// Pixel helpers shared by the kernel tests: random pictures with the cases the
// kernels treat specially, and a reference OVER written independently of them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// The exact rounding of a * b / 255 in its other well-known form.
inline uint32_t RefMulUn8(uint32_t A, uint32_t B) { return ((A * B + 0x80) * 0x101) >> 16; }

// Src over Dst channel by channel, the sum saturated at 255.
inline uint32_t RefOver(uint32_t Src, uint32_t Dst) {
  const uint32_t InverseAlpha = 255 - (Src >> 24);
  uint32_t Result = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const uint32_t Sum = ((Src >> Shift) & 0xff) + RefMulUn8((Dst >> Shift) & 0xff, InverseAlpha);
    Result |= (Sum > 255 ? 255 : Sum) << Shift;
  }
  return Result;
}

enum class TPixelKind { Premultiplied, Unpremultiplied };

// Runs of random, fully opaque and fully transparent pixels, so that blocks of
// kernels that skip or copy whole groups are met as well as single pixels. Runs are
// 1 to MaxRun pixels long.
inline std::vector<uint32_t> RandomPixels(size_t Count, uint32_t Seed,
                                          TPixelKind Kind = TPixelKind::Premultiplied,
                                          uint32_t MaxRun = 9) {
  std::mt19937 Engine(Seed);
  const auto Random = [&Engine] { return static_cast<uint32_t>(Engine()); };
  std::vector<uint32_t> Pixels(Count);
  size_t I = 0;
  while (I < Count) {
    const uint32_t Run = 1 + Random() % MaxRun;
    const uint32_t Class = Random() % 4;  // 0, 1: random alpha; 2: opaque; 3: empty
    for (uint32_t K = 0; K < Run && I < Count; ++K, ++I) {
      const uint32_t Bits = Random();
      if (Kind == TPixelKind::Unpremultiplied) {
        Pixels[I] = Class == 3 ? (Bits & 0x00ffffffu) : Bits;
        continue;
      }
      const uint32_t A = Class == 2 ? 255 : Class == 3 ? 0 : Bits >> 24;
      uint32_t P = A << 24;
      for (int Shift = 0; Shift < 24; Shift += 8) P |= RefMulUn8((Bits >> Shift) & 0xff, A) << Shift;
      Pixels[I] = P;
    }
  }
  return Pixels;
}
