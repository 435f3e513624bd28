// What the launcher and the child benchmark programs say to each other: the drawing
// modes with their switch values and row labels, the size text, and the lines a child
// prints (result, checksum, samples). Written once here; the launcher, the children
// and the tests all read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TBenchMode { Draw, Alpha, AlphaMMX, FillMMX, FillSSE, AlphaSSE2, AlphaAVX2, FillAVX2 };

struct TModeSpec {
  TBenchMode FMode;
  // The value after "/mode=".
  const char* FSwitch;
  // The label of the mode's row in the result table.
  const char* FLabel;
  // Fill modes are left out of the large-picture tests.
  bool FIsFill;
  // Part of the fixed plan that the window runs; the others only in the full plan.
  bool FInFixedPlan;
};

// Every mode, in the order the plans run them.
inline constexpr std::array<TModeSpec, 8> BenchModes{{
    {TBenchMode::Draw, "draw", "Draw (copy)", false, true},
    {TBenchMode::Alpha, "alpha", "Draw alpha", false, true},
    {TBenchMode::AlphaMMX, "alphammx", "Draw alpha (MMX)", false, true},
    {TBenchMode::FillMMX, "fillmmx", "Fill MMX", true, true},
    {TBenchMode::FillSSE, "fillsse", "Fill SSE", true, true},
    {TBenchMode::AlphaSSE2, "alphasse2", "Draw alpha (SSE2)", false, false},
    {TBenchMode::AlphaAVX2, "alphaavx2", "Draw alpha (AVX2)", false, false},
    {TBenchMode::FillAVX2, "fillavx2", "Fill AVX2", true, false},
}};

inline constexpr std::string_view ModeSwitchPrefix = "/mode=";
inline constexpr std::string_view SizeSwitchPrefix = "/size=";
inline constexpr std::string_view ChecksumLinePrefix = "checksum ";
inline constexpr std::string_view SamplesLinePrefix = "samples ";

// The mode entry of a switch value, or null for an unknown one.
const TModeSpec* FindModeBySwitch(std::string_view Switch);
const TModeSpec& ModeSpec(TBenchMode Mode);

// "WxH@N".
std::string SizeText(int64_t Width, int64_t Height, int64_t Count);

// "checksum " and 8 lower-case hexadecimal digits.
std::string FormatChecksumLine(uint32_t Checksum);
// The value of a checksum line; nothing for any other text.
std::optional<uint32_t> ParseChecksumLine(std::string_view Line);

// "samples K s1 s2 … sK": each value in seconds with 4 significant digits or more.
std::string FormatSamplesLine(const std::vector<double>& Samples);
// The values of a samples line whose count matches; nothing for any other text.
std::optional<std::vector<double>> ParseSamplesLine(std::string_view Line);
