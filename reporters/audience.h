// Who reads a text: the views word the same figures for each in its own terms.
#pragma once

// The console runner's user, who can give it options, or the window's, who has the
// comparison window's controls.
enum class TAudience { ConsoleRunner, Window };
