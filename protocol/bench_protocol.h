// What the launcher and the child benchmark programs say to each other: the switches,
// the size text, the lines a child prints (result, checksum, samples) and the formula
// of the result line's figures. Written once here; the launcher, the children and the
// tests all read it. The modes themselves are in drawing_modes.h.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view ModeSwitchPrefix = "/mode=";
inline constexpr std::string_view SizeSwitchPrefix = "/size=";
inline constexpr std::string_view ChecksumLinePrefix = "checksum ";
inline constexpr std::string_view SamplesLinePrefix = "samples ";
// The same samples timed by the processor time the child's thread spent (user and
// system), which leaves out every moment another program held the processor.
inline constexpr std::string_view CpuSamplesLinePrefix = "cpu-samples ";

// The machine code of the mode's kernel: a fingerprint of its bytes (the addresses the
// linker filled in left out) and where it starts in the program, so that a comparison
// of two builds can tell a kernel that changed from one that only moved.
inline constexpr std::string_view CodeLinePrefix = "code ";

// The two clocks a child times its batches by: the processor time its thread spent
// (the cpu-samples line) and the wall clock (line 1 and the samples line).
enum class TClock { Processor, Wall };
// "cpu" or "wall": the name on the command line and in the result file.
const char* ClockName(TClock Clock);
// The clock of a name ClockName gives; nothing for any other text.
std::optional<TClock> ClockNamed(std::string_view Name);

// "WxH@N".
std::string SizeText(int64_t Width, int64_t Height, int64_t Count);

// "checksum " and 8 lower-case hexadecimal digits.
std::string FormatChecksumLine(uint32_t Checksum);
// The value of a checksum line; nothing for any other text.
std::optional<uint32_t> ParseChecksumLine(std::string_view Line);

// "samples K s1 s2 … sK": each value in seconds with 4 significant digits or more;
// with CpuSamplesLinePrefix, the processor-time line of the same form.
std::string FormatSamplesLine(const std::vector<double>& Samples, std::string_view Prefix = SamplesLinePrefix);
// The values of a samples line (of Prefix) whose count matches and whose values are
// finite and not negative; nothing for any other text.
std::optional<std::vector<double>> ParseSamplesLine(std::string_view Line,
                                                    std::string_view Prefix = SamplesLinePrefix);
// The clock of the samples line a line means to be, by its first word up to a space, a
// tab or its end ("samples": the wall clock, "cpu-samples": the processor's), whether
// or not the rest reads as one; nothing for any other line.
std::optional<TClock> SamplesLineClock(std::string_view Line);
// The line (0-based) where a child prints the samples of Clock.
std::size_t SamplesLineIndex(TClock Clock);

// The times a run can take, in seconds: a sample's twelve decimals see no less, and no
// run lasts four months. Every time read from a child or a result file lies within.
inline constexpr double SmallestTime = 1e-12;
inline constexpr double LargestTime = 1e7;
// How far a batch's processor time may exceed its wall time: per batch of the count, as
// a child reads the two clocks one after the other at every batch's end and each sample
// is its batch scaled to the whole count (by about the number of samples), and a share
// for the processor clock's own drift against the wall clock.
inline constexpr double ClockSkewSeconds = 1e-3;
inline constexpr double ClockSkewShare = 0.05;
// How far the processor time a child's samples add up to may exceed what the system
// counted for the whole process: its ticks and rounding.
inline constexpr double RusageSlackSeconds = 0.01;
inline constexpr double RusageSlackShare = 0.05;
// Whether a result line's seconds agree with the median of its samples as the child
// prints them (4 decimals): the launcher then reads the median at full precision.
bool SecondsAgree(double Seconds, const std::vector<double>& Samples);
// The first batch (0-based) whose processor time exceeds its wall time by more than the
// clocks' skew, which no single thread can spend; nothing when none does. Both lists
// have the same count.
std::optional<std::size_t> OverspentBatch(const std::vector<double>& Wall, const std::vector<double>& Cpu);
// The processor time a child's batches took by its cpu-samples line (their mean, as each
// is its batch scaled to the whole count), and whether it fits the Counted seconds the
// system counted for the whole child (user and system).
double SamplesProcessorSeconds(const std::vector<double>& Cpu);
bool FitsCountedTime(const std::vector<double>& Cpu, double Counted);

// A kernel's code: its fingerprint (16 lower-case hexadecimal digits), the address it
// starts at as the program's file places it, and its length in bytes.
struct TKernelCode {
  std::string FFingerprint;
  uint64_t FStart = 0;
  uint64_t FBytes = 0;
  bool operator==(const TKernelCode&) const = default;
};
// "code FINGERPRINT 0xSTART BYTES".
std::string FormatCodeLine(const TKernelCode& Code);
// The code a code line gives; nothing for any other text.
std::optional<TKernelCode> ParseCodeLine(std::string_view Line);
// "0x166c0".
std::string CodeAddressText(uint64_t Address);

// The figures a result line gives for Seconds: frames per second and million pixels
// per second. Zero or negative seconds give no figures (both 0).
struct TResultFigures {
  double FBps = 0.0;
  double FFillrate = 0.0;
};
TResultFigures ResultFigures(double Seconds, int64_t Width, int64_t Height, int64_t Count);

// "SxB@F" without spaces: seconds with 4 decimals, frames per second with 1 decimal,
// million pixels per second with 1 decimal, each correctly rounded from its double, as
// the children print them and the launcher shows its medians. For zero or negative
// seconds the two figures read "?".
struct TResultTexts {
  std::string FSeconds, FBps, FFillrate;
};
TResultTexts ResultTexts(double Seconds, int64_t Width, int64_t Height, int64_t Count);
std::string FormatResultLine(double Seconds, int64_t Width, int64_t Height, int64_t Count);

// Splits "seconds sep bps @ fillrate" (sep one of x * /); false when the line lacks
// that form. Nothing is trimmed.
bool SplitResultLine(const std::string& Line, std::string& SecondsText, std::string& BpsText,
                     std::string& FillrateText);

// Raised by ParseNumber for a text that holds no digit and no decimal mark.
class TConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads a seconds text: digits kept, the first comma or full stop is the decimal mark,
// everything else dropped. Raises TConvertError when nothing is left to convert.
double ParseNumber(const std::string& Text);
