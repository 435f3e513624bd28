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
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result;
  Result.reserve(Text.size());
  for (const char C : Text) {
    const auto Byte = static_cast<uint8_t>(C);
    if ((Byte < 0x20 && C != '\t' && C != '\n') || Byte == 0x7F) {
      Result += "\\x";
      Result += Hex[Byte >> 4];
      Result += Hex[Byte & 0xF];
    } else {
      Result += C;
    }
  }
  return Result;
}
