// The one fixed-point formatter of every figure the launcher's views make themselves:
// the total, the comparisons, the spreads, and every export. (A result line's three
// figures are the protocol's, bench_protocol.h.)
#pragma once

#include <string>

// Value in fixed-point notation with Decimals decimals and "." as the mark, whatever
// the locale. The value is first taken exactly to the nearest ten-thousandth (an exact
// half to the even neighbour); fewer decimals round that half up, more append zeros.
// No exponent, no thousands separator; at least one digit before the mark.
std::string FormatFixed(double Value, int Decimals);

// Value with Digits significant digits, for the exports' seconds at full precision:
// "0.131072", "1.5e-05". The shortest of fixed and exponent notation, trailing zeros
// dropped, "." as the mark whatever the locale; "" for a value that is not finite.
std::string FormatSignificant(double Value, int Digits);
