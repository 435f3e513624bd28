// The sine table and its filling at library start-up.
#include "func.h"

#include <cmath>

float SineTable[SineTableSize];

void FillSineTable() {
  // Extended precision first, one rounding to single precision at the end, so every
  // entry is the float nearest the true sine.
  constexpr long double Pi = 3.141592653589793238462643383279502884L;
  for (int Index = 0; Index < SineTableSize; ++Index)
    SineTable[Index] = static_cast<float>(std::sin(static_cast<long double>(Index) * Pi / 512.0L));
}

// The table must be ready before anything else in the library starts (the bitmap
// unit's start-up runs at a later priority), and before the program's own start-up.
__attribute__((constructor(101))) static void StartFuncUnit() { FillSineTable(); }
