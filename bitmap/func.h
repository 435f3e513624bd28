// The bitmap library's shared numeric tables.
#pragma once

inline constexpr int SineTableSize = 256;

// SineTable[i] = sin(i * pi / 512): the first quarter period at 1024 steps per period.
// Filled at library start-up, read-only afterwards.
extern float SineTable[SineTableSize];

// Fills SineTable. Library start-up runs it; calling it again rewrites equal values.
void FillSineTable();
