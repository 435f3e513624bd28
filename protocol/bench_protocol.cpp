// The launcher-child protocol's lines, formatted and read without the locale: "." is
// always the decimal mark.
#include "bench_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>


// Turns checksums, code positions, sample lists and result figures into single lines of text and
// reads such lines back. The parsers of checksum, code and samples lines answer std::nullopt
// unless each number is read to its last character, while SplitResultLine and ParseNumber accept
// other separators and a decimal comma. The remaining functions test figures against each other:
// SecondsAgree holds a time against the median of its samples, OverspentBatch and FitsCountedTime
// hold processor time against another measure. Nothing is kept between calls.
std::string SizeText(int64_t Width, int64_t Height, int64_t Count) {
  return std::to_string(Width) + "x" + std::to_string(Height) + "@" + std::to_string(Count);
}

std::string FormatChecksumLine(uint32_t Checksum) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Line(ChecksumLinePrefix);
  // Highest digit first and leading zeros kept, so 0x1f becomes "0000001f": ParseChecksumLine
  // insists on eight digits.
  for (int Shift = 28; Shift >= 0; Shift -= 4) Line += Hex[(Checksum >> Shift) & 0xf];
  return Line;
}

std::optional<uint32_t> ParseChecksumLine(std::string_view Line) {
  if (Line.substr(0, ChecksumLinePrefix.size()) != ChecksumLinePrefix) return std::nullopt;
  const std::string_view Digits = Line.substr(ChecksumLinePrefix.size());
  if (Digits.size() != 8) return std::nullopt;
  uint32_t Value = 0;
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, 16);
  // from_chars stops quietly at the first character that is no digit, so the end must be checked
  // as well as the error.
  if (Error != std::errc() || End != Digits.data() + Digits.size()) return std::nullopt;
  return Value;
}

std::string CodeAddressText(uint64_t Address) {
  // Sixteen hex digits hold any 64-bit address, so to_chars cannot run out of room. It writes no
  // terminator; the text ends at Result.ptr.
  char Text[2 + 16 + 1];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Address, 16);
  return "0x" + std::string(Text, Result.ptr);
}

std::string FormatCodeLine(const TKernelCode& Code) {
  return std::string(CodeLinePrefix) + Code.FFingerprint + " " + CodeAddressText(Code.FStart) + " " +
         std::to_string(Code.FBytes);
}

std::optional<TKernelCode> ParseCodeLine(std::string_view Line) {
  if (!Line.starts_with(CodeLinePrefix)) return std::nullopt;
  Line.remove_prefix(CodeLinePrefix.size());
  // Exactly three words, each of its own digits and nothing else.
  const auto Word = [&Line]() {
    // Without a further space the word is the rest of the line. Two spaces in a row give an empty
    // word, which Number refuses.
    const std::size_t End = std::min(Line.find(' '), Line.size());
    const std::string_view Found = Line.substr(0, End);
    Line.remove_prefix(std::min(End + 1, Line.size()));
    return Found;
  };
  const auto Number = [](std::string_view Digits, int Base, uint64_t& Value) {
    // Sixteen digits fit 64 bits in either base, so the value cannot overflow.
    if (Digits.empty() || Digits.size() > 16) return false;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, Base);
    return Error == std::errc() && End == Digits.data() + Digits.size();
  };
  TKernelCode Code;
  const std::string_view Fingerprint = Word();
  std::string_view Start = Word();
  const std::string_view Bytes = Word();
  uint64_t Unused = 0;
  // The fingerprint stays text; it is converted only to prove that it is 16 hex digits. Capitals
  // are refused, so one fingerprint has one spelling.
  if (Fingerprint.size() != 16 || !Number(Fingerprint, 16, Unused) ||
      Fingerprint.find_first_of("ABCDEF") != std::string_view::npos)
    return std::nullopt;
  if (!Start.starts_with("0x") || !Line.empty()) return std::nullopt;
  Start.remove_prefix(2);
  // A piece of code of zero bytes is refused like a malformed number.
  if (!Number(Start, 16, Code.FStart) || !Number(Bytes, 10, Code.FBytes) || Code.FBytes == 0) return std::nullopt;
  Code.FFingerprint = std::string(Fingerprint);
  return Code;
}

