// Our drawing kernels side by side with pixman's equivalents and with memset/memcpy,
// in Mpix/s, and the child programs' blend workload done with our AVX2 kernel and
// with pixman. pixman chooses its implementation once per process from
// PIXMAN_DISABLE, so scripts/bench_kernels.sh runs this once per pixman tier.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bitmap.h"

namespace {

// Premultiplied noise, every alpha from 0 to 255, as the child benchmark draws.
void FillNoise(uint32_t* Pixels, size_t Count, uint32_t Seed, bool Opaque) {
  // The standard fixes the sequence of mt19937 for a given seed, so every benchmark and every run
  // gets the same pixels.
  std::mt19937 Random(Seed);
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t Bits = static_cast<uint32_t>(Random());
    const uint32_t A = Opaque ? 255 : Bits >> 24;
    uint32_t P = A << 24;
    // The product is divided before the shift, so a channel never exceeds alpha: 200 at alpha 128
    // becomes 25600 / 255 = 100. With alpha 255 the channel is unchanged.
    for (int Shift = 0; Shift < 24; Shift += 8) P |= ((Bits >> Shift) & 0xff) * A / 255 << Shift;
    Pixels[I] = P;
  }
}

// A source, a destination and their pixman views, for one size.
struct TPictures {
  // The pixman images are views of the bitmaps' own pixels, not copies. SetSize must therefore
  // come before them, and neither bitmap may be resized while they exist. Their stride is given in
  // bytes.
  TPictures(int32_t Width, int32_t Height) : FWidth(Width), FHeight(Height) {
    FSrc.SetSize(Width, Height);
    FDst.SetSize(Width, Height);
    FillNoise(FSrc.FBits, Count(), 1, false);
    FillNoise(FDst.FBits, Count(), 2, true);
    FPixmanSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, FSrc.FBits, Width * 4);
    FPixmanDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, FDst.FBits, Width * 4);
  }
  // Releases only the views; the pixels belong to the bitmaps, which are destroyed after this body
  // has run.
  ~TPictures() {
    pixman_image_unref(FPixmanSrc);
    pixman_image_unref(FPixmanDst);
  }
  size_t Count() const { return static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight); }

  int32_t FWidth;
  int32_t FHeight;
  QVX FSrc;
  QVX FDst;
  pixman_image_t* FPixmanSrc = nullptr;
  pixman_image_t* FPixmanDst = nullptr;
};

// Builds the pictures once, outside the timed loop, then calls Body once per iteration. Body
// returns false when it can't do the operation, and the benchmark is then reported as an error
// instead of a speed. FDst isn't reset between iterations, so a body that blends into it works on
// the previous result.
template <typename TBody>
void Measure(benchmark::State& State, TBody Body) {
  TPictures Pictures(static_cast<int32_t>(State.range(0)), static_cast<int32_t>(State.range(1)));
  for (auto _ : State) {
    if (!Body(Pictures)) {
      State.SkipWithError("no such operation in this pixman tier or on this processor");
      break;
    }
    // Together these two make the compiler assume the pixels are read, so it can't drop the
    // drawing as unused.
    benchmark::DoNotOptimize(Pictures.FDst.FBits);
    benchmark::ClobberMemory();
  }
  // The value is the work of one iteration; the library multiplies it by the iterations and
  // divides by the time. At 800 x 600 one iteration counts as 0.48 Mpix, so 100 us each would show
  // as 4800 Mpix/s.
  State.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(Pictures.Count()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

uint32_t Color = 0xff336699u;

void FillSSE(benchmark::State& S) { Measure(S, [](TPictures& P) { P.FDst.FillSSE(Color); return true; }); }
void FillAVX2(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    // Asked before the kernel is called, so a processor without AVX2 gets an error row.
    if (!P.FDst.FCPUInfo.HasAVX2) return false;
    P.FDst.FillAVX2(Color);
    return true;
  });
}
void FillMMX(benchmark::State& S) { Measure(S, [](TPictures& P) { P.FDst.FillMMX(Color); return true; }); }
void Fill(benchmark::State& S) { Measure(S, [](TPictures& P) { P.FDst.Fill(Color); return true; }); }
void PixmanFill(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    // Here the stride counts 32-bit words, not bytes as in pixman_image_create_bits. Zero means
    // that no implementation in this tier did the fill.
    return pixman_fill(P.FDst.FBits, P.FWidth, 32, 0, 0, P.FWidth, P.FHeight, Color) != 0;
  });
}
void Memset(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    std::memset(P.FDst.FBits, 0x5a, P.Count() * 4);
    return true;
  });
}

void Draw(benchmark::State& S) { Measure(S, [](TPictures& P) { P.FDst.Draw(P.FSrc, 0, 0); return true; }); }
void PixmanBlt(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    // Both strides are in 32-bit words again, followed by the bits per pixel of source and
    // destination.
    return pixman_blt(P.FSrc.FBits, P.FDst.FBits, P.FWidth, P.FWidth, 32, 32, 0, 0, 0, 0, P.FWidth,
                      P.FHeight) != 0;
  });
}
void Memcpy(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    std::memcpy(P.FDst.FBits, P.FSrc.FBits, P.Count() * 4);
    return true;
  });
}

