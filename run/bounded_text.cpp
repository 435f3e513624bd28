// Cutting a text to its bound, at a character's start, and saying so.
#include "bounded_text.h"

std::string BoundedText(std::string Text, std::size_t Longest) {
  if (Text.size() <= Longest) return Text;
  const std::size_t Whole = Text.size();
  std::size_t Cut = Longest;
  // Back over UTF-8 continuation bytes (10xxxxxx), at most the three of a sequence.
  for (int Step = 0; Step < 3 && Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80; ++Step) --Cut;
  Text.resize(Cut);
  Text += " [cut: " + std::to_string(Whole) + " bytes in all]";
  return Text;
}
