// Line list loading.
#include "string_list.h"

namespace {

// Calls Visit with each line of Bytes by LoadFromBytes's rules until it returns false.
template <class TVisit>
void ForEachLine(std::string_view Bytes, TVisit Visit) {
  const std::size_t Zero = Bytes.find('\0');
  if (Zero != std::string_view::npos) Bytes = Bytes.substr(0, Zero);
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    std::size_t End = Pos;
    while (End < Bytes.size() && Bytes[End] != '\r' && Bytes[End] != '\n') ++End;
    if (!Visit(Bytes.substr(Pos, End - Pos))) return;
    Pos = End;
    if (Pos < Bytes.size() && Bytes[Pos] == '\r') ++Pos;
    if (Pos < Bytes.size() && Bytes[Pos] == '\n') ++Pos;
  }
}

}  // namespace

void TStringList::LoadFromBytes(std::string_view Bytes) { LoadFromBytes(Bytes, static_cast<std::size_t>(-1)); }

std::size_t TStringList::LoadFromBytes(std::string_view Bytes, std::size_t MaxBytes) {
  // Counted first, so that the list is allocated once at the size it keeps: a flood
  // of short lines would otherwise leave twice the room behind.
  std::size_t Kept = 0;
  std::size_t All = 0;
  std::size_t Held = 0;
  ForEachLine(Bytes, [&](std::string_view Line) {
    if (Kept == All && Held + HeldBytes(Line) <= MaxBytes) {
      Held += HeldBytes(Line);
      ++Kept;
    }
    ++All;
    return true;
  });
  std::vector<std::string>().swap(FLines);
  FLines.reserve(Kept);
  ForEachLine(Bytes, [&](std::string_view Line) {
    if (FLines.size() == Kept) return false;
    FLines.emplace_back(Line);
    return true;
  });
  return All - Kept;
}
