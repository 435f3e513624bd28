// The console runner's result file, written whole or not at all.
#pragma once

#include <string>

// Writes Content to Path whole or not at all: into a temporary file beside it, which
// is renamed over Path only once everything is written. Throws std::runtime_error
// naming the file and the problem.
void WriteFileAtomically(const std::string& Path, const std::string& Content);
