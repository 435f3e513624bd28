// The launcher-child protocol's lines, formatted and read without the locale: "." is
// always the decimal mark.
#include "bench_protocol.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

// Looks up drawing modes in the BenchModes table and turns sizes, checksums and samples into
// protocol text, with the last two read back as well. The two readers take one line without its
// line break and give nothing when the prefix, a number or the count is wrong. The functions work
// only on their arguments and constant tables, so they can be called in any order.
const TModeSpec* FindModeBySwitch(std::string_view Switch) {
  for (const TModeSpec& Spec : BenchModes)
    if (Switch == Spec.FSwitch) return &Spec;
  return nullptr;
}

// The reference points into the constant table and stays valid for the whole program. A mode added
// to the enum but not to BenchModes ends in the exception.
const TModeSpec& ModeSpec(TBenchMode Mode) {
  for (const TModeSpec& Spec : BenchModes)
    if (Spec.FMode == Mode) return Spec;
  throw std::logic_error("mode without a protocol entry");
}

std::string SizeText(int64_t Width, int64_t Height, int64_t Count) {
  return std::to_string(Width) + "x" + std::to_string(Height) + "@" + std::to_string(Count);
}

std::string FormatChecksumLine(uint32_t Checksum) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Line(ChecksumLinePrefix);
  // The highest four bits go first and leading zeros are kept, so 0x1f becomes "0000001f", the
  // fixed width that ParseChecksumLine demands.
  for (int Shift = 28; Shift >= 0; Shift -= 4) Line += Hex[(Checksum >> Shift) & 0xf];
  return Line;
}

std::optional<uint32_t> ParseChecksumLine(std::string_view Line) {
  if (Line.substr(0, ChecksumLinePrefix.size()) != ChecksumLinePrefix) return std::nullopt;
  const std::string_view Digits = Line.substr(ChecksumLinePrefix.size());
  if (Digits.size() != 8) return std::nullopt;
  uint32_t Value = 0;
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, 16);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // must be compared too.
  if (Error != std::errc() || End != Digits.data() + Digits.size()) return std::nullopt;
  return Value;
}

namespace {

// Fixed-point with at least 6 significant digits and at least 4 decimals, so that a
// sample reads as seconds without an exponent.
void AppendSeconds(std::string& Line, double Value) {
  int Decimals = 4;
  if (Value > 0 && std::isfinite(Value)) {
    const int Magnitude = static_cast<int>(std::floor(std::log10(Value)));
    // For 0.00123 the magnitude is -3, which gives 8 decimals and "0.00123000"; 12.5 has magnitude
    // 1 and keeps 4 decimals.
    if (5 - Magnitude > Decimals) Decimals = 5 - Magnitude;
    if (Decimals > 12) Decimals = 12;
  }
  // The largest double has 309 digits before the mark, so it fits with 12 decimals.
  char Buffer[400];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  if (Error == std::errc()) Line.append(Buffer, End);
}

}  // namespace

std::string FormatSamplesLine(const std::vector<double>& Samples) {
  std::string Line(SamplesLinePrefix);
  Line += std::to_string(Samples.size());
  for (const double Sample : Samples) {
    Line += ' ';
    AppendSeconds(Line, Sample);
  }
  return Line;
}

std::optional<std::vector<double>> ParseSamplesLine(std::string_view Line) {
  if (Line.substr(0, SamplesLinePrefix.size()) != SamplesLinePrefix) return std::nullopt;
  std::vector<std::string_view> Words;
  std::string_view Rest = Line.substr(SamplesLinePrefix.size());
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
  // Checked before the reserve, so a huge count in a short line allocates nothing. "samples 0"
  // passes and gives an empty list.
  if (Count + 1 != Words.size()) return std::nullopt;
  std::vector<double> Samples;
  Samples.reserve(Count);
  for (std::size_t I = 1; I < Words.size(); ++I) {
    double Value = 0;
    const auto [End, Error] = std::from_chars(Words[I].data(), Words[I].data() + Words[I].size(), Value);
    // Written as a negation because every comparison with NaN is false: this refuses NaN along
    // with negative values.
    if (Error != std::errc() || End != Words[I].data() + Words[I].size() || !(Value >= 0))
      return std::nullopt;
    Samples.push_back(Value);
  }
  return Samples;
}