void DrawAlpha(benchmark::State& S) {
  Measure(S, [](TPictures& P) { P.FDst.DrawAlpha(P.FSrc, 0, 0); return true; });
}
void DrawAlphaMMX(benchmark::State& S) {
  Measure(S, [](TPictures& P) { P.FDst.DrawAlphaMMX(P.FSrc, 0, 0); return true; });
}
void DrawAlphaSSE2(benchmark::State& S) {
  Measure(S, [](TPictures& P) { P.FDst.DrawAlphaSSE2(P.FSrc, 0, 0); return true; });
}
void DrawAlphaAVX2(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    if (!P.FDst.FCPUInfo.HasAVX2) return false;
    P.FDst.DrawAlphaAVX2(P.FSrc, 0, 0);
    return true;
  });
}
void PixmanOver(benchmark::State& S) {
  Measure(S, [](TPictures& P) {
    // Composites through the views straight into FDst, without a mask. The source noise never
    // changes, so each iteration meets the same mix of alphas.
    pixman_image_composite32(PIXMAN_OP_OVER, P.FPixmanSrc, nullptr, P.FPixmanDst, 0, 0, 0, 0, 0, 0,
                             P.FWidth, P.FHeight);
    return true;
  });
}

// The children's blend workload: per frame, allocate it, copy the opaque backdrop
// (FDst, left untouched here) in, blend the noise over it, read one pixel, free it.
size_t Probe(size_t Iteration, size_t Count) { return (Iteration * 40503u + 17u) % Count; }

void ChildAlphaAVX2(benchmark::State& S) {
  // Kept outside the body and captured by reference, so the pixel read moves on with each frame.
  size_t Iteration = 0;
  Measure(S, [&Iteration](TPictures& P) {
    // A new bitmap per iteration, destroyed when the body returns, so allocating and freeing are
    // part of the measured time.
    QVX Frame;
    if (!Frame.FCPUInfo.HasAVX2) return false;
    Frame.SetSize(P.FWidth, P.FHeight);
    Frame.Draw(P.FDst, 0, 0);
    Frame.DrawAlphaAVX2(P.FSrc, 0, 0);
    // Probe keeps the index below the pixel count: at 256 x 256 the first three frames read pixels
    // 17, 40520 and 15487.
    benchmark::DoNotOptimize(Frame.FBits[Probe(Iteration++, P.Count())]);
    return true;
  });
}
void ChildPixmanOver(benchmark::State& S) {
  size_t Iteration = 0;
  Measure(S, [&Iteration](TPictures& P) {
    uint32_t* Frame = new uint32_t[P.Count()];
    // new[] leaves the pixels uninitialised; this copy sets them all before the blend reads them.
    std::memcpy(Frame, P.FDst.FBits, P.Count() * 4);
    pixman_image_t* Image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, P.FWidth, P.FHeight, Frame, P.FWidth * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, P.FPixmanSrc, nullptr, Image, 0, 0, 0, 0, 0, 0,
                             P.FWidth, P.FHeight);
    // The view goes before its buffer, which it doesn't own; the pixel is still read from Frame
    // afterwards, so delete[] comes last.
    pixman_image_unref(Image);
    benchmark::DoNotOptimize(Frame[Probe(Iteration++, P.Count())]);
    delete[] Frame;
    return true;
  });
}

// Width, then height, in the order Measure reads them with range(0) and range(1).
void Sizes(benchmark::internal::Benchmark* B) { B->Args({256, 256})->Args({800, 600}); }

// Registered by kind of work: fills, copies, blends, then the children's workload, so that
// comparable rows stand together.
BENCHMARK(FillSSE)->Apply(Sizes);
BENCHMARK(FillAVX2)->Apply(Sizes);
BENCHMARK(FillMMX)->Apply(Sizes);
BENCHMARK(Fill)->Apply(Sizes);
BENCHMARK(PixmanFill)->Apply(Sizes);
BENCHMARK(Memset)->Apply(Sizes);
BENCHMARK(Draw)->Apply(Sizes);
BENCHMARK(PixmanBlt)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);
BENCHMARK(DrawAlpha)->Apply(Sizes);
BENCHMARK(DrawAlphaMMX)->Apply(Sizes);
BENCHMARK(DrawAlphaSSE2)->Apply(Sizes);
BENCHMARK(DrawAlphaAVX2)->Apply(Sizes);
BENCHMARK(PixmanOver)->Apply(Sizes);
BENCHMARK(ChildAlphaAVX2)->Apply(Sizes);
BENCHMARK(ChildPixmanOver)->Apply(Sizes);

}  // namespace

// Defines main, which has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
