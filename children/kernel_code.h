// The fingerprint of a kernel's machine code, read from the running program's own file:
// the function's bytes found through its symbol table, hashed with every address the
// linker filled in replaced by what it names, so that the same code linked elsewhere
// gives the same fingerprint and any change of its instructions another one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bench_protocol.h"

// The code of the function at Address in this program, or nothing with Why set: a
// program without a symbol table (stripped), a function it does not list, a file that
// cannot be read.
std::optional<TKernelCode> KernelCodeAt(uintptr_t Address, std::string& Why);
