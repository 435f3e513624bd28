// The terminal rule that every text reaching a terminal or a Markdown or CSV export
// goes through, and the C1 escapes the JSON text gets.
#include <gtest/gtest.h>

#include <string>

#include "text_escape.h"

namespace {

TEST(TerminalSafe, Texts) {
  const struct {
    const char* FName;
    // Strings, not char pointers, so that the NUL row keeps all 4 of its bytes. Literals are split
    // after some hex escapes because a following digit, as in "\x9B" "2Jb", would otherwise be
    // read as part of the escape.
    std::string FText, FShown;
  } Cases[] = {
      {"plain", "Draw alpha 256x256", "Draw alpha 256x256"},
      {"tab and line feed kept", "a\tb\nc", "a\tb\nc"},
      {"carriage return shown", "50%\r60%", "50%\\x0d60%"},
      {"ESC sequence", "\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"BEL", "ring\x07", "ring\\x07"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 CSI encoded", "a\xC2\x9B" "2Jb", "a\\u009b2Jb"},
      {"C1 OSC encoded", "\xC2\x9D" "0;owned\xC2\x9C", "\\u009d0;owned\\u009c"},
      {"first and last C1 encoded", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
      {"C1 CSI as a bare byte", "a\x9B" "2Jb", "a\\x9b2Jb"},
      {"C1 OSC as a bare byte", "\x9D" "0;x\x9C", "\\x9d0;x\\x9c"},
      {"a bare byte after a cut sequence", "\xE2\x9B", "\xE2\\x9b"},
      {"UTF-8 kept, continuation bytes 0x80-0x9F included", "\xE2\x80\x93 \xC3\x97 \xC2\xA0 \xF0\x9F\x98\x80",
       "\xE2\x80\x93 \xC3\x97 \xC2\xA0 \xF0\x9F\x98\x80"},
      {"other bytes outside UTF-8 left to the view", "Caf\xE9 \xFF", "Caf\xE9 \xFF"},
      {"a visible escape stays as it is", "\\x1b", "\\x1b"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(TerminalSafe(Case.FText), Case.FShown) << Case.FName;
}

TEST(JsonC1Escaped, Texts) {
  const struct {
    const char* FName;
    std::string FJson, FEscaped;
  } Cases[] = {
      {"plain", "{\"a\": \"b\"}", "{\"a\": \"b\"}"},
      {"C1 controls", "[\"\xC2\x9B" "2J\xC2\x9D\"]", "[\"\\u009b2J\\u009d\"]"},
      {"other UTF-8 kept", "[\"\xC2\xA0\xC3\x97\xE2\x80\x93\"]", "[\"\xC2\xA0\xC3\x97\xE2\x80\x93\"]"},
      {"JSON's own escapes kept", "[\"\\u001b\"]", "[\"\\u001b\"]"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(JsonC1Escaped(Case.FJson), Case.FEscaped) << Case.FName;
}

}  // namespace
