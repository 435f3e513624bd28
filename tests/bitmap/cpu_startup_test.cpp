// A program that uses nothing of the library but bitmap objects still gets the
// library's start-up: its own earliest code already sees a detected record.
#include <gtest/gtest.h>

#include "bitmap.h"

namespace {

// Made by this program's own start-up code, before main.
const QVX_CPU_INFO EarlySnapshot = [] {
  QVX Bitmap;
  return Bitmap.FCPUInfo;
}();

TEST(LibraryStartUp, BitmapsSeeADetectedRecordFromTheProgramsFirstCode) {
  TQVXCPUInfo Fresh;
  Fresh.Detect();
  QVX Bitmap;
  EXPECT_EQ(Bitmap.FCPUInfo, Fresh.FInfo);
  EXPECT_EQ(EarlySnapshot, Fresh.FInfo);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_FALSE(EarlySnapshot.FeatureList.empty());
#endif
}

}  // namespace
