// The row kernels of every instruction-set family against plain references, over
// short and odd lengths and unaligned starts, with guard pixels around each row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "kernel_pixels.h"
#include "kernels.h"

namespace {

constexpr uint32_t Guard = 0xdeadbeefu;
constexpr size_t GuardCount = 4;
constexpr size_t MaxCount = 67;
constexpr size_t MaxOffset = 4;

using TRowReference = uint32_t (*)(uint32_t Src, uint32_t Dst);

struct TRowCase {
  const char* FName;
  TRowKernel FKernel;
  TRowReference FReference;
};

uint32_t RefCopy(uint32_t Src, uint32_t) { return Src; }

// The processor this runs on, as the library detected it at start-up.
QVX_CPU_INFO ThisProcessor() {
  QVX_CPU_INFO Info;
  GetSharedCPUInfo(Info);
  return Info;
}

// Every copy and blend kernel of the dispatch table whose family this processor
// offers; the others cannot run here.
std::vector<TRowCase> RowCases() {
  std::vector<TRowCase> Cases;
  for (const TKernel& Entry : KernelTable) {
    if (Entry.FOperation == TKernelOperation::Fill || !OffersFamily(ThisProcessor(), Entry.FFamily)) continue;
    Cases.push_back({Entry.FName, Entry.FRow, Entry.FOperation == TKernelOperation::Copy ? RefCopy : RefOver});
  }
  return Cases;
}

// A family whose kernels exist in this build but cannot run on this processor is
// reported as a skipped test rather than passing in silence.
TEST(KernelFamilies, AvailableOnThisProcessor) {
  std::string Missing;
  for (const TKernelFamily Family : {TKernelFamily::MMX, TKernelFamily::SSE2, TKernelFamily::AVX2})
    if (BuildCarriesFamily(Family) && !OffersFamily(ThisProcessor(), Family))
      Missing += std::string(" ") + FamilyName(Family);
  if (!Missing.empty()) GTEST_SKIP() << "kernels not tested, the processor lacks:" << Missing;
}

// Every length from 0 to MaxCount at every pairing of source and destination
// misalignment; the pixels just before and after the row must stay as they were.
void CheckRowKernel(const TRowCase& Case, TPixelKind Kind, uint32_t MaxRun = 9) {
  const size_t Span = GuardCount + MaxOffset + MaxCount + GuardCount;
  ASSERT_NE(Case.FKernel, nullptr) << Case.FName;
  const std::vector<uint32_t> Source = RandomPixels(Span, 7, Kind, MaxRun);
  const std::vector<uint32_t> Backdrop = RandomPixels(Span, 11, Kind);
  for (size_t Count = 0; Count <= MaxCount; ++Count) {
    for (size_t SrcOffset = 0; SrcOffset < MaxOffset; ++SrcOffset) {
      for (size_t DstOffset = 0; DstOffset < MaxOffset; ++DstOffset) {
        std::vector<uint32_t> Dst(Span, Guard);
        const size_t Start = GuardCount + DstOffset;
        for (size_t I = 0; I < Count; ++I) Dst[Start + I] = Backdrop[Start + I];
        const uint32_t* Src = Source.data() + GuardCount + SrcOffset;

        Case.FKernel(Dst.data() + Start, Src, Count);

        std::vector<uint32_t> Expected(Span, Guard);
        for (size_t I = 0; I < Count; ++I)
          Expected[Start + I] = Case.FReference(Src[I], Backdrop[Start + I]);
        ASSERT_EQ(Dst, Expected) << Case.FName << " count " << Count << " source offset "
                                 << SrcOffset << " destination offset " << DstOffset;
      }
    }
  }
}

TEST(RowKernels, MatchReferenceOnPremultipliedPixels) {
  for (const TRowCase& Case : RowCases()) CheckRowKernel(Case, TPixelKind::Premultiplied);
}

// Runs long enough to cover whole groups of four and eight pixels, so the kernels'
// copy and skip paths meet every group position.
TEST(RowKernels, MatchReferenceOnLongOpaqueAndEmptyRuns) {
  for (const TRowCase& Case : RowCases()) CheckRowKernel(Case, TPixelKind::Premultiplied, 24);
}

// Colour above alpha is no valid premultiplied pixel, but the sum must still saturate
// rather than wrap into the neighbouring channel.
TEST(RowKernels, SaturateOnUnpremultipliedPixels) {
  for (const TRowCase& Case : RowCases()) CheckRowKernel(Case, TPixelKind::Unpremultiplied);
}

struct TFillCase {
  const char* FName;
  TFillKernel FKernel;
};

// The fill kernels of the dispatch table this processor can run.
std::vector<TFillCase> FillCases() {
  std::vector<TFillCase> Cases;
  for (const TKernel& Entry : KernelTable)
    if (Entry.FOperation == TKernelOperation::Fill && OffersFamily(ThisProcessor(), Entry.FFamily))
      Cases.push_back({Entry.FName, Entry.FFill});
  return Cases;
}

TEST(FillKernels, FillExactlyTheRange) {
  const std::vector<TFillCase> Cases = FillCases();
  // Vector stores need up to seven leading pixels to reach a 32-byte boundary: every
  // start within one such boundary is tried.
  constexpr size_t MaxFillOffset = 8;
  const size_t Span = GuardCount + MaxFillOffset + MaxCount + GuardCount;
  for (const TFillCase& Case : Cases) {
    for (size_t Count = 0; Count <= MaxCount; ++Count) {
      for (size_t Offset = 0; Offset < MaxFillOffset; ++Offset) {
        alignas(32) uint32_t Dst[Span];
        std::fill(Dst, Dst + Span, Guard);
        const uint32_t Color = 0x80402010u + static_cast<uint32_t>(Count);
        Case.FKernel(Dst + GuardCount + Offset, Count, Color);
        for (size_t I = 0; I < Span; ++I) {
          const bool Inside = I >= GuardCount + Offset && I < GuardCount + Offset + Count;
          ASSERT_EQ(Dst[I], Inside ? Color : Guard)
              << Case.FName << " count " << Count << " offset " << Offset << " pixel " << I;
        }
      }
    }
  }
}

// Blocks around 1 MiB, where a kernel may change its way of storing, at unaligned starts.
TEST(FillKernels, FillExactlyLargeBlocks) {
  for (const TFillCase& Case : FillCases()) {
    for (const size_t Count : {size_t{262143}, size_t{262144}, size_t{262151}}) {
      for (const size_t Offset : {size_t{0}, size_t{1}, size_t{7}}) {
        std::vector<uint32_t> Dst(GuardCount + Offset + Count + GuardCount, Guard);
        Case.FKernel(Dst.data() + GuardCount + Offset, Count, 0x01020304u);
        std::vector<uint32_t> Expected(Dst.size(), Guard);
        std::fill_n(Expected.begin() + static_cast<std::ptrdiff_t>(GuardCount + Offset), Count, 0x01020304u);
        ASSERT_EQ(Dst, Expected) << Case.FName << " count " << Count << " offset " << Offset;
      }
    }
  }
}

// Kernels of a family the record lacks must not be chosen; plain ones always can be.
TEST(KernelTable, FamiliesFollowTheProcessorRecord) {
  QVX_CPU_INFO None;
  EXPECT_TRUE(OffersFamily(None, TKernelFamily::Plain));
  EXPECT_FALSE(OffersFamily(None, TKernelFamily::MMX));
  EXPECT_FALSE(OffersFamily(None, TKernelFamily::SSE2));
  EXPECT_FALSE(OffersFamily(None, TKernelFamily::AVX2));

  QVX_CPU_INFO SSEOnly;
  SSEOnly.HasMMX = true;
  SSEOnly.HasSSE = true;
  EXPECT_FALSE(OffersFamily(SSEOnly, TKernelFamily::SSE2));
  EXPECT_EQ(OffersFamily(SSEOnly, TKernelFamily::MMX), BuildCarriesFamily(TKernelFamily::MMX));
  SSEOnly.HasSSE2 = true;
  EXPECT_EQ(OffersFamily(SSEOnly, TKernelFamily::SSE2), BuildCarriesFamily(TKernelFamily::SSE2));

  // AVX2 needs the usable-AVX2 flag itself; AVX, or the saved register state alone, is
  // not enough.
  QVX_CPU_INFO AVXOnly = SSEOnly;
  AVXOnly.HasAVX = AVXOnly.HasYMMState = true;
  EXPECT_FALSE(OffersFamily(AVXOnly, TKernelFamily::AVX2));
  AVXOnly.HasAVX2 = true;
  EXPECT_EQ(OffersFamily(AVXOnly, TKernelFamily::AVX2), BuildCarriesFamily(TKernelFamily::AVX2));
}

}  // namespace
