// The processor's display name: the "model name" of the first processor in the
// system's processor table, with its blanks tidied, capped at 54 characters, and
// "unknow" when there is none.
#pragma once

#include <string>

// Where the name is read from; tests point this at a file of their own.
inline constexpr const char* DefaultProcessorTable = "/proc/cpuinfo";

// The name as stored, up to its first zero byte; empty when the table cannot be opened
// or the first processor has no name. Raises std::runtime_error when the table opened
// but could not be read.
std::string ReadProcessorName(const std::string& TablePath = DefaultProcessorTable);

// Drops leading and trailing blanks (bytes 0 to 32) and folds each inner run of blanks
// into one space.
void SqueezeSpaces(std::string& S);

// Never fails: the tidied name, cut to 54 characters, or "unknow".
std::string GetProcessorName(const std::string& TablePath = DefaultProcessorTable);
