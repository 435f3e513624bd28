// The "noise" benchmark's pictures and timed loop.
#include "noise_test.h"

#include <algorithm>

#include "kernels.h"

namespace {

// xorshift32: small, fast and the same on every platform, so the pictures and thus
// the checksum depend only on the arguments.
class TNoise {
public:
  explicit TNoise(uint32_t Seed) : FState(Seed != 0 ? Seed : 0x9e3779b9u) {}
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }

private:
  uint32_t FState;
};

size_t PixelCount(const QVX& Bitmap) {
  return static_cast<size_t>(Bitmap.FWidth) * static_cast<size_t>(Bitmap.FHeight);
}

// A channel byte scaled into 0..Alpha.
uint32_t Scaled(uint32_t Byte, uint32_t Alpha) { return (Byte * Alpha + 127) / 255; }

}  // namespace

void FillPremultipliedNoise(QVX& Bitmap, uint32_t Seed) {
  TNoise Noise(Seed);
  for (size_t I = 0, N = PixelCount(Bitmap); I < N; ++I) {
    const uint32_t R = Noise.Next();
    const uint32_t A = R >> 24;
    Bitmap.FBits[I] = A << 24 | Scaled((R >> 16) & 0xff, A) << 16 |
                      Scaled((R >> 8) & 0xff, A) << 8 | Scaled(R & 0xff, A);
  }
}

void FillOpaqueNoise(QVX& Bitmap, uint32_t Seed) {
  TNoise Noise(Seed);
  for (size_t I = 0, N = PixelCount(Bitmap); I < N; ++I)
    Bitmap.FBits[I] = Noise.Next() | 0xff000000u;
}

int64_t WarmUpIterations(int64_t Count) { return std::max<int64_t>(1, Count / 20); }

int64_t BatchCount(int64_t Count) { return std::min<int64_t>(20, Count); }

TNoiseResult RunNoiseTest(const TBenchOptions& Options, TBenchClock& Clock,
                          const QVX_CPU_INFO* CPUOverride) {
  const TKernel& Kernel = Options.FMode->Kernel();
  const bool Blends = Kernel.FOperation == TKernelOperation::Blend;
  // Only the pictures the mode draws; a fill of a large frame should not fail for
  // want of memory it never uses.
  QVX Source;
  QVX Backdrop;
  if (Kernel.FOperation != TKernelOperation::Fill) {
    Source.SetSize(Options.FWidth, Options.FHeight);
    FillPremultipliedNoise(Source, 0x51f15eedu);
  }
  if (Blends) {
    Backdrop.SetSize(Options.FWidth, Options.FHeight);
    FillOpaqueNoise(Backdrop, 0x0bac4d20u);
  }
  const uint64_t Pixels =
      static_cast<uint64_t>(Options.FWidth) * static_cast<uint64_t>(Options.FHeight);

  // One iteration: a fresh frame, the mode's drawing, one pixel read back.
  const auto Iterate = [&](int64_t I) {
    // A fresh frame every iteration: allocating and freeing it is part of the
    // measurement, and where the program's allocators differ.
    QVX Frame;
    if (CPUOverride != nullptr) Frame.FCPUInfo = *CPUOverride;
    Frame.SetSize(Options.FWidth, Options.FHeight);
    const uint32_t Color = static_cast<uint32_t>(I) * 2654435761u | 0xff000000u;
    switch (Kernel.FOperation) {
      case TKernelOperation::Copy: Frame.DrawWith(Kernel, Source, 0, 0); break;
      case TKernelOperation::Blend:
        Frame.Draw(Backdrop, 0, 0);
        Frame.DrawWith(Kernel, Source, 0, 0);
        break;
      case TKernelOperation::Fill: Frame.FillWith(Kernel, Color); break;
    }
    // A different pixel each time, folded in, so no iteration's work can be dropped.
    return Frame.FBits[(static_cast<uint64_t>(I) * 40503u + 17u) % Pixels];
  };

  // The first touches of the pictures and the processor's climb to full speed are
  // paid here, not charged to the mode.
  uint32_t WarmUpSum = 0;
  for (int64_t I = 0, N = WarmUpIterations(Options.FCount); I < N; ++I) WarmUpSum += Iterate(I);
  // Keeps the warm-up's reads, which nothing else uses, from being optimised away.
  __asm__ volatile("" : : "r"(WarmUpSum));

  const int64_t Batches = BatchCount(Options.FCount);
  TNoiseResult Result;
  Result.FSamples.reserve(static_cast<std::size_t>(Batches));
  Result.FCpuSamples.reserve(static_cast<std::size_t>(Batches));
  // A batch's time scaled to the whole count; a batch that no tick saw pass counts one
  // tick, so that no sample is 0 and no figure infinite.
  const auto Scaled = [&Options](int64_t Nanoseconds, int64_t Size) {
    return static_cast<double>(std::max<int64_t>(Nanoseconds, 1)) * 1e-9 * static_cast<double>(Options.FCount) /
           static_cast<double>(Size);
  };
  uint32_t Checksum = 2166136261u;
  int64_t I = 0;
  int64_t Start = Clock.NowNanoseconds();
  int64_t CpuStart = Clock.ProcessorNanoseconds();
  for (int64_t Batch = 0; Batch < Batches; ++Batch) {
    const int64_t End = Options.FCount * (Batch + 1) / Batches;
    const int64_t Size = End - I;
    for (; I < End; ++I) Checksum = (Checksum ^ Iterate(I)) * 16777619u;
    const int64_t CpuStop = Clock.ProcessorNanoseconds();
    const int64_t Stop = Clock.NowNanoseconds();
    Result.FSamples.push_back(Scaled(Stop - Start, Size));
    Result.FCpuSamples.push_back(Scaled(CpuStop - CpuStart, Size));
    Start = Stop;
    CpuStart = CpuStop;
  }

  std::vector<double> Sorted = Result.FSamples;
  std::sort(Sorted.begin(), Sorted.end());
  const std::size_t Middle = Sorted.size() / 2;
  Result.FSeconds = Sorted.size() % 2 == 1 ? Sorted[Middle] : (Sorted[Middle - 1] + Sorted[Middle]) / 2;
  Result.FChecksum = Checksum;
  return Result;
}
