// The memo of a whole run in which bench_std.exe prints 1.25x3000@450 in every mode and
// bench_fmm.exe is missing, with the processor name X: the lines joined by "\n".
#pragma once

inline constexpr const char* StdOnlyRun =
    "|-------------------------------------------|\n"
    "| CPU: X                                    |\n"
    "|-------------------------------------------|\n"
    "| Test name        | sec  | bps  | fillrate |\n"
    "|-------------------------------------------|\n"
    "| Test 1, Default: noise, 256x256, x2000    |\n"
    "|-------------------------------------------|\n"
    "| Draw (copy)      | 1.25 | 3000 | 450      |\n"
    "| Draw alpha       | 1.25 | 3000 | 450      |\n"
    "| Draw alpha (MMX) | 1.25 | 3000 | 450      |\n"
    "| Fill MMX         | 1.25 | 3000 | 450      |\n"
    "| Fill SSE         | 1.25 | 3000 | 450      |\n"
    "|-------------------------------------------|\n"
    "| Test 2, FastMM: noise, 256x256, x2000     |\n"
    "|-------------------------------------------|\n"
    "| Test 3, Default: noise, 800x600, x1000    |\n"
    "|-------------------------------------------|\n"
    "| Draw (copy)      | 1.25 | 3000 | 450      |\n"
    "| Draw alpha       | 1.25 | 3000 | 450      |\n"
    "| Draw alpha (MMX) | 1.25 | 3000 | 450      |\n"
    "|-------------------------------------------|\n"
    "| Test 4, FastMM: noise, 800x600, x1000     |\n"
    "|-------------------------------------------|\n"
    "| Total time: 10.00 sec                     |\n"
    "|-------------------------------------------|";
