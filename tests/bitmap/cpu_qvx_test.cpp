// The bitmap object's construction with its processor snapshot, and the sine table.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "bitmap.h"
#include "func.h"

namespace {

// The record is copied while the mutex is held, so callers can compare the result after the lock
// is gone. The mutex is not recursive: don't call this with CPUInfoLock already held.
QVX_CPU_INFO SharedRecord() {
  const std::lock_guard<std::mutex> Guard(*CPUInfoLock);
  return SharedCPUInfo->FInfo;
}

TEST(QVXConstruction, NewBitmapIsEmptyWithTheSharedSnapshot) {
  // Both pointers must pass first, because SharedRecord dereferences them without a check.
  ASSERT_NE(SharedCPUInfo, nullptr);
  ASSERT_NE(CPUInfoLock, nullptr);
  QVX Bitmap;
  EXPECT_EQ(Bitmap.FWidth, 0);
  EXPECT_EQ(Bitmap.FHeight, 0);
  EXPECT_EQ(Bitmap.FBits, nullptr);
  EXPECT_EQ(Bitmap.FFlag, 1);
  EXPECT_EQ(Bitmap.FCPUInfo, SharedRecord());
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_FALSE(Bitmap.FCPUInfo.FeatureList.empty()) << "start-up detected before the first bitmap";
#endif
}

TEST(QVXConstruction, ConsecutiveBitmapsHoldEqualSnapshots) {
  QVX First;
  QVX Second;
  EXPECT_EQ(First.FCPUInfo, Second.FCPUInfo);
  // A snapshot is a copy: changing one leaves the shared record and the other alone.
  First.FCPUInfo.ExtensionList += "!";
  EXPECT_EQ(Second.FCPUInfo, SharedRecord());
}

TEST(QVXConstruction, BitmapsMadeOnSeveralThreadsSeeTheWholeRecord) {
  const QVX_CPU_INFO Expected = SharedRecord();
  constexpr int ThreadCount = 4;
  constexpr int BitmapsPerThread = 500;
  // One counter per thread, sized before any thread starts, so each thread writes its own element
  // without a lock.
  std::vector<int> Mismatches(ThreadCount, 0);
  std::vector<std::thread> Threads;
  for (int Index = 0; Index < ThreadCount; ++Index) {
    // Index is captured by value because the loop goes on changing it.
    Threads.emplace_back([&Expected, &Mismatches, Index] {
      for (int Round = 0; Round < BitmapsPerThread; ++Round) {
        const auto Bitmap = std::make_unique<QVX>();
        if (!(Bitmap->FCPUInfo == Expected)) ++Mismatches[static_cast<std::size_t>(Index)];
      }
    });
  }
  // Joining before the comparison makes the threads' counts visible here.
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Mismatches, std::vector<int>(ThreadCount, 0));
}

TEST(SineTable, QuarterPeriodInSinglePrecision) {
  // Entry i is sin(i * 90° / 256): 64 gives 22.5°, 128 gives 45°, and 255 stops one step short of
  // 90°, hence below 1.
  EXPECT_EQ(SineTable[0], 0.0f);
  EXPECT_EQ(SineTable[128], 0.70710677f);
  EXPECT_EQ(SineTable[255], 0.99998116f);
  EXPECT_EQ(SineTable[64], 0.38268343f);
  for (int Index = 1; Index < SineTableSize; ++Index) {
    EXPECT_LT(SineTable[Index - 1], SineTable[Index]) << Index;
    EXPECT_LT(SineTable[Index], 1.0f) << Index;
  }
}

}  // namespace
