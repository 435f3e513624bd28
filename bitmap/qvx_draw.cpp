// QVX's sizing and drawing operations: size checks, clipping to the destination and
// the choice of kernel from the object's own processor record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "bitmap.h"
#include "kernels.h"

namespace {

// The part of a Src placed at (X, Y) that lies inside a Width x Height destination.
struct TClip {
  int32_t FSrcX = 0;
  int32_t FSrcY = 0;
  int32_t FDstX = 0;
  int32_t FDstY = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};

// One axis: the offset is taken in 64 bits so that X + Src width cannot overflow.
void ClipAxis(int32_t Offset, int32_t SrcSize, int32_t DstSize, int32_t& SrcStart,
              int32_t& DstStart, int32_t& Size) {
  const int64_t Lo = std::max<int64_t>(Offset, 0);
  const int64_t Hi = std::min<int64_t>(int64_t{Offset} + SrcSize, DstSize);
  if (Hi <= Lo) {
    Size = 0;
    return;
  }
  DstStart = static_cast<int32_t>(Lo);
  SrcStart = static_cast<int32_t>(Lo - Offset);
  Size = static_cast<int32_t>(Hi - Lo);
}

TClip ClipTo(const QVX& Dst, const QVX& Src, int32_t X, int32_t Y) {
  TClip C;
  ClipAxis(X, Src.FWidth, Dst.FWidth, C.FSrcX, C.FDstX, C.FWidth);
  ClipAxis(Y, Src.FHeight, Dst.FHeight, C.FSrcY, C.FDstY, C.FHeight);
  if (C.FWidth == 0 || C.FHeight == 0 || Dst.FBits == nullptr || Src.FBits == nullptr)
    C.FWidth = C.FHeight = 0;
  return C;
}

// The kernel of Entry, when this bitmap's processor record offers its family.
void Require(const QVX& Bitmap, const TKernel& Entry) {
  if ((Entry.FRow == nullptr && Entry.FFill == nullptr) || !OffersFamily(Bitmap.FCPUInfo, Entry.FFamily))
    throw TQVXError(std::string(Entry.FName) + ": this processor offers no " + FamilyName(Entry.FFamily));
}

// Runs a row kernel over the clipped rectangle. When both bitmaps' rows are exactly
// the rectangle's width the rows are contiguous and one call covers them all.
void ForEachRow(QVX& Dst, const QVX& Src, int32_t X, int32_t Y, TRowKernel Kernel) {
  const TClip C = ClipTo(Dst, Src, X, Y);
  if (C.FWidth == 0) return;
  const size_t DstStride = static_cast<size_t>(Dst.FWidth);
  const size_t SrcStride = static_cast<size_t>(Src.FWidth);
  uint32_t* D = Dst.FBits + static_cast<size_t>(C.FDstY) * DstStride + static_cast<size_t>(C.FDstX);
  const uint32_t* S =
      Src.FBits + static_cast<size_t>(C.FSrcY) * SrcStride + static_cast<size_t>(C.FSrcX);
  const size_t Width = static_cast<size_t>(C.FWidth);
  // A bitmap drawn onto itself: the kernels need source and destination apart.
  std::vector<uint32_t> Copy;
  if (&Dst == &Src) {
    Copy.assign(S, S + (static_cast<size_t>(C.FHeight) - 1) * SrcStride + Width);
    S = Copy.data();
  }
  if (Width == DstStride && Width == SrcStride) {
    Kernel(D, S, Width * static_cast<size_t>(C.FHeight));
    return;
  }
  for (int32_t Row = 0; Row < C.FHeight; ++Row, D += DstStride, S += SrcStride)
    Kernel(D, S, Width);
}

void FillAll(QVX& Bitmap, TFillKernel Kernel, uint32_t Color) {
  if (Bitmap.FBits == nullptr) return;
  Kernel(Bitmap.FBits,
         static_cast<size_t>(Bitmap.FWidth) * static_cast<size_t>(Bitmap.FHeight), Color);
}

}  // namespace

void QVX::SetSize(int32_t Width, int32_t Height) {
  if (Width < 0 || Height < 0)
    throw TQVXError("SetSize: negative size " + std::to_string(Width) + "x" +
                    std::to_string(Height));
  // Width * Height fits in 64 bits; the byte count must fit what new[] can be asked for.
  const uint64_t Pixels = static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height);
  if (Pixels > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(uint32_t))
    throw TQVXError("SetSize: " + std::to_string(Width) + "x" + std::to_string(Height) +
                    " pixels exceed the address space");
  // A fresh block every time, even for an unchanged size: new[] is the allocator the
  // program was linked with, and the old block goes only once the new one exists.
  // The non-throwing form, because replacement allocators written in C abort instead
  // of throwing when the throwing form fails.
  uint32_t* Bits = nullptr;
  if (Pixels != 0) {
    Bits = new (std::nothrow) uint32_t[static_cast<size_t>(Pixels)];
    if (Bits == nullptr) throw std::bad_alloc();
  }
  delete[] FBits;
  FBits = Bits;
  FWidth = Width;
  FHeight = Height;
}

void QVX::DrawWith(const TKernel& Kernel, const QVX& Src, int32_t X, int32_t Y) {
  Require(*this, Kernel);
  if (Kernel.FOperation == TKernelOperation::Fill)
    throw TQVXError(std::string(Kernel.FName) + ": a fill draws no picture");
  ForEachRow(*this, Src, X, Y, Kernel.FRow);
}

void QVX::FillWith(const TKernel& Kernel, uint32_t Color) {
  Require(*this, Kernel);
  if (Kernel.FOperation != TKernelOperation::Fill)
    throw TQVXError(std::string(Kernel.FName) + ": not a fill");
  FillAll(*this, Kernel.FFill, Color);
}

void QVX::Draw(const QVX& Src, int32_t X, int32_t Y) { DrawWith(KernelOf(TKernelId::Draw), Src, X, Y); }
void QVX::DrawAlpha(const QVX& Src, int32_t X, int32_t Y) { DrawWith(KernelOf(TKernelId::DrawAlpha), Src, X, Y); }
void QVX::DrawAlphaMMX(const QVX& Src, int32_t X, int32_t Y) { DrawWith(KernelOf(TKernelId::DrawAlphaMMX), Src, X, Y); }
void QVX::DrawAlphaSSE2(const QVX& Src, int32_t X, int32_t Y) { DrawWith(KernelOf(TKernelId::DrawAlphaSSE2), Src, X, Y); }
void QVX::DrawAlphaAVX2(const QVX& Src, int32_t X, int32_t Y) { DrawWith(KernelOf(TKernelId::DrawAlphaAVX2), Src, X, Y); }
void QVX::Fill(uint32_t Color) { FillWith(KernelOf(TKernelId::Fill), Color); }
void QVX::FillMMX(uint32_t Color) { FillWith(KernelOf(TKernelId::FillMMX), Color); }
void QVX::FillSSE(uint32_t Color) { FillWith(KernelOf(TKernelId::FillSSE), Color); }
void QVX::FillAVX2(uint32_t Color) { FillWith(KernelOf(TKernelId::FillAVX2), Color); }
