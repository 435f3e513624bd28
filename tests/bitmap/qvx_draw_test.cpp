// QVX's sizing and drawing operations: clipping at every edge, drawing onto itself,
// the choice of kernel by the object's processor record, size errors, and the blend
// against pixman's OVER.
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "bitmap.h"
#include "kernel_pixels.h"
#include "kernels.h"

// The size tests ask for petabytes; the address sanitizer's allocator must answer
// such requests with std::bad_alloc as the ordinary one does instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

// The processor this runs on, as the library detected it at start-up.
QVX_CPU_INFO ThisProcessor() {
  QVX_CPU_INFO Info;
  GetSharedCPUInfo(Info);
  return Info;
}

bool ThisProcessorHasAVX2() { return ThisProcessor().HasAVX2; }

// Whether this build carries the family's kernels and this processor can run them.
bool RunsHere(TKernelFamily Family) { return OffersFamily(ThisProcessor(), Family); }

// A bitmap whose record offers every family this build has kernels for, so the tests
// do not depend on the processor detection; AVX2 only where the processor has it,
// since no record can make those instructions run elsewhere.
void MakeBitmap(QVX& Bitmap, int32_t Width, int32_t Height, uint32_t Seed) {
  Bitmap.FCPUInfo.HasMMX = Bitmap.FCPUInfo.HasSSE = Bitmap.FCPUInfo.HasSSE2 = true;
  Bitmap.FCPUInfo.HasAVX2 = ThisProcessorHasAVX2();
  Bitmap.SetSize(Width, Height);
  const std::vector<uint32_t> Pixels =
      RandomPixels(static_cast<size_t>(Width) * static_cast<size_t>(Height), Seed);
  std::copy(Pixels.begin(), Pixels.end(), Bitmap.FBits);
}

std::vector<uint32_t> PixelsOf(const QVX& Bitmap) {
  return {Bitmap.FBits,
          Bitmap.FBits + static_cast<size_t>(Bitmap.FWidth) * static_cast<size_t>(Bitmap.FHeight)};
}

// Draws Src onto a copy of Dst pixel by pixel, placing each source pixel with 64-bit
// arithmetic and keeping those that land inside.
std::vector<uint32_t> ReferenceDraw(const QVX& Dst, const std::vector<uint32_t>& Src,
                                    int32_t SrcWidth, int32_t SrcHeight, int32_t X, int32_t Y,
                                    uint32_t (*Op)(uint32_t, uint32_t)) {
  std::vector<uint32_t> Result = PixelsOf(Dst);
  for (int64_t SY = 0; SY < SrcHeight; ++SY) {
    for (int64_t SX = 0; SX < SrcWidth; ++SX) {
      const int64_t DX = X + SX;
      const int64_t DY = Y + SY;
      if (DX < 0 || DY < 0 || DX >= Dst.FWidth || DY >= Dst.FHeight) continue;
      uint32_t& D = Result[static_cast<size_t>(DY * Dst.FWidth + DX)];
      D = Op(Src[static_cast<size_t>(SY * SrcWidth + SX)], D);
    }
  }
  return Result;
}

uint32_t Copy(uint32_t Src, uint32_t) { return Src; }

struct TDrawOp {
  const char* FName;
  void (QVX::*FDraw)(const QVX&, int32_t, int32_t);
  uint32_t (*FReference)(uint32_t, uint32_t);
  TKernelFamily FFamily = TKernelFamily::Plain;
};

const TDrawOp AllDrawOps[] = {
    {"Draw", &QVX::Draw, Copy},
    {"DrawAlpha", &QVX::DrawAlpha, RefOver},
    {"DrawAlphaMMX", &QVX::DrawAlphaMMX, RefOver, TKernelFamily::MMX},
    {"DrawAlphaSSE2", &QVX::DrawAlphaSSE2, RefOver, TKernelFamily::SSE2},
    {"DrawAlphaAVX2", &QVX::DrawAlphaAVX2, RefOver, TKernelFamily::AVX2},
};

