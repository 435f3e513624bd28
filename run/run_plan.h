// The plans: the fixed plan of four tests the window runs (Default and FastMM at two
// sizes), the full plan of every mode at both sizes, and the command of one start.
#pragma once

#include <string>
#include <vector>

#include "cpu_info.h"
#include "process_runner.h"
#include "run_record.h"

// The fixed plan (or the full one): four tests, Default and FastMM at two sizes.
std::vector<TRunTest> MakeTestPlan(bool FullPlan);

// The child command of one start, exactly as the run builds it.
TChildCommand BuildChildCommand(const std::string& Dir, const std::string& ProgramName,
                                const std::string& Mode, const std::string& SizeText);

// The instruction set the mode at Index needs and Info lacks ("AVX2"), or empty when
// the mode can run.
std::string MissingSet(const QVX_CPU_INFO& Info, int Mode);
