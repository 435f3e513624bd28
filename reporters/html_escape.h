// Text from outside (children's output, the processor name, file names) made safe for
// an HTML or SVG page: it can never become markup or script there.
#pragma once

#include <string>
#include <string_view>

// & < > " ' become character references. Bytes that are not valid UTF-8, and control
// characters other than tab, line feed and carriage return, become U+FFFD, so the page
// stays well-formed whatever a child printed.
std::string HtmlEscape(std::string_view Text);
