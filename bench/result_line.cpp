// Formatting of the child benchmark's output lines. std::to_chars is used because it
// ignores the locale: the launcher reads "." as the decimal mark.
#include "result_line.h"

#include <charconv>

namespace {

void AppendFixed(std::string& Line, double Value, int Decimals) {
  char Buffer[400];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  if (Error == std::errc{}) Line.append(Buffer, End);
}

}  // namespace

std::string FormatResultLine(const TBenchOptions& Options, const TNoiseResult& Result) {
  const double Frames = static_cast<double>(Options.FCount);
  const double Pixels = static_cast<double>(Options.FWidth) * static_cast<double>(Options.FHeight);
  std::string Line;
  AppendFixed(Line, Result.FSeconds, 4);
  Line += 'x';
  AppendFixed(Line, Frames / Result.FSeconds, 1);
  Line += '@';
  AppendFixed(Line, Pixels * Frames / Result.FSeconds / 1e6, 1);
  return Line;
}

std::string FormatChecksumLine(const TNoiseResult& Result) {
  return FormatChecksumLine(Result.FChecksum);
}
