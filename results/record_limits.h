// The bounds a run's recorded settings can take, shared by the command line that sets
// them and the result file that keeps them, so that a run the console runner accepts
// always reads back and a file it refuses could not have been written.
#pragma once

// The smallest difference that matters: below a tenth of a percent no run on this
// machine could call anything; above half, nothing would ever be called.
inline constexpr double LeastMinEffect = 0.001;
inline constexpr double MostMinEffect = 0.5;
// The most repetitions of a cell, and the most rounds a run in rounds can take (at
// most a round per repetition).
inline constexpr int MostRepeat = 1000;
inline constexpr int MostRounds = 1000;
// The longest time limit of a run in rounds: a day.
inline constexpr double MostMaxSeconds = 86400.0;
// The longest a child may run before it is ended: a day as well.
inline constexpr double MostChildSeconds = 86400.0;
