// Line list loading.
#include "string_list.h"

void TStringList::LoadFromBytes(std::string_view Bytes) {
  FLines.clear();
  const std::size_t Zero = Bytes.find('\0');
  if (Zero != std::string_view::npos) Bytes = Bytes.substr(0, Zero);
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    std::size_t End = Pos;
    while (End < Bytes.size() && Bytes[End] != '\r' && Bytes[End] != '\n') ++End;
    FLines.emplace_back(Bytes.substr(Pos, End - Pos));
    Pos = End;
    if (Pos < Bytes.size() && Bytes[Pos] == '\r') ++Pos;
    if (Pos < Bytes.size() && Bytes[Pos] == '\n') ++Pos;
  }
}
