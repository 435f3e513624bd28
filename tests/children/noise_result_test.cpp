// The child benchmark's timed loop and output lines, driven by a scripted clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "noise_test.h"
#include "bench_protocol.h"
#include "drawing_modes.h"
#include "kernels.h"

namespace {

// Hands out the given readings of each clock in order.
class TScriptedClock final : public TBenchClock {
public:
  TScriptedClock(std::vector<int64_t> Wall, std::vector<int64_t> Processor)
      : FWall(std::move(Wall)), FProcessor(std::move(Processor)) {}
  int64_t NowNanoseconds() override { return FWall.at(FNextWall++); }
  int64_t ProcessorNanoseconds() override { return FProcessor.at(FNextProcessor++); }

private:
  std::vector<int64_t> FWall, FProcessor;
  size_t FNextWall = 0, FNextProcessor = 0;
};

// Moves on by one nanosecond at every reading.
class TTickingClock final : public TBenchClock {
public:
  int64_t NowNanoseconds() override { return FNow++; }
  int64_t ProcessorNanoseconds() override { return FNow++; }

private:
  int64_t FNow = 0;
};

// The row of a mode the test names; the test fails at once for a mode that is gone.
const TDrawingMode& Mode(const char* Switch) {
  const TDrawingMode* Found = FindModeBySwitch(Switch);
  if (Found == nullptr) throw std::logic_error(std::string("no mode ") + Switch);
  return *Found;
}

TBenchOptions Options(const TDrawingMode& Mode, int32_t Width, int32_t Height, int64_t Count) {
  TBenchOptions O;
  O.FMode = &Mode;
  O.FWidth = Width;
  O.FHeight = Height;
  O.FCount = Count;
  return O;
}

// One reading of each clock before the first batch and one after each: the batches'
// times scaled to the whole count are the samples, line 1 carries their median, and
// the processor-time line the same batches by the other clock.
TEST(NoiseResult, FiguresFromTheClock) {
  const struct {
    std::vector<int64_t> FReadings;
    std::vector<int64_t> FCpuReadings;
    int32_t FWidth, FHeight;
    int64_t FCount;
    const char* FLine;
    const char* FSamples;
    const char* FCpuSamples;
  } Cases[] = {
      // The second batch lost 0.3 s to another program: only the wall clock saw it.
      {{5, 500'000'005, 1'300'000'005, 1'800'000'005}, {0, 500'000'000, 1'000'000'000, 1'500'000'000}, 1000, 1000,
       3, "1.5000x2.0@2.0", "samples 3 1.50000 2.40000 1.50000", "cpu-samples 3 1.50000 1.50000 1.50000"},
      // Twenty batches, one of them ten times too long: the median ignores it.
      {{0, 6180000, 12380000, 18490000, 24640000, 30700000, 36890000, 43060000, 49180000,
        55230000, 61320000, 67390000, 73400000, 79540000, 85560000, 91590000, 97750000,
        103880000, 163880000, 169980000, 176060000},
       {0, 6000000, 12000000, 18000000, 24000000, 30000000, 36000000, 42000000, 48000000, 54000000, 60000000,
        66000000, 72000000, 78000000, 84000000, 90000000, 96000000, 102000000, 108000000, 114000000, 120000000},
       256, 256, 2000, "0.1223x16353.2@1071.7",
       "samples 20 0.123600 0.124000 0.122200 0.123000 0.121200 0.123800 0.123400 0.122400 "
       "0.121000 0.121800 0.121400 0.120200 0.122800 0.120400 0.120600 0.123200 0.122600 "
       "1.20000 0.122000 0.121600",
       "cpu-samples 20 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 "
       "0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000 0.120000"},
      // Batches of one iteration each, scaled to the count of three.
      {{0, 10, 30, 40}, {100, 108, 120, 130}, 1, 1, 3, "0.0000x100000000.0@100.0",
       "samples 3 0.000000030000 0.000000060000 0.000000030000",
       "cpu-samples 3 0.000000024000 0.000000036000 0.000000030000"},
      // No time passed on either clock: one tick stands in, so no infinity is printed.
      {{7, 7}, {9, 9}, 1, 1, 1, "0.0000x1000000000.0@1000.0", "samples 1 0.000000001000",
       "cpu-samples 1 0.000000001000"},
  };
  for (const auto& Case : Cases) {
    TScriptedClock Clock(Case.FReadings, Case.FCpuReadings);
    const TBenchOptions O = Options(Mode("fillsse"), Case.FWidth, Case.FHeight, Case.FCount);
    const TNoiseResult Result = RunNoiseTest(O, Clock);
    EXPECT_EQ(FormatResultLine(Result.FSeconds, O.FWidth, O.FHeight, O.FCount), Case.FLine);
    EXPECT_EQ(FormatSamplesLine(Result.FSamples), Case.FSamples);
    EXPECT_EQ(FormatSamplesLine(Result.FCpuSamples, CpuSamplesLinePrefix), Case.FCpuSamples);
  }
}

TEST(NoiseResult, ChecksumLineIsEightLowerCaseDigits) {
  TNoiseResult Result;
  Result.FChecksum = 0x00abcdefu;
  EXPECT_EQ(FormatChecksumLine(Result.FChecksum), "checksum 00abcdef");
}

// The checksum must follow the pixels drawn: different modes give different sums,
// the same mode the same.
TEST(NoiseResult, ChecksumFollowsTheWork) {
  const auto Sum = [](const TDrawingMode& Mode) {
    TTickingClock Clock;
    return RunNoiseTest(Options(Mode, 9, 7, 40), Clock).FChecksum;
  };
  EXPECT_NE(Sum(Mode("draw")), Sum(Mode("alpha")));
  EXPECT_NE(Sum(Mode("draw")), Sum(Mode("fillsse")));

  // Every kernel of one operation draws the same pixels: each mode's checksum is that
  // of the first mode of its operation. Modes only where the processor runs them.
  QVX_CPU_INFO Here;
  GetSharedCPUInfo(Here);
  std::string Skipped;
  for (const TDrawingMode& Mode : DrawingModes) {
    const TDrawingMode* First = &Mode;
    for (const TDrawingMode& Other : DrawingModes)
      if (Other.Operation() == Mode.Operation() && OffersFamily(Here, Other.Family())) {
        First = &Other;
        break;
      }
    if (!OffersFamily(Here, Mode.Family())) {
      Skipped += std::string(" ") + Mode.FSwitch;
      continue;
    }
    EXPECT_EQ(Sum(Mode), Sum(*First)) << Mode.FSwitch << " against " << First->FSwitch;
  }
  if (!Skipped.empty()) GTEST_SKIP() << "not compared, the processor lacks their set:" << Skipped;
}

TEST(NoiseResult, MissingInstructionSetStopsBeforeAnyResult) {
  QVX_CPU_INFO NoSIMD;
  for (const TDrawingMode& Mode : DrawingModes) {
    TTickingClock Clock;
    if (Mode.Family() == TKernelFamily::Plain)
      EXPECT_NO_THROW(RunNoiseTest(Options(Mode, 4, 4, 3), Clock, &NoSIMD)) << Mode.FSwitch;
    else
      EXPECT_THROW(RunNoiseTest(Options(Mode, 4, 4, 3), Clock, &NoSIMD), TQVXError) << Mode.FSwitch;
  }
}

TEST(NoisePictures, SourceIsPremultipliedOverTheWholeAlphaRange) {
  QVX Source;
  Source.SetSize(256, 256);
  FillPremultipliedNoise(Source, 1);
  uint32_t MinAlpha = 255, MaxAlpha = 0;
  for (size_t I = 0; I < 256 * 256; ++I) {
    const uint32_t P = Source.FBits[I];
    const uint32_t A = P >> 24;
    ASSERT_LE((P >> 16) & 0xff, A) << I;
    ASSERT_LE((P >> 8) & 0xff, A) << I;
    ASSERT_LE(P & 0xff, A) << I;
    MinAlpha = std::min(MinAlpha, A);
    MaxAlpha = std::max(MaxAlpha, A);
  }
  EXPECT_EQ(MinAlpha, 0u);
  EXPECT_EQ(MaxAlpha, 255u);

  QVX Backdrop;
  Backdrop.SetSize(16, 16);
  FillOpaqueNoise(Backdrop, 1);
  for (size_t I = 0; I < 256; ++I) ASSERT_EQ(Backdrop.FBits[I] >> 24, 0xffu) << I;
}

}  // namespace