namespace {

// Fixed-point with at least 6 significant digits and at least 4 decimals, so that a
// sample reads as seconds without an exponent.
void AppendSeconds(std::string& Line, double Value) {
  int Decimals = 4;
  if (Value > 0 && std::isfinite(Value)) {
    const int Magnitude = static_cast<int>(std::floor(std::log10(Value)));
    // For 0.00123456 the magnitude is -3, which gives 8 decimals; for 12.5 it is 1, and the
    // minimum of 4 stands. The cap of 12 leaves values below 1e-7 with fewer than 6 significant
    // digits.
    if (5 - Magnitude > Decimals) Decimals = 5 - Magnitude;
    if (Decimals > 12) Decimals = 12;
  }
  // The largest double has 309 digits before the point, so fixed notation fits with room for the
  // decimals.
  char Buffer[400];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  if (Error == std::errc()) Line.append(Buffer, End);
}

}  // namespace

const char* ClockName(TClock Clock) { return Clock == TClock::Processor ? "cpu" : "wall"; }

std::optional<TClock> ClockNamed(std::string_view Name) {
  // Compares with ClockName's own texts, so the two directions cannot drift apart.
  for (const TClock Clock : {TClock::Processor, TClock::Wall})
    if (Name == ClockName(Clock)) return Clock;
  return std::nullopt;
}

std::string FormatSamplesLine(const std::vector<double>& Samples, std::string_view Prefix) {
  std::string Line(Prefix);
  Line += std::to_string(Samples.size());
  for (const double Sample : Samples) {
    Line += ' ';
    AppendSeconds(Line, Sample);
  }
  return Line;
}

std::optional<std::vector<double>> ParseSamplesLine(std::string_view Line, std::string_view Prefix) {
  if (Line.substr(0, Prefix.size()) != Prefix) return std::nullopt;
  std::vector<std::string_view> Words;
  std::string_view Rest = Line.substr(Prefix.size());
  while (!Rest.empty()) {
    const std::size_t Space = Rest.find(' ');
    Words.push_back(Rest.substr(0, Space));
    if (Space == std::string_view::npos) break;
    Rest = Rest.substr(Space + 1);
  }
  if (Words.empty()) return std::nullopt;
  std::size_t Count = 0;
  {
    const auto [End, Error] = std::from_chars(Words[0].data(), Words[0].data() + Words[0].size(), Count);
    if (Error != std::errc() || End != Words[0].data() + Words[0].size()) return std::nullopt;
  }
  // Checked before the reserve, so a false count cannot ask for a huge allocation.
  if (Count + 1 != Words.size()) return std::nullopt;
  std::vector<double> Samples;
  Samples.reserve(Count);
  for (std::size_t I = 1; I < Words.size(); ++I) {
    double Value = 0;
    const auto [End, Error] = std::from_chars(Words[I].data(), Words[I].data() + Words[I].size(), Value);
    // from_chars also reads "nan" and "inf". The negated comparison refuses NaN along with
    // negative values.
    if (Error != std::errc() || End != Words[I].data() + Words[I].size() || !(Value >= 0) || !std::isfinite(Value))
      return std::nullopt;
    Samples.push_back(Value);
  }
  return Samples;
}

std::optional<TClock> SamplesLineClock(std::string_view Line) {
  // Only the first word is compared, against each prefix without its last character, so a line is
  // recognised even when the rest of it is malformed.
  const std::string_view Word = Line.substr(0, Line.find_first_of(" \t"));
  for (const TClock Clock : {TClock::Wall, TClock::Processor}) {
    const std::string_view Prefix = Clock == TClock::Wall ? SamplesLinePrefix : CpuSamplesLinePrefix;
    if (Word == Prefix.substr(0, Prefix.size() - 1)) return Clock;
  }
  return std::nullopt;
}