// The operations this processor can run; the AVX2 ones show up as a skipped test of
// their own where it cannot.
std::vector<TDrawOp> DrawOpsHere() {
  std::vector<TDrawOp> Ops;
  for (const TDrawOp& Op : AllDrawOps)
    if (RunsHere(Op.FFamily)) Ops.push_back(Op);
  return Ops;
}

const std::vector<TDrawOp> DrawOps = DrawOpsHere();

TEST(QVXDraw, AVX2OperationsRunOnThisProcessor) {
  if (!ThisProcessorHasAVX2()) GTEST_SKIP() << "no AVX2 here: DrawAlphaAVX2 and FillAVX2 are not tested";
}

TEST(QVXDraw, ClipsAtEveryEdge) {
  const int32_t Offsets[] = {IntMin, IntMin + 1, -11, -3, -1, 0, 1, 4, 6, 7, IntMax - 1, IntMax};
  const struct {
    int32_t FWidth, FHeight;
  } SrcSizes[] = {{0, 0}, {0, 3}, {1, 1}, {3, 2}, {7, 5}, {10, 8}, {IntMax, 0}};
  for (const TDrawOp& Op : DrawOps) {
    for (const auto& Size : SrcSizes) {
      QVX Src;
      MakeBitmap(Src, Size.FWidth, Size.FHeight, 3);
      for (int32_t X : Offsets) {
        for (int32_t Y : Offsets) {
          QVX Dst;
          MakeBitmap(Dst, 7, 5, 5);
          const std::vector<uint32_t> Expected =
              ReferenceDraw(Dst, PixelsOf(Src), Src.FWidth, Src.FHeight, X, Y, Op.FReference);
          (Dst.*Op.FDraw)(Src, X, Y);
          ASSERT_EQ(PixelsOf(Dst), Expected) << Op.FName << " of " << Size.FWidth << "x"
                                             << Size.FHeight << " at " << X << "," << Y;
        }
      }
    }
  }
}

// Rows of every width up to 67 from inside a wider source onto a wider destination:
// neither the rows nor their starts are contiguous or aligned.
TEST(QVXDraw, DrawsEveryWidthBetweenStrides) {
  for (const TDrawOp& Op : DrawOps) {
    QVX Src;
    MakeBitmap(Src, 71, 6, 13);
    for (int32_t Width = 0; Width <= 67; ++Width) {
      for (int32_t Height : {1, 2, 5}) {
        QVX Dst;
        MakeBitmap(Dst, Width + 2, Height, 17);
        // Source pixel (-X, -Y) lands at (0, 0): X = -3 starts three pixels in.
        const std::vector<uint32_t> Expected =
            ReferenceDraw(Dst, PixelsOf(Src), Src.FWidth, Src.FHeight, -3, -1, Op.FReference);
        (Dst.*Op.FDraw)(Src, -3, -1);
        ASSERT_EQ(PixelsOf(Dst), Expected) << Op.FName << " width " << Width << " height " << Height;
      }
    }
  }
}

TEST(QVXDraw, DrawsOntoItself) {
  for (const TDrawOp& Op : DrawOps) {
    for (const auto& [X, Y] : {std::pair{2, 1}, std::pair{-2, -1}, std::pair{0, 0}}) {
      QVX Bitmap;
      MakeBitmap(Bitmap, 9, 6, 19);
      const std::vector<uint32_t> Expected =
          ReferenceDraw(Bitmap, PixelsOf(Bitmap), 9, 6, X, Y, Op.FReference);
      (Bitmap.*Op.FDraw)(Bitmap, X, Y);
      ASSERT_EQ(PixelsOf(Bitmap), Expected) << Op.FName << " at " << X << "," << Y;
    }
  }
}

struct TFillOp {
  const char* FName;
  void (QVX::*FFill)(uint32_t);
  TKernelFamily FFamily = TKernelFamily::Plain;
};

