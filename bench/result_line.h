// The two lines the child benchmark prints: "S x B @ F" without spaces, then the
// checksum.
#pragma once

#include <cstdint>
#include <string>

#include "bench_options.h"
#include "noise_test.h"

// Seconds with 4 decimals, "x", frames per second with 1 decimal, "@", million pixels
// per second with 1 decimal; always "." as the decimal mark.
std::string FormatResultLine(const TBenchOptions& Options, const TNoiseResult& Result);
// "checksum " and 8 lower-case hexadecimal digits.
std::string FormatChecksumLine(const TNoiseResult& Result);
