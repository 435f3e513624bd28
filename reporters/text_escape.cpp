// The escaping routines behind every outside text the views show.
#include "text_escape.h"

#include <cstdint>

namespace {

constexpr const char* Replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at Text[At], or 0.
std::size_t SequenceLength(std::string_view Text, std::size_t At) {
  const auto Byte = [&](std::size_t I) { return static_cast<uint8_t>(Text[I]); };
  const uint8_t Lead = Byte(At);
  std::size_t Length = 0;
  uint32_t Code = 0;
  if (Lead < 0x80) return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Code = Lead & 0x1Fu;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Code = Lead & 0x0Fu;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Code = Lead & 0x07u;
  } else {
    return 0;
  }
  if (At + Length > Text.size()) return 0;
  for (std::size_t I = 1; I < Length; ++I) {
    if ((Byte(At + I) & 0xC0u) != 0x80u) return 0;
    Code = (Code << 6) | (Byte(At + I) & 0x3Fu);
  }
  // Overlong forms, surrogates, code points past U+10FFFF, and the two
  // non-characters XML forbids.
  const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Code < Least[Length] || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF ||
      Code == 0xFFFE || Code == 0xFFFF)
    return 0;
  return Length;
}

// Appends the well-formed UTF-8 sequence at Text[At], or U+FFFD for its first byte
// when there is none; returns where the next sequence starts.
std::size_t AppendSequence(std::string& Result, std::string_view Text, std::size_t At) {
  const std::size_t Length = SequenceLength(Text, At);
  if (Length == 0) {
    Result += Replacement;
    return At + 1;
  }
  Result.append(Text.substr(At, Length));
  return At + Length;
}

// U+0080 to U+009F, the C1 controls, encoded in UTF-8 at Text[At]: a terminal that
// decodes UTF-8 obeys U+009B as it obeys ESC [.
bool IsEncodedC1(std::string_view Text, std::size_t At) {
  return At + 1 < Text.size() && static_cast<uint8_t>(Text[At]) == 0xC2 &&
         static_cast<uint8_t>(Text[At + 1]) >= 0x80 && static_cast<uint8_t>(Text[At + 1]) <= 0x9F;
}

// Byte as Prefix and two lower-case hex digits: "\\x1b", "\\u009b".
void AppendVisible(std::string& Result, const char* Prefix, uint8_t Byte) {
  static constexpr char Hex[] = "0123456789abcdef";
  Result += Prefix;
  Result += Hex[Byte >> 4];
  Result += Hex[Byte & 0xF];
}

}  // namespace

std::string HtmlEscape(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    const char C = Text[At];
    switch (C) {
      case '&': Result += "&amp;"; ++At; continue;
      case '<': Result += "&lt;"; ++At; continue;
      case '>': Result += "&gt;"; ++At; continue;
      case '"': Result += "&quot;"; ++At; continue;
      case '\'': Result += "&#39;"; ++At; continue;
      default: break;
    }
    const auto Byte = static_cast<uint8_t>(C);
    if ((Byte < 0x20 && C != '\t' && C != '\n' && C != '\r') || Byte == 0x7F) {
      Result += Replacement;
      ++At;
      continue;
    }
    if (IsEncodedC1(Text, At)) {
      Result += Replacement;
      At += 2;
      continue;
    }
    At = AppendSequence(Result, Text, At);
  }
  return Result;
}

std::string ValidUtf8(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) At = AppendSequence(Result, Text, At);
  return Result;
}

std::string TerminalSafe(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    const char C = Text[At];
    const auto Byte = static_cast<uint8_t>(C);
    if ((Byte < 0x20 && C != '\t' && C != '\n') || Byte == 0x7F) {
      AppendVisible(Result, "\\x", Byte);
      ++At;
    } else if (IsEncodedC1(Text, At)) {
      AppendVisible(Result, "\\u00", static_cast<uint8_t>(Text[At + 1]));
      At += 2;
    } else if (const std::size_t Length = SequenceLength(Text, At); Length > 0) {
      Result.append(Text.substr(At, Length));
      At += Length;
    } else {
      // A byte outside any UTF-8 sequence: 0x80 to 0x9F is a C1 control to a terminal
      // that reads 8-bit controls; the rest is left for the view's own rule.
      if (Byte <= 0x9F)
        AppendVisible(Result, "\\x", Byte);
      else
        Result += C;
      ++At;
    }
  }
  return Result;
}

std::string JsonC1Escaped(std::string_view Json) {
  std::string Result;
  Result.reserve(Json.size());
  for (std::size_t At = 0; At < Json.size();) {
    if (IsEncodedC1(Json, At)) {
      AppendVisible(Result, "\\u00", static_cast<uint8_t>(Json[At + 1]));
      At += 2;
    } else {
      Result += Json[At++];
    }
  }
  return Result;
}