const TFillOp FillOps[] = {{"Fill", &QVX::Fill},
                           {"FillMMX", &QVX::FillMMX, TKernelFamily::MMX},
                           {"FillSSE", &QVX::FillSSE, TKernelFamily::SSE2},
                           {"FillAVX2", &QVX::FillAVX2, TKernelFamily::AVX2}};

TEST(QVXFill, FillsEveryPixel) {
  const struct {
    int32_t FWidth, FHeight;
  } Sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {67, 3}, {5, 67}};
  for (const TFillOp& Op : FillOps) {
    if (!RunsHere(Op.FFamily)) continue;
    for (const auto& Size : Sizes) {
      QVX Bitmap;
      MakeBitmap(Bitmap, Size.FWidth, Size.FHeight, 23);
      (Bitmap.*Op.FFill)(0x12345678u);
      EXPECT_EQ(PixelsOf(Bitmap),
                std::vector<uint32_t>(static_cast<size_t>(Size.FWidth * Size.FHeight), 0x12345678u))
          << Op.FName << " " << Size.FWidth << "x" << Size.FHeight;
    }
  }
}

// An operation whose family the record lacks raises an error and touches no pixel;
// the plain operations need nothing.
TEST(QVXInstructionSets, MissingSetRaisesAndLeavesPixels) {
  QVX Src;
  MakeBitmap(Src, 4, 4, 29);
  const struct {
    bool QVX_CPU_INFO::*FFlag;
    std::function<void(QVX&)> FOperation;
    const char* FMessage;
  } Cases[] = {
      {&QVX_CPU_INFO::HasMMX, [&](QVX& B) { B.DrawAlphaMMX(Src, 0, 0); },
       "DrawAlphaMMX: this processor offers no MMX"},
      {&QVX_CPU_INFO::HasMMX, [](QVX& B) { B.FillMMX(1); }, "FillMMX: this processor offers no MMX"},
      {&QVX_CPU_INFO::HasSSE, [](QVX& B) { B.FillSSE(1); }, "FillSSE: this processor offers no SSE2"},
      {&QVX_CPU_INFO::HasSSE2, [](QVX& B) { B.FillSSE(1); },
       "FillSSE: this processor offers no SSE2"},
      {&QVX_CPU_INFO::HasSSE2, [&](QVX& B) { B.DrawAlphaSSE2(Src, 0, 0); },
       "DrawAlphaSSE2: this processor offers no SSE2"},
      {&QVX_CPU_INFO::HasSSE, [&](QVX& B) { B.DrawAlphaSSE2(Src, 1, 0); },
       "DrawAlphaSSE2: this processor offers no SSE2"},
      {&QVX_CPU_INFO::HasAVX2, [&](QVX& B) { B.DrawAlphaAVX2(Src, 0, 0); },
       "DrawAlphaAVX2: this processor offers no AVX2"},
      {&QVX_CPU_INFO::HasAVX2, [](QVX& B) { B.FillAVX2(1); }, "FillAVX2: this processor offers no AVX2"},
  };
  for (const auto& Case : Cases) {
    QVX Bitmap;
    MakeBitmap(Bitmap, 4, 4, 31);
    Bitmap.FCPUInfo.*Case.FFlag = false;
    const std::vector<uint32_t> Before = PixelsOf(Bitmap);
    try {
      Case.FOperation(Bitmap);
      ADD_FAILURE() << "no error for " << Case.FMessage;
    } catch (const TQVXError& Error) {
      EXPECT_STREQ(Error.what(), Case.FMessage);
    }
    EXPECT_EQ(PixelsOf(Bitmap), Before) << Case.FMessage;
  }

  QVX Bare;
  MakeBitmap(Bare, 4, 4, 37);
  Bare.FCPUInfo = QVX_CPU_INFO();
  EXPECT_NO_THROW(Bare.Draw(Src, 0, 0));
  EXPECT_NO_THROW(Bare.DrawAlpha(Src, 1, 1));
  EXPECT_NO_THROW(Bare.Fill(2));
}

