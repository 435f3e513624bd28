// How a child ended, told in error lines: a child that ends by a signal, with a
// non-zero exit status, past its deadline or past the output bound, or that leaves
// processes behind, never passes in silence. Each line says what was done.
#pragma once

#include <string>
#include <vector>

#include "process_runner.h"

// The program's file name and its arguments, each after one space: how the lines
// below name a child start.
std::string ChildCaption(const TChildCommand& Command);

// The lines that tell a started child's fate, none for a child that exited with
// status 0 of its own accord. Limits are those the child ran under.
std::vector<std::string> ChildFateLines(const TChildCommand& Command, const TChildOutcome& Outcome,
                                        const TChildLimits& Limits);

// The line that tells that a start's output was cut to what the run still keeps of its
// children's output (at most RunBytes in all), LinesLeftOut of its lines left out.
std::string OutputCutLine(const TChildCommand& Command, std::size_t LinesLeftOut, std::size_t RunBytes);

// A byte count as "1 MiB", "64 KiB" or "1000 bytes".
std::string ByteCountText(std::size_t Bytes);

// Seconds without needless digits: "600", "0.25".
std::string SecondsText(double Seconds);