std::size_t SamplesLineIndex(TClock Clock) { return Clock == TClock::Wall ? 2 : 3; }

namespace {

// The K-th smallest of Values (0-based), found where they stand: a result file read back
// may hold millions of samples, which a sorted copy would double. Each pass narrows the
// range of values the answer lies in around an item drawn at random from within it, a
// few dozen passes for a million items. NaN when an item is NaN and the range loses it.
double KthSmallest(const std::vector<double>& Values, std::size_t K) {
  // Both bounds are exclusive. Each pass makes its pivot a bound or returns it, so the range loses
  // at least one item and the loop ends.
  bool HasLow = false, HasHigh = false;
  double Low = 0.0, High = 0.0;
  // The items below the range.
  std::size_t Below = 0;
  // Seeded with the item count, so the same samples take the same passes on each run.
  std::minstd_rand Random(static_cast<std::minstd_rand::result_type>(Values.size()));
  for (;;) {
    const auto Within = [&](double Value) { return (!HasLow || Value > Low) && (!HasHigh || Value < High); };
    const auto Count = static_cast<std::size_t>(std::count_if(Values.begin(), Values.end(), Within));
    // A NaN drawn as pivot becomes the lower bound, and no value compares greater than it; the
    // next pass finds nothing and ends here.
    if (Count == 0) return std::numeric_limits<double>::quiet_NaN();
    std::size_t Pick = Random() % Count;
    double Pivot = 0.0;
    for (const double Value : Values)
      if (Within(Value) && Pick-- == 0) {
        Pivot = Value;
        break;
      }
    std::size_t Less = 0, Equal = 0;
    for (const double Value : Values)
      if (Within(Value)) {
        if (Value < Pivot) ++Less;
        else if (Value == Pivot) ++Equal;
      }
    // Less and Equal give the pivot's ranks. For 5, 1, 3, 3 with K = 2 and pivot 3, Less is 1 and
    // Equal 2: 2 is not below 1 but is below 3, so 3 is the answer.
    if (K < Below + Less) {
      HasHigh = true;
      High = Pivot;
    } else if (K < Below + Less + Equal) {
      return Pivot;
    } else {
      Below += Less + Equal;
      HasLow = true;
      Low = Pivot;
    }
  }
}

}  // namespace

// No samples means nothing to contradict, so the answer is true. An even count takes the mean of
// the two middle items: ranks 1 and 2 of four.
bool SecondsAgree(double Seconds, const std::vector<double>& Samples) {
  if (Samples.empty()) return true;
  const std::size_t Middle = Samples.size() / 2;
  const double Median = Samples.size() % 2 == 1
                            ? KthSmallest(Samples, Middle)
                            : (KthSmallest(Samples, Middle - 1) + KthSmallest(Samples, Middle)) / 2;
  // Half a unit of the fourth decimal, the precision ResultTexts gives seconds, plus a little for
  // binary rounding. A median of 1.23456 agrees with 1.2346. A NaN median fails the comparison.
  return std::fabs(Median - Seconds) <= 0.00005 + 1e-12;
}

std::optional<std::size_t> OverspentBatch(const std::vector<double>& Wall, const std::vector<double>& Cpu) {
  // The fixed part of the allowance grows with the number of samples, and each batch is granted
  // all of it.
  const double Skew = ClockSkewSeconds * static_cast<double>(Cpu.size());
  // Gives the first offending index; samples without a partner in the other list are not judged.
  for (std::size_t I = 0; I < Cpu.size() && I < Wall.size(); ++I)
    if (Cpu[I] > Wall[I] * (1.0 + ClockSkewShare) + Skew) return I;
  return std::nullopt;
}

double SamplesProcessorSeconds(const std::vector<double>& Cpu) {
  if (Cpu.empty()) return 0.0;
  double Sum = 0.0;
  for (const double Sample : Cpu) Sum += Sample;
  return Sum / static_cast<double>(Cpu.size());
}