TEST(QVXSetSize, ReplacesBlockAndSize) {
  QVX Bitmap;
  Bitmap.SetSize(3, 2);
  EXPECT_EQ(Bitmap.FWidth, 3);
  EXPECT_EQ(Bitmap.FHeight, 2);
  ASSERT_NE(Bitmap.FBits, nullptr);
  std::fill(Bitmap.FBits, Bitmap.FBits + 6, 0u);  // the whole block is usable
  Bitmap.SetSize(0, 5);
  EXPECT_EQ(Bitmap.FWidth, 0);
  EXPECT_EQ(Bitmap.FHeight, 5);
  EXPECT_EQ(Bitmap.FBits, nullptr);
}

TEST(QVXSetSize, ErrorsLeaveObjectUnchanged) {
  const struct {
    int32_t FWidth, FHeight;
    bool FOutOfMemory;
    const char* FMessage;
  } Cases[] = {
      {-1, 1, false, "SetSize: negative size -1x1"},
      {1, -1, false, "SetSize: negative size 1x-1"},
      {IntMin, IntMin, false, "SetSize: negative size -2147483648x-2147483648"},
      {IntMax, IntMax, false, "SetSize: 2147483647x2147483647 pixels exceed the address space"},
      {1 << 30, 1 << 20, true, nullptr},  // 4 PiB: a valid count no allocator can give
  };
  for (const auto& Case : Cases) {
    QVX Bitmap;
    MakeBitmap(Bitmap, 3, 2, 41);
    const uint32_t* Bits = Bitmap.FBits;
    const std::vector<uint32_t> Before = PixelsOf(Bitmap);
    if (Case.FOutOfMemory) {
      EXPECT_THROW(Bitmap.SetSize(Case.FWidth, Case.FHeight), std::bad_alloc);
    } else {
      try {
        Bitmap.SetSize(Case.FWidth, Case.FHeight);
        ADD_FAILURE() << "no error for " << Case.FWidth << "x" << Case.FHeight;
      } catch (const TQVXError& Error) {
        EXPECT_STREQ(Error.what(), Case.FMessage);
      }
    }
    EXPECT_EQ(Bitmap.FWidth, 3);
    EXPECT_EQ(Bitmap.FHeight, 2);
    EXPECT_EQ(Bitmap.FBits, Bits);
    EXPECT_EQ(PixelsOf(Bitmap), Before);
  }
}

// pixman's OVER on the same premultiplied pictures, destination included, must give
// the very same bits.
TEST(QVXDrawAlpha, MatchesPixmanOver) {
  const struct {
    int32_t FWidth, FHeight;
  } Sizes[] = {{1, 1}, {3, 7}, {67, 3}, {256, 16}};
  for (const TDrawOp& Op : DrawOps) {
    if (Op.FReference != RefOver) continue;
    for (const auto& Size : Sizes) {
      QVX Src;
      QVX Dst;
      MakeBitmap(Src, Size.FWidth, Size.FHeight, 43);
      MakeBitmap(Dst, Size.FWidth, Size.FHeight, 47);
      std::vector<uint32_t> SrcPixels = PixelsOf(Src);
      std::vector<uint32_t> Expected = PixelsOf(Dst);
      const int Stride = Size.FWidth * 4;
      pixman_image_t* PSrc = pixman_image_create_bits(PIXMAN_a8r8g8b8, Size.FWidth, Size.FHeight,
                                                      SrcPixels.data(), Stride);
      pixman_image_t* PDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, Size.FWidth, Size.FHeight,
                                                      Expected.data(), Stride);
      pixman_image_composite32(PIXMAN_OP_OVER, PSrc, nullptr, PDst, 0, 0, 0, 0, 0, 0, Size.FWidth,
                               Size.FHeight);
      pixman_image_unref(PSrc);
      pixman_image_unref(PDst);

      (Dst.*Op.FDraw)(Src, 0, 0);
      EXPECT_EQ(PixelsOf(Dst), Expected) << Op.FName << " " << Size.FWidth << "x" << Size.FHeight;
    }
  }
}

}  // namespace
