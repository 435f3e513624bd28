// Which allocator serves this program's new and malloc. Compiled once per child
// program, with QVX_BENCH_MIMALLOC defined for the one linked with mimalloc.
#pragma once

#include <string>

// "mimalloc 2.0.9" or "glibc malloc 2.36".
std::string AllocatorDescription();
// "mimalloc" when a block from new[] lies in mimalloc's heap, otherwise "platform".
std::string AllocatorServingNew();