bool FitsCountedTime(const std::vector<double>& Cpu, double Counted) {
  // An upper bound only: the mean processor time may lie far below Counted.
  return SamplesProcessorSeconds(Cpu) <= Counted * (1.0 + RusageSlackShare) + RusageSlackSeconds;
}

TResultFigures ResultFigures(double Seconds, int64_t Width, int64_t Height, int64_t Count) {
  // Written as a negation so that NaN is caught with zero and negative times, before the division.
  if (!(Seconds > 0.0)) return {};
  const double Frames = static_cast<double>(Count);
  // Multiplied as doubles, since the integer product could overflow. For 1920 by 1080 and 100
  // frames in 2 seconds the figures are 50 and 103.68.
  const double Pixels = static_cast<double>(Width) * static_cast<double>(Height);
  return {Frames / Seconds, Pixels * Frames / Seconds / 1e6};
}

namespace {

// A result line's figure: the double itself rounded to Decimals, so that each figure
// is within half a unit of its last digit of what was measured. (Texts the launcher
// makes of its own sums go through FormatFixed, whose rule rounds twice.)
std::string ResultFigure(double Value, int Decimals) {
  char Buffer[400];
  const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  return Error == std::errc() ? std::string(Buffer, End) : std::string("?");
}

}  // namespace

TResultTexts ResultTexts(double Seconds, int64_t Width, int64_t Height, int64_t Count) {
  // Without a positive time the rates are "?", but the seconds are still shown.
  if (!(Seconds > 0.0)) return {ResultFigure(Seconds, 4), "?", "?"};
  const TResultFigures Figures = ResultFigures(Seconds, Width, Height, Count);
  return {ResultFigure(Seconds, 4), ResultFigure(Figures.FBps, 1), ResultFigure(Figures.FFillrate, 1)};
}

std::string FormatResultLine(double Seconds, int64_t Width, int64_t Height, int64_t Count) {
  const TResultTexts Texts = ResultTexts(Seconds, Width, Height, Count);
  return Texts.FSeconds + "x" + Texts.FBps + "@" + Texts.FFillrate;
}

bool SplitResultLine(const std::string& Line, std::string& SecondsText, std::string& BpsText,
                     std::string& FillrateText) {
  const std::size_t At = Line.find('@');
  if (At == std::string::npos || At + 1 >= Line.size()) return false;
  const std::string Head = Line.substr(0, At);
  char Separator = 0;
  // The order is a priority, not a position: "1/2x3" is split at the x. Only the part before the @
  // is searched.
  for (const char Candidate : {'x', '*', '/'}) {
    if (Head.find(Candidate) != std::string::npos) {
      Separator = Candidate;
      break;
    }
  }
  if (Separator == 0) return false;
  const std::size_t Sep = Head.find(Separator);
  SecondsText = Head.substr(0, Sep);
  BpsText = Head.substr(Sep + 1);
  FillrateText = Line.substr(At + 1);
  // The three texts have been assigned even when the answer is false because one is empty.
  return !SecondsText.empty() && !BpsText.empty();
}

// Keeps the digits and the first decimal mark and drops the rest, so "12,5 s" is read as 12.5.
double ParseNumber(const std::string& Text) {
  std::string Number;
  bool HaveMark = false;
  for (const char C : Text) {
    if (C >= '0' && C <= '9') {
      Number += C;
    } else if ((C == '.' || C == ',') && !HaveMark) {
      Number += '.';
      HaveMark = true;
    }
  }
  // A mark without digits counts as zero; from_chars would refuse it. Text with neither throws
  // below.
  if (Number == ".") return 0.0;
  double Value = 0.0;
  const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
  // A mark left at the end, as in "5.", is tolerated. A value out of a double's range throws like
  // an empty one.
  if (Number.empty() || Error != std::errc() ||
      (End != Number.data() + Number.size() && std::string_view(End) != ".")) {
    throw TConvertError("'" + Number + "' is not a valid floating point value");
  }
  return Value;
}
