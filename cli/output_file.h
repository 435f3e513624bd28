// The console runner's result files, written whole or not at all, and the check that a
// file can be written before any child starts.
#pragma once

#include <string>
#include <vector>

// Writes Content to Path whole or not at all: into a temporary file beside it, which
// is renamed over Path only once everything is written. Throws std::runtime_error
// naming the file and the problem.
void WriteFileAtomically(const std::string& Path, const std::string& Content);

// What stands in the way of writing each of Paths, checked before a run so that an
// hour's figures are not lost at the end: a name that is a directory, a directory that
// is missing or not writable, the file that is read as the baseline (Protected, when
// not empty) or a file named twice. One message per problem, naming the file; none
// when all can be written.
std::vector<std::string> OutputTargetProblems(const std::vector<std::string>& Paths, const std::string& Protected);
