// Why a run could not be carried out, worded for whoever asked for it: the console
// runner names its options, the window what it has.
#pragma once

#include <string>

#include "audience.h"
#include "run_engine.h"

// The error's text, without a closing full stop (ErrorDisplayText adds it).
std::string RunErrorText(const TRunErrorFacts& Facts, TAudience Audience);
