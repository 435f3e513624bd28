// Text from outside (children's output, the processor name, file names) made safe for
// where it goes: an HTML or SVG page, a UTF-8 export, a terminal. It can never become
// markup, script or a terminal command there.
#pragma once

#include <string>
#include <string_view>

// & < > " ' become character references. Bytes that are not valid UTF-8, and control
// characters other than tab, line feed and carriage return (the C1 controls U+0080 to
// U+009F too), become U+FFFD, so the page stays well-formed whatever a child printed.
std::string HtmlEscape(std::string_view Text);

// Text with every byte that is not part of valid UTF-8 replaced by U+FFFD; everything
// else as it was.
std::string ValidUtf8(std::string_view Text);

// Text for a terminal, and for every export a terminal may be shown (`cat` of a
// Markdown or CSV file): control characters (but tab and line feed) and DEL as visible
// escapes, "\x1b" for ESC; the C1 controls as well, "\u009b" for U+009B encoded in
// UTF-8 and "\x9b" for a byte 0x80 to 0x9F outside any UTF-8 sequence, since a
// terminal obeys either as it obeys ESC [. No child's output can move the cursor,
// recolour or retitle the terminal. Everything else as it was.
std::string TerminalSafe(std::string_view Text);

// JSON text (valid UTF-8) with every C1 control written as its JSON escape, "\u009b":
// the JSON rules escape only U+0000 to U+001F, and the file is as readable by `cat`
// as the other exports.
std::string JsonC1Escaped(std::string_view Json);
