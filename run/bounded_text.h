// Bounds on the texts a file or a child brings: a name, a path or an output line of
// megabytes would make every view that shows it slow and large, and shows nothing a
// reader could use.
#pragma once

#include <cstddef>
#include <string>

// A name, a path, a version, a message read from a file: a path's longest and more.
inline constexpr std::size_t LongestText = 4096;
// One line of a child's output or error output, as captured or as read back from a
// file: a samples line of thousands of samples fits.
inline constexpr std::size_t LongestLine = 64 * 1024;

// Text as it is when it has at most Longest bytes; otherwise its start, cut before a
// UTF-8 character's first byte, followed by " [cut: N bytes in all]", so that a reader
// sees it was cut and from what.
std::string BoundedText(std::string Text, std::size_t Longest);
