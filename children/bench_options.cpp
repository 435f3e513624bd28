// Parsing of the child benchmark's command line.
#include "bench_options.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Turns the child's argument list into one TParsedArguments, whose FRequest tells the caller what
// to do. An empty list gives Usage, an informational switch must stand alone, and a run needs one
// mode and one size in either order. Problems travel as text, not exceptions: ParseSize returns a
// message, empty on success, and Failure wraps it into an Error result. Argument text enters a
// message only through Shown or after a digit check, which keeps line breaks out of it.
constexpr std::string_view ModeSwitch = ModeSwitchPrefix;
constexpr std::string_view SizeSwitch = SizeSwitchPrefix;

// "draw, alpha, … or fillsse", from the protocol's mode table.
std::string KnownModes() {
  std::string Text;
  for (std::size_t I = 0; I < DrawingModes.size(); ++I) {
    // For three modes a, b and c, I = 1 adds ", " and I = 2, the last, adds " or ", giving "a, b
    // or c".
    if (I > 0) Text += I + 1 == DrawingModes.size() ? " or " : ", ";
    Text += DrawingModes[I].FSwitch;
  }
  return Text;
}

// An argument as an error line shows it: control characters escaped (\n, \r, \t,
// \xHH), so that the error stays on one line whatever the argument holds.
std::string Shown(std::string_view Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result;
  for (const char C : Text) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative, pass the < 0x20 test and
    // index Hex before its start. As unsigned it is copied unchanged.
    const auto Byte = static_cast<unsigned char>(C);
    if (C == '\n') Result += "\\n";
    else if (C == '\r') Result += "\\r";
    else if (C == '\t') Result += "\\t";
    else if (Byte < 0x20 || Byte == 0x7f) {
      Result += "\\x";
      Result += Hex[Byte >> 4];
      Result += Hex[Byte & 0xf];
    } else {
      Result += C;
    }
  }
  return Result;
}

bool IsDigits(std::string_view Text) {
  // Without this, the empty width in "x5@3" would count as digits and be read as 0.
  if (Text.empty()) return false;
  for (char C : Text)
    if (C < '0' || C > '9') return false;
  return true;
}

// Digits only (checked by the caller); a value beyond Max, however long, is out of range.
std::optional<int64_t> DigitsValue(std::string_view Digits, int64_t Max) {
  int64_t Value = 0;
  for (char C : Digits) {
    Value = Value * 10 + (C - '0');
    // Tested after each digit, so Value never passes Max * 10 + 9 and cannot overflow for the
    // limits used here, however long the text.
    if (Value > Max) return std::nullopt;
  }
  return Value;
}

TParsedArguments Failure(std::string Message) {
  TParsedArguments Result;
  Result.FRequest = TBenchRequest::Error;
  Result.FError = std::move(Message);
  return Result;
}

// "WxH@N" into Options; an error text, or empty on success.
std::string ParseSize(std::string_view Text, TBenchOptions& Options) {
  const std::string Malformed =
      "malformed size \"" + Shown(Text) + "\" (expected WxH@N, e.g. 256x256@2000)";
  const size_t X = Text.find('x');
  const size_t At = Text.find('@');
  // The order test keeps At - X - 1 below from wrapping. A second x or @ needs no test of its own:
  // "1x2x3@4" leaves "2x3" as the height, which fails IsDigits.
  if (X == std::string_view::npos || At == std::string_view::npos || At < X) return Malformed;
  const std::string_view W = Text.substr(0, X);
  const std::string_view H = Text.substr(X + 1, At - X - 1);
  const std::string_view N = Text.substr(At + 1);
  if (!IsDigits(W) || !IsDigits(H) || !IsDigits(N)) return Malformed;
  const auto Range = [](const char* What, std::string_view Digits, int64_t Max) {
    return std::string(What) + " " + std::string(Digits) + " out of range 1.." +
           std::to_string(Max);
  };
  const std::optional<int64_t> WV = DigitsValue(W, MaxBenchSide);
  // DigitsValue checks only the upper bound, so 0 is turned away here.
  if (!WV || *WV < 1) return Range("width", W, MaxBenchSide);
  const std::optional<int64_t> HV = DigitsValue(H, MaxBenchSide);
  if (!HV || *HV < 1) return Range("height", H, MaxBenchSide);
  const std::optional<int64_t> NV = DigitsValue(N, MaxBenchCount);
  if (!NV || *NV < 1) return Range("count", N, MaxBenchCount);
  // Options is written only once all three numbers have passed; MaxBenchSide makes the narrowing
  // lossless.
  Options.FWidth = static_cast<int32_t>(*WV);
  Options.FHeight = static_cast<int32_t>(*HV);
  Options.FCount = *NV;
  return {};
}

}  // namespace

TParsedArguments ParseBenchArguments(const std::vector<std::string>& Args) {
  if (Args.empty()) {
    TParsedArguments Result;
    Result.FRequest = TBenchRequest::Usage;
    return Result;
  }
  // The informational switches stand alone; "--allocator" is a diagnostic for the
  // tests and is not advertised.
  static constexpr std::array<std::pair<std::string_view, TBenchRequest>, 4> Informational{{
      {"--help", TBenchRequest::Help},
      {"-h", TBenchRequest::Help},
      {"--version", TBenchRequest::Version},
      {"--allocator", TBenchRequest::AllocatorProbe},
  }};
  // Table order, not argument order, picks the switch that is named: "--version --help" fails with
  // "--help takes no other argument".
  for (const auto& [Name, Request] : Informational) {
    for (const std::string& Arg : Args) {
      if (Arg != Name) continue;
      if (Args.size() != 1) return Failure(std::string(Name) + " takes no other argument");
      TParsedArguments Result;
      Result.FRequest = Request;
      return Result;
    }
  }

  TParsedArguments Result;
  bool HaveMode = false;
  bool HaveSize = false;
  for (const std::string& Arg : Args) {
    const std::string_view A = Arg;
    if (A.starts_with(ModeSwitch)) {
      if (HaveMode) return Failure("/mode= given more than once");
      HaveMode = true;
      const std::string_view Name = A.substr(ModeSwitch.size());
      const TDrawingMode* Mode = FindModeBySwitch(Name);
      if (Mode == nullptr)
        return Failure("unknown mode \"" + Shown(Name) + "\" (expected " + KnownModes() + ")");
      Result.FOptions.FMode = Mode;
    } else if (A.starts_with(SizeSwitch)) {
      if (HaveSize) return Failure("/size= given more than once");
      HaveSize = true;
      const std::string Error = ParseSize(A.substr(SizeSwitch.size()), Result.FOptions);
      if (!Error.empty()) return Failure(Error);
    } else {
      return Failure("unknown argument \"" + Shown(Arg) + "\" (try --help)");
    }
  }
  if (!HaveMode) return Failure("missing /mode=");
  if (!HaveSize) return Failure("missing /size=");
  // FRequest starts out as Error, so a result becomes Run only after both switches have been
  // parsed.
  Result.FRequest = TBenchRequest::Run;
  return Result;
}
