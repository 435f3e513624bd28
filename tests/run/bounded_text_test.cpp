// A text over its bound is cut at a character's start and says from how many bytes;
// one within it is left alone.
#include <gtest/gtest.h>

#include <string>

#include "bounded_text.h"

namespace {

TEST(BoundedText, ALongTextIsCutAtACharacterAndSaysSo) {
  const struct {
    const char* FName;
    std::string FText;
    std::size_t FLongest;
    std::string FBounded;
  } Cases[] = {
      {"shorter", "abc", 4, "abc"},
      {"exactly the bound", "abcd", 4, "abcd"},
      {"one byte over", "abcde", 4, "abcd [cut: 5 bytes in all]"},
      // "é" is C3 A9: a cut after C3 would leave half a character.
      {"inside a two-byte character", "abc\xC3\xA9z", 4, "abc [cut: 6 bytes in all]"},
      // "€" is E2 82 AC.
      {"inside a three-byte character", "ab\xE2\x82\xAC" "z", 4, "ab [cut: 6 bytes in all]"},
      {"after a whole character", "ab\xC3\xA9z", 4, "ab\xC3\xA9 [cut: 5 bytes in all]"},
      {"a megabyte", std::string(1 << 20, 'x'), 8, "xxxxxxxx [cut: 1048576 bytes in all]"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    EXPECT_EQ(BoundedText(Case.FText, Case.FLongest), Case.FBounded);
  }
}

}  // namespace
