// Text from outside (children's output, the processor name, file names) made safe for
// where it goes: an HTML or SVG page, a UTF-8 export, a terminal. It can never become
// markup, script or a terminal command there.
#pragma once

#include <string>
#include <string_view>

// & < > " ' become character references. Bytes that are not valid UTF-8, and control
// characters other than tab, line feed and carriage return, become U+FFFD, so the page
// stays well-formed whatever a child printed.
std::string HtmlEscape(std::string_view Text);

// Text with every byte that is not part of valid UTF-8 replaced by U+FFFD; everything
// else as it was.
std::string ValidUtf8(std::string_view Text);

// Text for a terminal: control characters (but tab and line feed) and DEL as visible escapes, "\x1b"
// for ESC, so that no child's output can move the cursor, recolour or retitle the
// terminal. Everything else as it was.
std::string TerminalSafe(std::string_view Text);
