// FormatFixed, exact to the ten-thousandth, and the exports' significant-digit form.
#include "fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The places kept of Decimals (at most the four of the ten-thousandth), and 10 to them.
int KeptPlaces(int Decimals) { return Decimals < 0 ? 0 : Decimals < 4 ? Decimals : 4; }

uint64_t PowerOfTen(int Places) {
  uint64_t Unit = 1;
  for (int I = 0; I < Places; ++I) Unit *= 10;
  return Unit;
}

// FormatFixed for a finite value of 2^48 or more.
std::string FormatLarge(double Value, int Decimals) {
  double Whole = std::floor(std::fabs(Value));
  const auto TenThousandths = static_cast<uint64_t>((std::fabs(Value) - Whole) * 10000.0);
  const int Places = KeptPlaces(Decimals);
  const uint64_t Divisor = PowerOfTen(4 - Places);
  uint64_t Kept = TenThousandths / Divisor;
  if (Divisor > 1 && (TenThousandths % Divisor) * 10 / Divisor >= 5) ++Kept;
  // Below 2^53, where a carry can happen, Whole + 1 is exact.
  if (Kept == PowerOfTen(Places)) {
    Whole += 1.0;
    Kept = 0;
  }
  char Digits[400];
  const std::to_chars_result End = std::to_chars(Digits, Digits + sizeof Digits, Whole, std::chars_format::fixed, 0);
  std::string Result = Value < 0 ? "-" : "";
  Result.append(Digits, End.ptr);
  if (Decimals > 0) {
    std::string Fraction = Places > 0 ? std::to_string(Kept) : "";
    Fraction.insert(0, static_cast<std::size_t>(Places) - Fraction.size(), '0');
    Result += '.' + Fraction + std::string(static_cast<std::size_t>(Decimals - Places), '0');
  }
  return Result;
}

}  // namespace

std::string FormatFixed(double Value, int Decimals) {
  // k is the nearest whole number to the double's exact value times 10000, an exact
  // half to the even neighbour. The product Value * 10000 in double arithmetic would
  // round first and could land on (or off) a half that the exact value is not (or is)
  // on, so it is formed in integers: Value = M * 2^E exactly, and
  // Value * 10000 = M * 625 * 2^(E + 4), where M * 625 < 2^63 fits in 64 bits.
  constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
  // From 2^48 on, the value times 10000 may not fit in 64 bits, but its fraction is a
  // whole number of sixteenths and its ten-thousandths exact: the whole part's digits
  // come as they are, the fraction rounds as below. Infinity has no digits to give.
  if (std::isinf(Value)) return Value > 0 ? "inf" : "-inf";
  if (std::fabs(Value) >= 0x1p48) return FormatLarge(Value, Decimals);
  int64_t K = 0;
  if (!std::isnan(Value) && Value != 0.0) {
    int Exponent = 0;
    const double Significand = std::frexp(std::fabs(Value), &Exponent);  // in [0.5, 1)
    const auto Mantissa = static_cast<uint64_t>(std::ldexp(Significand, 53));
    const uint64_t Scaled = Mantissa * 625;
    const int Shift = Exponent - 53 + 4;
    uint64_t Nearest = 0;
    if (Shift >= 0) {
      // Below 2^53 the value times 10000 stays under 2^67 / 1.5: it fits once shifted.
      Nearest = Shift >= 63 || (Scaled >> (63 - Shift)) != 0 ? uint64_t(Largest) : Scaled << Shift;
    } else if (Shift > -64) {
      const int Drop = -Shift;
      const uint64_t Whole = Scaled >> Drop;
      const uint64_t Rest = Scaled & ((uint64_t(1) << Drop) - 1);
      const uint64_t Half = uint64_t(1) << (Drop - 1);
      Nearest = Whole + ((Rest > Half || (Rest == Half && (Whole & 1) != 0)) ? 1 : 0);
    }
    // With 64 or more bits to drop, Scaled < 2^63 leaves less than a half: k stays 0.
    K = Value < 0 ? -static_cast<int64_t>(Nearest) : static_cast<int64_t>(Nearest);
  }
  const bool Negative = K < 0;
  uint64_t Magnitude = Negative ? static_cast<uint64_t>(-K) : static_cast<uint64_t>(K);

  int KeptDecimals = Decimals < 4 ? Decimals : 4;
  if (KeptDecimals < 0) KeptDecimals = 0;
  uint64_t Divisor = 1;
  for (int I = KeptDecimals; I < 4; ++I) Divisor *= 10;
  uint64_t Kept = Magnitude / Divisor;
  if (Divisor > 1 && (Magnitude % Divisor) * 10 / Divisor >= 5) ++Kept;

  uint64_t Unit = 1;
  for (int I = 0; I < KeptDecimals; ++I) Unit *= 10;
  std::string Result = Negative ? "-" : "";
  Result += std::to_string(Kept / Unit);
  if (Decimals > 0) {
    std::string Fraction = std::to_string(Kept % Unit);
    Fraction.insert(0, static_cast<std::size_t>(KeptDecimals) - Fraction.size(), '0');
    Fraction.append(static_cast<std::size_t>(Decimals - KeptDecimals), '0');
    Result += '.';
    Result += Fraction;
  }
  return Result;
}

std::string FormatSignificant(double Value, int Digits) {
  if (!std::isfinite(Value)) return "";
  char Text[64];
  const std::to_chars_result Result =
      std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::general, Digits);
  return std::string(Text, Result.ptr);
}
